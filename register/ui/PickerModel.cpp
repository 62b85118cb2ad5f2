#include "register/ui/PickerModel.h"

#include "dbf/Query.h"
#include "register/model/NameSearch.h"
#include "register/store/InvestmentStore.h"

namespace corvalis {

QString PickerStatement(const QString& tablePath) {
    return QStringLiteral("SELECT IDINV,ANUL,NUME1,NUME2,NUMELEN FROM \"") + tablePath +
           QStringLiteral("\" WHERE GRUP=:GR AND ANUL<=:AN AND IDINV<>:ID"
                          " ORDER BY ANUL DESC,IDINV DESC");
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
    engine::Query query(PickerStatement(path));
    query.setInteger(QStringLiteral("GR"), grup);
    query.setInteger(QStringLiteral("AN"), year);
    query.setInteger(QStringLiteral("ID"), excludedId);
    engine::ResultSet result = query.open();
    // The search runs on the rows rather than in the statement, so that a
    // name is found however its Romanian letters were typed.
    const NameSearch wanted(search);
    QVector<PickerRow> rows;
    rows.reserve(result.recordCount());
    for (result.first(); !result.eof(); result.next()) {
        PickerRow row;
        row.IDINV = int(result.asInteger(QStringLiteral("IDINV")));
        row.ANUL = int(result.asInteger(QStringLiteral("ANUL")));
        row.NUME1 = result.asText(QStringLiteral("NUME1"));
        const QString nume2 = result.asText(QStringLiteral("NUME2"));
        if (!wanted.matches(row.NUME1, nume2))
            continue;
        row.name = JoinName(row.NUME1, nume2, int(result.asInteger(QStringLiteral("NUMELEN"))));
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
