/*
 * Shows the history table's entries in a sortable grid inside a modal dialog. HistoryModel keeps
 * the entries in IDLOG order and exposes four columns, with a SortRole that makes the date and
 * hour columns sort by id. The window puts a QSortFilterProxyModel between the model and the grid,
 * so grid rows and model rows differ once the user sorts. load fills the model through runAction,
 * sizes the columns and selects the newest entry; ShowLog then runs the dialog and empties the
 * model afterwards. A "Data si ora" label is kept over the first two columns by placeBand, and
 * fitColumns gives the action column the leftover width.
 */
#include "app/ui/HistoryWindow.h"

#include "core/ErrorReport.h"
#include "core/Theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

namespace corvalis {

void HistoryModel::setEntries(QVector<history::LogEntry> entries) {
    beginResetModel();
    entries_ = std::move(entries);
    // stable_sort keeps the loaded order among equal ids; the model's last row then has the
    // highest IDLOG, which load treats as the newest.
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const auto& a, const auto& b) { return a.IDLOG < b.IDLOG; });
    endResetModel();
}

int HistoryModel::rowCount(const QModelIndex& parent) const {
    // A flat table: only the invisible root has rows.
    return parent.isValid() ? 0 : int(entries_.size());
}

int HistoryModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 4;
}

QVariant HistoryModel::data(const QModelIndex& index, int role) const {
    // Invalid indexes and rows past the end give an empty value.
    if (!index.isValid() || index.row() >= entries_.size())
        return {};
    const auto& e = entries_[index.row()];
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case 0:
            return e.DATAL.toString(QStringLiteral("dd.MM.yyyy"));
        case 1:
            return e.ORA;
        case 2:
            return e.ACTIUNE;
        default:
            return e.UTILIZATOR;
        }
    }
    if (role == SortRole) {
        // Date and hour sort as the entries were written (their ids).
        if (index.column() < 2)
            return e.IDLOG;
        // Columns 2 and 3 sort by their texts as strings.
        return index.column() == 2 ? e.ACTIUNE : e.UTILIZATOR;
    }
    // Only the date and the hour are centred; the text columns keep the view's alignment.
    if (role == Qt::TextAlignmentRole && index.column() < 2)
        return int(Qt::AlignCenter);
    return {};
}

QVariant HistoryModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const char* titles[4] = {"Data", "Ora", "Actiunea", "Operator"};
    // Sections outside 0 to 3 get no title.
    return section >= 0 && section < 4 ? QString::fromLatin1(titles[section]) : QVariant();
}

HistoryWindow::HistoryWindow(Prompter& prompter, QWidget* parent)
    : QDialog(parent), prompter_(prompter) {
    setObjectName(QStringLiteral("LogView"));
    setWindowTitle(QStringLiteral("Istoric modificari date"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMaximizeButtonHint);
    resize(757, 660);
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* top = new QLabel(QStringLiteral("  Ultimele actiuni facute in program"), this);
    top->setObjectName(QStringLiteral("TopBand"));
    top->setFixedHeight(41);
    QFont bold = top->font();
    bold.setBold(true);
    top->setFont(bold);
    top->setAutoFillBackground(true);
    QPalette tp = top->palette();
    tp.setColor(QPalette::Window, QColor(theme::kHeaderBand));
    top->setPalette(tp);
    layout->addWidget(top);

    // The band "Data si ora" above the first two column titles.
    auto* bandRow = new QWidget(this);
    // The band has no layout inside this row; placeBand sets its geometry by hand so it lines up
    // with the grid's first two columns.
    bandRow->setFixedHeight(20);
    band_ = new QLabel(QStringLiteral("Data si ora"), bandRow);
    band_->setObjectName(QStringLiteral("DataOraBand"));
    band_->setAlignment(Qt::AlignCenter);
    band_->setFrameShape(QFrame::Box);
    layout->addWidget(bandRow);

    grid_ = new QTableView(this);
    grid_->setObjectName(QStringLiteral("LogGrid"));
    // The grid shows the proxy, not the model; with SortRole the date column compares ids, since
    // its "dd.MM.yyyy" text would sort by day first and put day 01 of any month before day 31 of
    // an earlier month.
    sorted_.setSourceModel(&model_);
    sorted_.setSortRole(HistoryModel::SortRole);
    grid_->setModel(&sorted_);
    // Tab leaves the grid for the button instead of walking its cells.
    grid_->setTabKeyNavigation(false);
    grid_->setSortingEnabled(true);
    grid_->horizontalHeader()->setSortIndicatorShown(true);
    // Ascending on the date column means by id, oldest first.
    grid_->sortByColumn(0, Qt::AscendingOrder);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setShowGrid(true);
    grid_->setAlternatingRowColors(true);
    QPalette gp = grid_->palette();
    gp.setColor(QPalette::Base, Qt::white);
    gp.setColor(QPalette::AlternateBase, QColor(theme::kHistoryAlternate));
    grid_->setPalette(gp);
    grid_->verticalHeader()->setDefaultSectionSize(17);
    grid_->verticalHeader()->setMinimumSectionSize(17);
    grid_->verticalHeader()->hide();
    grid_->horizontalHeader()->setFixedHeight(24);
    grid_->horizontalHeader()->setHighlightSections(false);
    // Starting widths only; load sizes columns 0 and 1 to their content and fitColumns recomputes
    // column 2.
    grid_->setColumnWidth(2, kActionWidth);
    grid_->setColumnWidth(3, 77);
    grid_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    grid_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Any column resize, including one the user drags, moves and widens the band to the new width
    // of columns 0 and 1.
    connect(grid_->horizontalHeader(), &QHeaderView::sectionResized, this, [this] { placeBand(); });
    // Watching the viewport, not the dialog, catches a scroll bar appearing or vanishing, which
    // changes the room without resizing the window.
    grid_->viewport()->installEventFilter(this);
    layout->addWidget(grid_, 1);

    auto* bottom = new QWidget(this);
    bottom->setFixedHeight(41);
    auto* bl = new QHBoxLayout(bottom);
    bl->addStretch(1);
    auto* close = new QPushButton(QStringLiteral("&Inchide"), bottom);
    close->setObjectName(QStringLiteral("InchideB"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    bl->addWidget(close);
    layout->addWidget(bottom);
    // Gives the band a geometry even before anything is loaded.
    placeBand();
}

void HistoryWindow::placeBand() {
    const int w = grid_->columnWidth(0) + grid_->columnWidth(1);
    // Starts after the grid's frame so the band's left edge meets the first column; columns of 80
    // and 70 give a band 150 pixels wide.
    band_->setGeometry(grid_->frameWidth(), 0, w, 20);
}

void HistoryWindow::fitColumns() {
    // "Actiunea" takes the room the other columns leave, never less than its width.
    int others = 0;
    for (int c : {0, 1, 3})
        others += grid_->columnWidth(c);
    // With a viewport 700 wide and the other columns at 80, 70 and 77, the leftover is 473, below
    // 496, so column 2 stays 496 and the horizontal scroll bar appears.
    grid_->setColumnWidth(2, qMax(kActionWidth, grid_->viewport()->width() - others));
}

bool HistoryWindow::eventFilter(QObject* watched, QEvent* event) {
    // The grid's own area changed (the window grew, a scroll bar came or went).
    if (watched == grid_->viewport() && event->type() == QEvent::Resize)
        fitColumns();
    // The event is always passed on; nothing is consumed here.
    return QDialog::eventFilter(watched, event);
}

void HistoryWindow::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    placeBand();
}

bool HistoryWindow::load(const Loader& loader) {
    QVector<history::LogEntry> entries;
    // If the loader throws, entries is never assigned, so the model is reset to an empty list
    // while load returns runAction's result.
    const bool ok = runAction(prompter_, QStringLiteral("Istoric modificari"), [&] {
        if (loader)
            entries = loader();
    });
    model_.setEntries(std::move(entries));
    grid_->resizeColumnToContents(0);
    grid_->resizeColumnToContents(1);
    // At least 80 and 70 pixels, even when the content is narrower or the grid is empty.
    grid_->setColumnWidth(0, qMax(grid_->columnWidth(0), 80));
    grid_->setColumnWidth(1, qMax(grid_->columnWidth(1), 70));
    fitColumns();
    // The newest entry, wherever the current sort shows it.
    const int last = model_.rowCount() - 1;
    // The model's last row has the highest id; mapFromSource finds where the current sort shows
    // it, for example the first grid row after sorting the date column descending.
    if (last >= 0) {
        const QModelIndex newest = sorted_.mapFromSource(model_.index(last, 0));
        grid_->selectRow(newest.row());
        grid_->scrollTo(newest);
    }
    placeBand();
    return ok;
}

void HistoryWindow::ShowLog(const Loader& loader) {
    if (!load(loader))
        return;
    exec();
    // Emptied after the dialog closes, so each ShowLog starts from a fresh load.
    model_.setEntries({});
}

} // namespace corvalis
