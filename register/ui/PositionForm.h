// The position editor's rules without its widgets: the cleaned name, the grid
// headings, the totals line and the save checks in their fixed order. The
// dialog (PositionEditor) only reads its controls into an EditorInput and shows what
// these functions return.
#pragma once

#include "register/model/Investitie.h"

#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace corvalis {

// Texts of the six amount cells, [row][column] as in TInvestitie::V.
using AmountTexts = std::array<std::array<QString, 6>, 2>;

struct EditorInput {
    int classificationIndex = -1; // -1: nothing chosen; else GRUP - 1
    QString memoText;             // the name as the memo holds it
    AmountTexts cells;
};

// A save check that failed: the message of its field notice, the objectName
// of the control it points at and, for an amount, the cell to make current.
struct FieldProblem {
    QString control;
    QString message;
    int row = -1;    // credit row 0/1 of the offending amount
    int column = -1; // amount column 0..5
};

// The memo's text with every carriage return and every line feed turned into
// one blank each, without surrounding blanks.
QString CleanName(const QString& memoText);

// Row 0 of the amounts grid: "Credit", "Efectuat", "Buget " + year, year + 1,
// year + 2, year + 3, "Ulterior".
QStringList AmountHeadings(int year);

// "Total I: … mii lei" with both sums, or "Corectati suma introdusa." when a
// cell does not hold a valid amount.
QString TotalsText(const AmountTexts& cells);

// The dialog's caption for `record`.
QString EditorCaption(const TInvestitie& record);

// The hint under the memo, by position type.
QString TypeHint(const QString& tip);

// The save checks in order. On success the working copy receives GRUP, NUME
// and the twelve amounts and nullopt is returned. On failure the amounts read
// before the bad cell are already written (as the dialog does), the rest of the
// working copy is untouched.
std::optional<FieldProblem> CheckAndApply(const EditorInput& input, TInvestitie& working);

} // namespace corvalis
