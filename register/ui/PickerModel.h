// The earlier-name picker's read-only list model: the names the store found,
// in columns "Anul" and the first 254 characters of the name.
#pragma once

#include "register/store/InvestmentStore.h"

#include <QAbstractTableModel>
#include <QString>
#include <QVector>

namespace corvalis {

// The first half of a name as the grids show it (the stored NUME1).
QString FirstNamePart(const QString& name);

class PickerModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    void setRows(QVector<store::EarlierName> rows);
    void clear() { setRows({}); }
    const store::EarlierName* row(int index) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QVector<store::EarlierName> rows_;
};

} // namespace corvalis
