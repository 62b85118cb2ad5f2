// A field value and a column's type, as the engine reads and writes them.
#pragma once

#include "core/Amount.h"

#include <QDate>
#include <QString>
#include <QVariant>

namespace corvalis::engine {

// One field value. Numbers carry the exact fixed-point amount (4 decimals)
// and, for columns with more decimals than that, the double of the full text.
struct Value {
    enum Kind { Null, Number, Text, Date, Logical };
    Kind kind = Null;
    Amount amount;     // Number
    double number = 0; // Number (same value, full precision)
    QString text;      // Text (trailing blanks removed)
    QDate date;        // Date
    bool logical = false;

    static Value null() { return {}; }
    static Value ofAmount(Amount a);
    static Value ofInteger(qint64 v) { return ofAmount(Amount::fromInt(v)); }
    static Value ofDouble(double d);
    static Value ofText(const QString& t);
    static Value ofDate(const QDate& d);
    static Value ofLogical(bool b);

    bool isNull() const { return kind == Null; }
    // Conversions used by the result set; a null reads as 0, "" or an invalid date.
    qint64 toInteger() const; // whole part, truncated
    Amount toAmount() const;
    double toDouble() const;
    QString toText() const;     // numbers in their shortest form, dates dd.MM.yyyy
    QVariant toVariant() const; // null QVariant, qlonglong/double, QString, QDate, bool
};

// A column of a table or a result: dBase type letter ('C', 'N', 'F', 'D', 'L',
// ...), width and decimals. COUNT(*) is N(11,0); MAX(col) takes col's type.
struct Column {
    QString name;
    char type = 'C';
    int length = 0;
    int decimals = 0;
    bool isNumeric() const {
        return type == 'N' || type == 'F' || type == 'I' || type == 'Y' || type == 'O' ||
               type == '+';
    }
};

} // namespace corvalis::engine
