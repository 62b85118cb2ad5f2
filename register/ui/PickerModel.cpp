#include "register/ui/PickerModel.h"

#include "dbf/Query.h"
#include "register/store/InvestmentStore.h"

namespace corvalis {

QString PickerStatement(const QString& tablePath, bool withSearch) {
    QString sql = QStringLiteral("SELECT IDINV,ANUL,NUME1,NUME2,NUMELEN FROM \"") + tablePath +
                  QStringLiteral("\" WHERE GRUP=:GR AND ANUL<=:AN AND IDINV<>:ID");
    if (withSearch)
        sql += QStringLiteral(" AND (UPPER(NUME1) LIKE :NUM OR UPPER(NUME2) LIKE :NUM2)");
    sql += QStringLiteral(" ORDER BY ANUL DESC,IDINV DESC");
    return sql;
}

QString JoinName(const QString& nume1, const QString& nume2, int length) {
    // The engine drops trailing blanks of a CHAR column, so a long name whose
    // 254th character is a blank gets its first half padded back.
    QString name = nume1;
    if (length > 254 && name.size() < 254)
        name = name.leftJustified(254, u' ');
    if (length > 254)
        name += nume2;
    return name.left(qMax(0, length));
}

QVector<PickerRow> FindEarlierNames(const QString& folder, int grup, int year, int excludedId,
                                    const QString& search) {
    const QString path = store::TablePath(folder);
    const QString text = search.trimmed();
    engine::Query query(PickerStatement(path, !text.isEmpty()));
    query.setInteger(QStringLiteral("GR"), grup);
    query.setInteger(QStringLiteral("AN"), year);
    query.setInteger(QStringLiteral("ID"), excludedId);
    if (!text.isEmpty()) {
        const QString pattern = u'%' + text.toUpper() + u'%';
        query.setText(QStringLiteral("NUM"), pattern);
        query.setText(QStringLiteral("NUM2"), pattern);
    }
    engine::ResultSet result = query.open();
    QVector<PickerRow> rows;
    rows.reserve(result.recordCount());
    for (result.first(); !result.eof(); result.next()) {
        PickerRow row;
        row.IDINV = int(result.asInteger(QStringLiteral("IDINV")));
        row.ANUL = int(result.asInteger(QStringLiteral("ANUL")));
        row.NUME1 = result.asText(QStringLiteral("NUME1"));
        row.name = JoinName(row.NUME1, result.asText(QStringLiteral("NUME2")),
                            int(result.asInteger(QStringLiteral("NUMELEN"))));
        rows.append(row);
    }
    return rows;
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
