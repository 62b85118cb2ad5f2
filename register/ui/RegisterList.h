// The register window's list: the read-only model the grid shows over the
// positions the store listed, with the count and budget totals of what it
// shows, and the texts of the count and totals lines.
#pragma once

#include "core/Amount.h"
#include "register/store/InvestmentStore.h"

#include <QAbstractTableModel>
#include <QString>

class QTableView;

namespace corvalis {

// The register grid's look and behaviour over its RegisterListModel: whole
// rows, read-only, column widths, the name column stretched with its whole
// name as a tooltip where the cell cuts it, and the sort arrow.
void SetUpRegisterGrid(QTableView& grid);

// "Buget 2026 (lista afisata): I = 1,234.50    II = 0.00 mii lei"
QString RegisterTotalsText(int year, Amount budgetI, Amount budgetII);
// "12 pozitii afisate"
QString RegisterCountText(int count);

class RegisterListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The grid's columns, in order: table column, title, width.
    struct ColumnSpec {
        QString field;
        QString title;
        int width;
    };
    static const QVector<ColumnSpec>& columnSpecs();

    using QAbstractTableModel::QAbstractTableModel;

    // Shows `positions` and adds up their budgets (V01 and V11).
    void open(store::ListedPositions positions);
    // No rows; isOpen() false.
    void close();
    bool isOpen() const { return open_; }

    // Titles change with the year ("Buget I 2026").
    void setTitle(int section, const QString& title);

    Amount totalI() const { return totalI_; }
    Amount totalII() const { return totalII_; }

    // Row of the position with `id`, or -1.
    int rowOfId(qint64 id) const;
    qint64 idAt(int row) const;
    int grupAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    store::ListedPositions positions_;
    bool open_ = false;
    QVector<QString> titles_;
    Amount totalI_, totalII_;
};

} // namespace corvalis
