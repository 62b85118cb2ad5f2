#include "register/ui/PickerModel.h"

#include "app/core/Error.h"

namespace corvalis {

QString PickerStatement(const QString& tablePath, bool withSearch) {
    QString sql = QStringLiteral("SELECT IDINV,ANUL,NUME1,NUME2,NUMELEN FROM \"") + tablePath +
                  QStringLiteral("\" WHERE GRUP=:GR AND ANUL<=:AN AND IDINV<>:ID");
    if (withSearch)
        sql += QStringLiteral(" AND (UPPER(NUME1) LIKE :NUM OR UPPER(NUME2) LIKE :NUM2)");
    sql += QStringLiteral(" ORDER BY ANUL DESC,IDINV DESC");
    return sql;
}

QVector<PickerRow> FindEarlierNames(const QString&, int, int, int, const QString&) {
    throw Error(QStringLiteral("Motorul de tabele nu este disponibil."));
}

void PickerModel::setRows(QVector<PickerRow> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

const PickerRow* PickerModel::row(int index) const {
    return index >= 0 && index < rows_.size() ? &rows_[index] : nullptr;
}

int PickerModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

int PickerModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 2;
}

QVariant PickerModel::data(const QModelIndex& index, int role) const {
    const PickerRow* r = index.isValid() ? row(index.row()) : nullptr;
    if (!r)
        return {};
    if (role == Qt::DisplayRole)
        return index.column() == 0 ? QVariant(QString::number(r->ANUL)) : QVariant(r->NUME1);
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
