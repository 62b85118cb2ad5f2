/*
 * Holds the register grid's model and its setup. RegisterListModel shows the positions the store
 * listed only while open_ is set; its budget totals are summed on each open() and zeroed on
 * close(). Each row's GRUP gives its classification columns, the name column shows the first part
 * of the name with the whole as tooltip, and the budget columns show grouped amounts.
 * SetUpRegisterGrid takes its column widths from columnSpecs(), the same table whose field names
 * the window matches when sorting. The two text helpers build the window's count and totals lines.
 */
#include "register/ui/RegisterList.h"

#include "core/Theme.h"
#include "register/model/Classification.h"
#include "register/ui/PickerModel.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolTip>

namespace corvalis {
namespace {

// Column positions in columnSpecs() order. The switch in data(), the stretched name column and the
// tooltip delegate all rely on these matching the table's entries.
enum Section { Capitol, Grupa, Categ, Sursa, Titlu, Nume, BudgetI, BudgetII };

// The name column's cells: the tooltip (the whole name) shows only where the
// cell cuts the text.
class CutTextTip : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Measures the width the style gives the cell's text area against the text drawn there, for
    // each tooltip event.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
        if (event && event->type() == QEvent::ToolTip) {
            QStyleOptionViewItem item = option;
            initStyleOption(&item, index);
            const QWidget* widget = item.widget ? item.widget : view;
            const int room =
                widget->style()->subElementRect(QStyle::SE_ItemViewItemText, &item, widget).width();
            const QString whole = index.data(Qt::ToolTipRole).toString();
            // A cell whose text differs from the tooltip text always counts as cut. For example,
            // when data() shows only the first part of a longer name, the tip shows even if that
            // part fits.
            const bool cut =
                whole != item.text || item.fontMetrics.horizontalAdvance(item.text) > room;
            // Returning true with the tip hidden keeps the base class from showing a tooltip that
            // would only repeat the whole visible text.
            if (!cut) {
                QToolTip::hideText();
                return true;
            }
        }
        // Other events, and tooltips over cut text, get the default handling, which shows the
        // ToolTipRole text.
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }
};

} // namespace

void SetUpRegisterGrid(QTableView& grid) {
    grid.setSelectionBehavior(QAbstractItemView::SelectRows);
    grid.setSelectionMode(QAbstractItemView::SingleSelection);
    grid.setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid.setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    grid.setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    grid.setWordWrap(false);
    grid.setAlternatingRowColors(true);
    // Tab leaves the list (arrows move the row); it never cycles the rows.
    grid.setTabKeyNavigation(false);
    QPalette pal = grid.palette();
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::AlternateBase, QColor(theme::kRegisterAlternate));
    grid.setPalette(pal);
    grid.verticalHeader()->hide();
    grid.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The vertical header is hidden and word wrap is off, so each row is one fixed 18-pixel line.
    grid.verticalHeader()->setDefaultSectionSize(18);
    QHeaderView* titles = grid.horizontalHeader();
    // The 32-pixel header with wrapping lets long titles such as the name column's take two lines.
    titles->setDefaultAlignment(Qt::Alignment(Qt::AlignCenter | Qt::TextWordWrap));
    titles->setFixedHeight(32);
    titles->setSectionsClickable(true);
    titles->setSectionResizeMode(QHeaderView::Interactive);
    titles->setHighlightSections(false);
    // Column c gets specs[c].width. The name column's 344 holds only until the Stretch mode below
    // overrides it.
    const auto& specs = RegisterListModel::columnSpecs();
    for (int c = 0; c < specs.size(); ++c)
        grid.setColumnWidth(c, specs[c].width);
    // The name takes whatever room the window gives the list: wide windows
    // show more of it, and at the smallest size every column still fits.
    titles->setSectionResizeMode(Nume, QHeaderView::Stretch);
    // Columns can be dragged down to 24 pixels, below the narrowest default of 32.
    titles->setMinimumSectionSize(24);
    grid.setItemDelegateForColumn(Nume, new CutTextTip(&grid));
    // The sort column shows its arrow; sorting is always ascending.
    titles->setSortIndicatorShown(true);
    // Section -1 puts the arrow on no column at first; the window's showSortColumn() moves it once
    // a list is read.
    titles->setSortIndicator(-1, Qt::AscendingOrder);
}

QString RegisterTotalsText(int year, Amount budgetI, Amount budgetII) {
    return QStringLiteral("Buget ") + QString::number(year) +
           QStringLiteral(" (lista afisata): I = ") + budgetI.formatGrouped() +
           QStringLiteral("    II = ") + budgetII.formatGrouped() + QStringLiteral(" mii lei");
}

QString RegisterCountText(int count) {
    return QString::number(count) + QStringLiteral(" pozitii afisate");
}

// Built once, on the first call, and shared by the model, the grid setup and the window's sort
// lookup. field is the name the window passes to the store as its sort column.
const QVector<RegisterListModel::ColumnSpec>& RegisterListModel::columnSpecs() {
    static const QVector<ColumnSpec> specs = {
        {QStringLiteral("CAPITOL"), QStringLiteral("Capitol"), 56},
        {QStringLiteral("GRUPA"), QStringLiteral("Grupa"), 43},
        {QStringLiteral("CATEG"), QStringLiteral("Cat."), 32},
        {QStringLiteral("SURSA"), QStringLiteral("Sursa"), 43},
        {QStringLiteral("TITLU"), QStringLiteral("Titlu"), 44},
        {QStringLiteral("NUME1"), QStringLiteral("Denumire investitie / pozitie"), 344},
        {QStringLiteral("V01"), QStringLiteral("Buget I"), 110},
        {QStringLiteral("V11"), QStringLiteral("Buget II"), 110},
    };
    return specs;
}

// Resetting around the swap makes views drop their rows and current index at once. The totals
// start from zero and cover only the new rows, so rows with budgetI 100.00 and 25.50 give totalI_
// 125.50.
void RegisterListModel::open(store::ListedPositions positions) {
    beginResetModel();
    positions_ = std::move(positions);
    open_ = true;
    // Totals of the listed rows, exact in fixed point.
    totalI_ = totalII_ = Amount();
    for (const store::ListedPosition& p : positions_) {
        totalI_ += p.budgetI;
        totalII_ += p.budgetII;
    }
    endResetModel();
}

// The window calls this before each read, so the grid shows no rows and zero totals while the
// store works.
void RegisterListModel::close() {
    beginResetModel();
    positions_.clear();
    open_ = false;
    totalI_ = totalII_ = Amount();
    endResetModel();
}

// titles_ starts empty and is filled from the specs' titles on first use, so a changed title
// replaces only its own section. An out-of-range section or an unchanged title emits nothing.
void RegisterListModel::setTitle(int section, const QString& title) {
    if (titles_.size() < columnSpecs().size())
        for (const ColumnSpec& spec : columnSpecs().mid(titles_.size()))
            titles_.append(spec.title);
    if (section < 0 || section >= titles_.size() || titles_[section] == title)
        return;
    titles_[section] = title;
    emit headerDataChanged(Qt::Horizontal, section, section);
}

// A linear scan over the shown rows; a closed model has no rows, so it gives -1.
int RegisterListModel::rowOfId(qint64 id) const {
    for (int r = 0; r < rowCount(); ++r)
        if (positions_[r].IDINV == id)
            return r;
    return -1;
}

// 0 for a row out of range or a closed model, the same value currentId() gives when no row is
// current.
qint64 RegisterListModel::idAt(int row) const {
    return row >= 0 && row < rowCount() ? positions_[row].IDINV : 0;
}

int RegisterListModel::grupAt(int row) const {
    return row >= 0 && row < rowCount() ? positions_[row].GRUP : 0;
}

// A closed model reports no rows even while positions_ still holds some.
int RegisterListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() || !open_ ? 0 : int(positions_.size());
}

int RegisterListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(columnSpecs().size());
}

QVariant RegisterListModel::data(const QModelIndex& index, int role) const {
    // An index past the current rows or columns gets an empty value, for any role.
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    const store::ListedPosition& p = positions_[index.row()];
    const bool amount = index.column() == BudgetI || index.column() == BudgetII;
    // Amounts are right-aligned so their digits line up; every other column is left-aligned.
    if (role == Qt::TextAlignmentRole)
        return int((amount ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    if (role == Qt::ToolTipRole) {
        // The whole name, of which the grid shows the first half (the view
        // shows it only where the cell cuts the text).
        return index.column() == Nume ? QVariant(QString::fromUtf8(p.name)) : QVariant();
    }
    if (role != Qt::DisplayRole)
        return {};
    // GRUP is checked when the store reads the row, so it names a classification.
    const Classification& k = classification(p.GRUP);
    switch (index.column()) {
    case Capitol:
        return QString::fromUtf16(k.CAPITOL);
    case Grupa:
        return QString::fromUtf16(k.GRUPA);
    case Categ:
        return QString::fromUtf16(k.CATEG);
    case Sursa:
        return QString::fromUtf16(k.SURSA);
    case Titlu:
        return QString::fromUtf16(k.TITLU);
    case Nume:
        // FirstNamePart shortens the shown text; CutTextTip compares it with the full ToolTipRole
        // text above.
        return FirstNamePart(QString::fromUtf8(p.name));
    case BudgetI:
        return p.budgetI.formatGrouped();
    default:
        return p.budgetII.formatGrouped();
    }
}

// Only horizontal display titles are given. A title set by setTitle() wins over the spec's title,
// so the budget columns can carry the year.
QVariant RegisterListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= columnSpecs().size())
        return {};
    return section < titles_.size() ? titles_[section] : columnSpecs()[section].title;
}

} // namespace corvalis
