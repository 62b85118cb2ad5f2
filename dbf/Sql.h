// The SQL dialect's statements as the parser leaves them. Internal to the engine.
#pragma once

#include "dbf/Query.h"

#include <memory>
#include <vector>

namespace corvalis::engine::sql {

// A value in a statement: a column (optionally UPPER(column)), a parameter or a literal.
struct Operand {
    enum Kind { ColumnRef, Param, Literal } kind = Literal;
    bool upper = false;
    QString name; // column or parameter name, upper case
    Value literal;
    int column = -1; // bound field index
};

struct Condition {
    enum Kind { Compare, Like, And, Or, Not } kind = Compare;
    QString op; // "=", "<", "<=", "<>", ">", ">="
    Operand left, right;
    std::unique_ptr<Condition> a, b;
};

struct SelectItem {
    enum Kind { Star, ColumnItem, Count, Max, Min, Sum } kind = ColumnItem;
    QString column; // upper case
    QString alias;
};

struct OrderItem {
    QString column;
    bool descending = false;
};

struct ColumnDef {
    QString name;
    char type = 'C';
    int length = 0;
    int decimals = 0;
};

struct Statement {
    enum Kind { Select, Insert, Update, Delete, Create } kind = Select;
    QString table; // as written
    std::vector<SelectItem> items;
    std::unique_ptr<Condition> where;
    std::vector<OrderItem> order;
    std::vector<QString> columns; // INSERT columns, UPDATE targets
    std::vector<Operand> values;  // INSERT values, UPDATE values
    std::vector<ColumnDef> defs;  // CREATE
};

// Parses one statement; raises Error with the offending place on bad syntax.
Statement parse(const QString& text);

} // namespace corvalis::engine::sql
