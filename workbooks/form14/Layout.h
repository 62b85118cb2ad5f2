// The layout of the Form 14 template as the row table resources/form14/rows.txt
// describes it: the header texts, the totals pairs with their classification
// filters, the project slots and the signature rows. The template generator
// builds the workbook from it; the export takes its 191 filters and its slots
// from the same table, so the two can never disagree.
#pragma once

#include "register/model/Classification.h"

#include <QString>
#include <QVector>

namespace corvalis::form14 {

inline constexpr int kTemplateRows = 531;
inline constexpr int kSignatureRow = 531;
inline constexpr int kFirstBodyRow = 17;

struct LayoutCell {
    QString ref; // "A1"
    QString text;
    QString style; // "text", "bold", "title", "head", "headwrap", "date"
};

enum class RowKind { Heading, General, Total, Source, Title, Slot };

// One row (single rows) or pair (row I) of the body.
struct LayoutRow {
    int row = 0;
    RowKind kind = RowKind::Heading;
    QString CAPITOL, GRUPA, CATEG, SURSA, TITLU;
    QString labelI, labelII; // column A of row I and row II
    bool mergeLabel = false; // label over both rows
    int grup = 0;            // slot: its classification
};

struct Layout {
    QVector<QPair<QString, double>> widths; // column letter, width
    QVector<QPair<int, double>> heights;
    QVector<LayoutCell> cells;
    QVector<QString> merges;
    QVector<LayoutRow> rows; // body, by row

    // The 191 totals pairs, in table order.
    QVector<ClassificationFilter> filters() const;
    // Slot rows of classification `grup`, ascending.
    QVector<int> slotRows(int grup) const;
};

// Parses the row table. Error (with the line number) when a line is not
// understood or the body rows do not follow each other without gaps.
Layout parseLayout(const QString& text);

// The row table built into the program.
const Layout& builtInLayout();

} // namespace corvalis::form14
