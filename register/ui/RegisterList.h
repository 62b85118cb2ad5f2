// The register window's list: the statement that selects a year's positions
// with the search, the two filters and the sort column, and the read-only
// model the grid shows. The model holds the opened result set as the engine
// returned it; counting, totals and locating a position work on it.
#pragma once

#include "core/Amount.h"
#include "dbf/Query.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QString>

namespace corvalis {

// What the register window's controls ask for.
struct RegisterFilter {
    int year = 0;
    QString search;  // NumeP as typed; matched by NameSearch
    QString capitol; // chosen chapter, empty for "Toate capitolele"
    QString grupa;   // "A", "B" or "C"; empty for "Toate grupele"
    QString sortColumn = QStringLiteral("IDINV");
};

// "SELECT * FROM "<path>" WHERE ANUL=:AN [chapter] [group] ORDER BY <sort>,IDINV".
// The name search is not part of it: OpenRegisterList applies it to the rows.
QString RegisterStatement(const QString& tablePath, const RegisterFilter& filter);

// The statement with its parameters set, ready to open.
engine::Query RegisterQuery(const QString& tablePath, const RegisterFilter& filter);

// The rows the list shows for `filter`, from the investments table in
// `folder` (created first when missing): the statement's rows whose name
// holds the search (NameSearch). Raises Error on an engine failure.
engine::ResultSet OpenRegisterList(const QString& folder, const RegisterFilter& filter);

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

    // Takes the rows of an opened list query and adds up V01 and V11.
    void open(engine::ResultSet result);
    // Closes the query: no rows; isOpen() false.
    void close();
    bool isOpen() const { return open_; }

    // A numeric column's display format ("#,##0.00" or "0.00"); columns
    // without one show the shortest form of their number.
    void setDisplayFormat(const QString& field, const QString& format);
    // Titles change with the year ("Buget I 2026").
    void setTitle(int section, const QString& title);

    Amount totalI() const { return totalI_; }
    Amount totalII() const { return totalII_; }

    // Row of the position with `id`, or -1.
    int rowOfId(int id) const;
    int idAt(int row) const;
    int grupAt(int row) const;
    int yearAt(int row) const;
    const engine::ResultSet& result() const { return result_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    int fieldOf(int section) const;
    qint64 integerAt(int row, int column) const;

    engine::ResultSet result_;
    bool open_ = false;
    QVector<int> shown_; // result column of each grid column, -1 when missing
    QVector<QString> titles_;
    QHash<QString, QString> formats_;
    int idColumn_ = -1, grupColumn_ = -1, yearColumn_ = -1;
    int nume2Column_ = -1, lengthColumn_ = -1;
    Amount totalI_, totalII_;
};

} // namespace corvalis
