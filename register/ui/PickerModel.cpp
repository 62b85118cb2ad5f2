/*
 * Presents the store's earlier names as a flat two-column list, the year right-aligned beside the
 * first part of the name. setRows swaps the whole vector inside a model reset, so attached views
 * drop their current index and selection. row() returns null for any index out of range, which
 * data and the picker use as "no row".
 */
#include "register/ui/PickerModel.h"

#include "register/model/PositionRules.h"

namespace corvalis {

// The first half of a name as the grid shows it (its stored NUME1).
QString FirstNamePart(const QString& name) {
    // The part SplitName puts first, with trailing spaces removed, so padding never shows in the
    // grid.
    QString first = rules::SplitName(name).first;
    while (first.endsWith(u' '))
        first.chop(1);
    return first;
}

void PickerModel::setRows(QVector<store::EarlierName> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

const store::EarlierName* PickerModel::row(int index) const {
    return index >= 0 && index < rows_.size() ? &rows_[index] : nullptr;
}

int PickerModel::rowCount(const QModelIndex& parent) const {
    // Only the invisible root has children, which keeps the model a flat table.
    return parent.isValid() ? 0 : int(rows_.size());
}

int PickerModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 2;
}

QVariant PickerModel::data(const QModelIndex& index, int role) const {
    const store::EarlierName* r = index.isValid() ? row(index.row()) : nullptr;
    if (!r)
        return {};
    if (role == Qt::DisplayRole)
        return index.column() == 0 ? QVariant(QString::number(r->ANUL))
                                   : QVariant(FirstNamePart(r->name));
    if (role == Qt::TextAlignmentRole && index.column() == 0)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant PickerModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return section == 0 ? QStringLiteral("Anul") : QStringLiteral("Denumire investitie / pozitie");
}

} // namespace corvalis
