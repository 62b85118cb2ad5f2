/*
 * Reads and edits the received copy list through the table engine's SQL, and shows its rows in a
 * three-column grid. readStocList and deleteStocRow each build one statement that names the table
 * file by its path. StocModel holds the rows that were read and splits each copy's date-time
 * number into separate date and time columns.
 */
#include "remote/client/StocList.h"

#include "dbf/Query.h"

namespace corvalis::remote {

namespace {
// The path is wrapped in double quotes so that a path with blanks or dots stays one table name in
// the statement.
QString quoted(const QString& path) {
    return QLatin1Char('"') + path + QLatin1Char('"');
}
} // namespace

QList<wire::StocRow> readStocList(const QString& path) {
    engine::Query q(QStringLiteral("SELECT IDSTOC, DATAORA, OBS\nFROM ") + quoted(path));
    engine::ResultSet rs = q.open();
    QList<wire::StocRow> rows;
    for (rs.first(); !rs.eof(); rs.next())
        rows.append({rs.asInteger(QStringLiteral("IDSTOC")), rs.asNumber(QStringLiteral("DATAORA")),
                     rs.asText(QStringLiteral("OBS"))});
    return rows;
}

void deleteStocRow(const QString& path, qint64 id) {
    engine::Query q(QStringLiteral("DELETE FROM ") + quoted(path) +
                    QStringLiteral("\nWHERE IDSTOC=") + QString::number(id));
    q.execute();
}

// The reset brackets make attached views drop what they cached, so the new rows show at once.
void StocModel::setRows(QList<wire::StocRow> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

int StocModel::rowCount(const QModelIndex& parent) const {
    // A valid parent would mean a child of a row; the list is flat, so such a request gets no
    // rows.
    return parent.isValid() ? 0 : int(rows_.size());
}

int StocModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 3;
}

QVariant StocModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size())
        return {};
    const wire::StocRow& r = rows_[index.row()];
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case 0:
            return wire::datas(r.dataOra);
        case 1:
            return wire::oras(r.dataOra);
        default:
            return r.obs;
        }
    }
    if (role == Qt::TextAlignmentRole && index.column() < 2)
        return int(Qt::AlignCenter);
    return {};
}

QVariant StocModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const char* titles[] = {"Data", "Ora", "Observatii"};
    // Any section outside 0 to 2 gets an empty QVariant, not a title.
    return section >= 0 && section < 3 ? QString::fromLatin1(titles[section]) : QVariant();
}

} // namespace corvalis::remote
