// The list of remote copies received as "Stoc.dbf", read through the table
// engine, and its grid model (columns "Data", "Ora", "Observatii").
#pragma once

#include "remote/wire/StocTable.h"

#include <QAbstractTableModel>

namespace corvalis::remote {

// SELECT IDSTOC, DATAORA, OBS FROM "<path>"; raises corvalis::Error for a
// table the engine refuses.
QList<wire::StocRow> readStocList(const QString& path);
// DELETE FROM "<path>" WHERE IDSTOC=id.
void deleteStocRow(const QString& path, qint64 id);

class StocModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    void setRows(QList<wire::StocRow> rows);
    const QList<wire::StocRow>& rows() const { return rows_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;

private:
    QList<wire::StocRow> rows_;
};

} // namespace corvalis::remote
