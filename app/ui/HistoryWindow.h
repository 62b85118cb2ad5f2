// The history viewer "Istoric modificari date" (object name "LogView"): every entry of the
// history table, oldest first, with the newest selected and in view.
#pragma once

#include "history/HistoryLog.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QSortFilterProxyModel>
#include <functional>

class QTableView;
class QLabel;

namespace corvalis {

class Prompter;

// The grid's rows: "Data", "Ora", "Actiunea", "Operator", ordered by IDLOG.
class HistoryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    // What the columns sort by: the id for the date and the hour, the text otherwise.
    static constexpr int SortRole = Qt::UserRole;
    void setEntries(QVector<history::LogEntry> entries);
    const QVector<history::LogEntry>& entries() const { return entries_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QVector<history::LogEntry> entries_;
};

class HistoryWindow : public QDialog {
    Q_OBJECT
public:
    using Loader = std::function<QVector<history::LogEntry>()>;
    HistoryWindow(Prompter& prompter, QWidget* parent = nullptr);

    // Loads the entries, selects the newest and shows the viewer modally.
    void ShowLog(const Loader& load);
    // Loads and selects without showing (ShowLog's first half).
    bool load(const Loader& load);

    HistoryModel& model() { return model_; }
    QTableView* grid() const { return grid_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeBand();
    void fitColumns();

    static constexpr int kActionWidth = 496;

    Prompter& prompter_;
    HistoryModel model_;
    QSortFilterProxyModel sorted_;
    QTableView* grid_ = nullptr;
    QLabel* band_ = nullptr;
};

} // namespace corvalis
