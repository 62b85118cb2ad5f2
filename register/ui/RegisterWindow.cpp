/*
 * Runs the register window. It turns the year, search and filter controls into a store query,
 * shows the result through RegisterListModel, and routes each button to RegisterActions. The
 * actions call back through setView to close the list, show a list or mark the window busy. Every
 * read closes the model first and reopens it with the new rows; the model's reset then updates the
 * button states, the info line and the count and totals labels. suppress_ silences filter signals
 * while showList sets several controls, so only one read follows.
 */
#include "register/ui/RegisterWindow.h"

#include "core/Error.h"
#include "core/ErrorReport.h"
#include "register/model/Classification.h"
#include "register/model/PositionRules.h"
#include "register/store/InvestmentStore.h"
#include "register/ui/PositionEditor.h"
#include "register/ui/RegisterKeys.h"
#include "register/ui/RegisterList.h"
#include "register/ui/RegisterTexts.h"
#include "workbooks/form14/Printout.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>

namespace corvalis {

// editor_ and model_ are created before connectControls connects to model_. The actions get their
// window and view callbacks before any button can ask them to act.
RegisterWindow::RegisterWindow(Prompter& prompter, const RunContext& run, ProgressSink& progress,
                               QWidget* parent)
    : QDialog(parent), prompter_(prompter), run_(run), actions_(run, prompter, progress) {
    editor_ = new PositionEditor(prompter_, run_, this);
    model_ = new RegisterListModel(this);
    buildLayout();
    connectControls();
    actions_.setWindow(this);
    actions_.setView({[this] { model_->close(); }, [this](const ListShow& s) { showList(s); },
                      [this](bool busy) { setBusy(busy); }});

    // Keyboard order: the year and the search, the filters, the list, then
    // the buttons top to bottom.
    QWidget* order[] = {AnulE,   NumeP, CapitolC, GrupaC,     SMDBGrid3,  AddConB, EditConB,
                        DelConB, FisaB, PdfB,     TiparesteB, UtilitareB, CloseB};
    // Chains each entry to the next, so Tab runs from AnulE through NumeP and the filters to the
    // grid and on to CloseB.
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
    // The spin box's inner line edit is where the mouse release arrives that eventFilter watches
    // for.
    yearText_ = AnulE->findChild<QLineEdit*>();

    // The window sees every key first: F2 adds from any control.
    // (The editor is a window of its own and keeps its keys.)
    for (QWidget* child : findChildren<QWidget*>())
        if (child->window() == this)
            child->installEventFilter(this);
    // Enter, Delete and Ctrl+F, and the keys in the buttons' tooltips.
    new RegisterKeys(this);
    // Sets the buttons and info line for the still-closed model: modify and delete are disabled
    // and the export note shows.
    rowChanged();
}

void RegisterWindow::connectControls() {
    // Each button checks the year, then hands its work to the actions.
    auto withYear = [this](auto work) {
        // Each wrapped slot runs only if CheckYear() passes; CheckYear() shows its own notice on
        // the year field. The work then receives the parsed year.
        return [this, work] {
            if (CheckYear())
                work(CurrentYear());
        };
    };
    // Add and modify check the year themselves, so they are connected directly; the same slots
    // also serve F2 and a double-click on a row.
    connect(AddConB, &QPushButton::clicked, this, &RegisterWindow::addConClicked);
    connect(EditConB, &QPushButton::clicked, this, &RegisterWindow::editConClicked);
    connect(DelConB, &QPushButton::clicked, this,
            withYear([this](int) { actions_.deletePosition(currentId()); }));
    connect(FisaB, &QPushButton::clicked, this, withYear([this](int year) {
                actions_.saveReport(RegisterActions::ReportKind::Workbook, year);
            }));
    connect(PdfB, &QPushButton::clicked, this, withYear([this](int year) {
                actions_.saveReport(RegisterActions::ReportKind::Pdf, year);
            }));
    connect(TiparesteB, &QPushButton::clicked, this, withYear([this](int y) { print(y); }));
    connect(UtilitareB, &QPushButton::clicked, this, [this] {
        UtilitareM->popup(UtilitareB->mapToGlobal(UtilitareB->rect().bottomLeft()));
    });
    connect(CloseB, &QPushButton::clicked, this, &QDialog::reject);
    connect(ModelB, &QAction::triggered, this,
            withYear([this](int year) { actions_.importWorkbook(year); }));
    connect(CopiazaB, &QAction::triggered, this, withYear([this](int year) {
                // From rules::kLastYear on, no copy starts, and the year field gets the next-year
                // notice instead.
                if (year >= rules::kLastYear)
                    prompter_.fieldNotice(AnulE, rules::texts::nextYearLimit());
                else
                    actions_.copyToNextYear(year);
            }));
    connect(StergeAnB, &QAction::triggered, this,
            withYear([this](int year) { actions_.deleteYear(year); }));
    // Each filter control triggers a full read through filterChanged, which drops the signal while
    // showList is setting the controls.
    connect(AnulE, &QSpinBox::textChanged, this, &RegisterWindow::filterChanged);
    connect(NumeP, &QLineEdit::textChanged, this, &RegisterWindow::filterChanged);
    connect(CapitolC, &QComboBox::currentIndexChanged, this, &RegisterWindow::filterChanged);
    connect(GrupaC, &QComboBox::currentIndexChanged, this, &RegisterWindow::filterChanged);
    QHeaderView* titles = SMDBGrid3->horizontalHeader();
    connect(titles, &QHeaderView::sectionClicked, this, &RegisterWindow::titleClicked);
    connect(SMDBGrid3, &QTableView::doubleClicked, this, &RegisterWindow::editConClicked);
    connect(SMDBGrid3->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &RegisterWindow::rowChanged);
    // A reset, from any open or close, re-evaluates the buttons and info line, since the current
    // row may be gone.
    connect(model_, &QAbstractItemModel::modelReset, this, &RegisterWindow::rowChanged);
    // The count and totals follow the list itself, also while it is closed
    // for a write (an error shown then stands over an empty list).
    connect(model_, &QAbstractItemModel::modelReset, this, &RegisterWindow::showCounts);
    // A click on a title flips the header's own arrow; the order stays ascending.
    connect(titles, &QHeaderView::sortIndicatorChanged, this, &RegisterWindow::showSortColumn);
}

RegisterWindow::~RegisterWindow() = default;

void RegisterWindow::setServices(RegisterServices services) {
    actions_.setServices(std::move(services));
}

int RegisterWindow::ShowRegister() {
    // The list is read before the modal loop, so the window opens on rows. CloseAtEnd closes the
    // model when runModal returns or throws, so no list is held between showings.
    runAction(prompter_, texts::kTitleRead, [this] { ResetView(); });
    struct CloseAtEnd {
        RegisterListModel* model;
        ~CloseAtEnd() { model->close(); }
    } closeAtEnd{model_};
    return runModal(runner_, *this);
}

void RegisterWindow::ResetView() {
    sortColumn_ = QStringLiteral("IDINV");
    // No row to keep, the remembered year, and the filters cleared.
    showList({0, actions_.rememberedYear(), true});
    NumeP->setFocus();
}

void RegisterWindow::showList(const ListShow& what) {
    // Setting the year and clearing the filters each emit a change signal. suppress_ makes
    // filterChanged ignore them, so the RefreshList below is the only read. A year of 0 leaves the
    // spin box as it is.
    suppress_ = true;
    if (what.year > 0)
        AnulE->setValue(what.year);
    if (what.clearFilters) {
        NumeP->clear();
        CapitolC->setCurrentIndex(0);
        GrupaC->setCurrentIndex(0);
    }
    suppress_ = false;
    RefreshList(what.id);
}

// Throws, so a read running inside runAction stops with the range message; CheckYear is the
// non-throwing check that button handlers use.
int RegisterWindow::CurrentYear() const {
    bool ok = false;
    const int year = AnulE->text().trimmed().toInt(&ok);
    if (!ok || !rules::IsBudgetYear(year))
        throw Error(rules::texts::yearRange());
    return year;
}

// Same parse as CurrentYear(), but it reports through a notice on the year field and returns false
// instead of throwing.
bool RegisterWindow::CheckYear() {
    bool ok = false;
    const int year = AnulE->text().trimmed().toInt(&ok);
    if (ok && rules::IsBudgetYear(year))
        return true;
    prompter_.fieldNotice(AnulE, rules::texts::yearNotice());
    return false;
}

void RegisterWindow::RefreshList(qint64 id) {
    // Closing first empties the grid, so if the year check or the store read throws, no rows from
    // the previous filter stay on screen.
    model_->close();
    store::PositionFilter filter;
    filter.year = CurrentYear();
    filter.search = NumeP->text();
    if (CapitolC->currentIndex() > 0)
        filter.capitol = CapitolC->currentText();
    // Index 0 of either combo means no filter. Only the first character of the chosen group goes
    // into the filter.
    if (GrupaC->currentIndex() > 0)
        filter.grupa = GrupaC->currentText().left(1);
    filter.sortColumn = sortColumn_;
    shownYear_ = filter.year;
    model_->open(store::ListPositions(run_.dataFolder, filter));

    // Keeps the given position current after the re-read. If it is gone, or id is 0, the first row
    // is taken; on an empty list nothing is selected.
    int row = id > 0 ? model_->rowOfId(id) : -1;
    if (row < 0 && model_->rowCount() > 0)
        row = 0;
    if (row >= 0) {
        SMDBGrid3->setCurrentIndex(model_->index(row, 0));
        SMDBGrid3->scrollTo(model_->index(row, 0));
    }
    showCounts();
    showSortColumn();
    setWindowTitle(kProductWord + u' ' + kProgramVersionText);
    // Columns 6 and 7 are the two budget columns; their titles carry the year, for example "Buget
    // I " followed by the year.
    model_->setTitle(6, QStringLiteral("Buget I ") + QString::number(filter.year));
    model_->setTitle(7, QStringLiteral("Buget II ") + QString::number(filter.year));
    rowChanged();
    // The year is remembered only after a read has succeeded.
    actions_.rememberYear(filter.year);
}

void RegisterWindow::showCounts() {
    NrCon->setText(RegisterCountText(model_->rowCount()));
    // Before the first refresh shownYear_ is 0, and the totals line is left as it was.
    if (shownYear_ > 0)
        TotalL->setText(RegisterTotalsText(shownYear_, model_->totalI(), model_->totalII()));
}

void RegisterWindow::showSortColumn() {
    int section = -1; // IDINV is not a column of the grid
    const auto& specs = RegisterListModel::columnSpecs();
    // With IDINV, or any field no spec has, section stays -1 and the header shows no arrow.
    for (int c = 0; c < specs.size(); ++c)
        if (specs[c].field == sortColumn_)
            section = c;
    QHeaderView* titles = SMDBGrid3->horizontalHeader();
    // Skips when the arrow is already right. Otherwise the QSignalBlocker keeps
    // sortIndicatorChanged, which is connected back to this method, from firing while the arrow is
    // set.
    if (titles->sortIndicatorSection() == section &&
        titles->sortIndicatorOrder() == Qt::AscendingOrder)
        return;
    const QSignalBlocker quiet(titles);
    titles->setSortIndicator(section, Qt::AscendingOrder);
}

qint64 RegisterWindow::currentId() const {
    const QModelIndex current = SMDBGrid3->currentIndex();
    return model_->isOpen() && current.isValid() ? model_->idAt(current.row()) : 0;
}

void RegisterWindow::rowChanged() {
    // Modify and delete need at least one row; the info line follows the current row's GRUP when
    // there is one.
    const bool any = model_->isOpen() && model_->rowCount() > 0;
    EditConB->setEnabled(any);
    DelConB->setEnabled(any);
    const QModelIndex current = SMDBGrid3->currentIndex();
    if (any && current.isValid())
        InfoL->setText(ClassificationLabel(model_->grupAt(current.row())));
    else
        InfoL->setText(texts::kExportNote);
}

void RegisterWindow::filterChanged() {
    // Changes made while showList sets the controls, or before the window is shown, cause no read.
    // A year that doesn't parse or is out of range is left unread until the typing makes it valid,
    // so no error shows on each keystroke.
    if (suppress_ || !isVisible())
        return;
    bool ok = false;
    const int year = AnulE->text().trimmed().toInt(&ok);
    if (!ok || !rules::IsBudgetYear(year))
        return;
    runAction(prompter_, texts::kTitleRead, [this] { RefreshList(0); });
}

void RegisterWindow::titleClicked(int section) {
    if (!model_->isOpen() || section < 0 || section >= RegisterListModel::columnSpecs().size())
        return;
    // The current id is taken before the re-read so that the same position stays current in the
    // new order.
    const qint64 id = currentId();
    sortColumn_ = RegisterListModel::columnSpecs()[section].field;
    runAction(prompter_, texts::kTitleSort, [&] { RefreshList(id); });
}

void RegisterWindow::addConClicked() {
    if (!CheckYear())
        return;
    // A new position takes the current year and, when a chapter filter is set, that chapter; it is
    // stored only if the editor accepts it.
    TInvestitie position = RegisterActions::newPosition(
        CurrentYear(), CapitolC->currentIndex() > 0 ? CapitolC->currentText() : QString());
    if (editor_->EditPosition(position))
        actions_.storePosition(position, texts::kTitleSave, QStringLiteral("Adaugare"));
}

void RegisterWindow::editConClicked() {
    if (!CheckYear())
        return;
    std::optional<TInvestitie> position;
    bool edited = false;
    // The fetch and the edit run under one runAction. If either throws, the list is read again,
    // since the row may have changed or gone.
    const bool ok = runAction(prompter_, texts::kTitleModify, [&] {
        // An empty list gives no position, so no editor opens.
        position = model_->rowCount() > 0 ? actions_.fetch(currentId()) : std::nullopt;
        edited = position && editor_->EditPosition(*position);
    });
    if (!ok)
        runAction(prompter_, texts::kTitleRead, [this] { RefreshList(0); });
    else if (edited)
        actions_.storePosition(*position, texts::kTitleModify, QStringLiteral("Modificare"));
}

void RegisterWindow::print(int year) {
    // The report is filled and paginated once; the preview paints it again on
    // every request, and the printer it hands over is the one the clerk chose.
    std::optional<form14::Report> report = actions_.preparePrintout(year);
    if (!report)
        return;
    // The printer outlives the preview, which draws into it and hands it back on each paint
    // request.
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QStringLiteral("Formularul 14 - ") + QString::number(year));
    QPrintPreviewDialog preview(&printer, this);
    preview.setObjectName(QStringLiteral("PrintPreview"));
    preview.setWindowTitle(texts::kTitlePrint);
    // Each paint request repaints the same prepared report onto the printer the preview passes,
    // under the print title.
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [&](QPrinter* target) {
        runAction(prompter_, texts::kTitlePrint, [&] { form14::PaintForm14(*report, *target); });
    });
    runModal(runner_, preview);
}

void RegisterWindow::setBusy(bool busy) {
    // Hourglass and a disabled window for the length of an import or export.
    setEnabled(!busy);
    // Override cursors stack in Qt, so each setBusy(true) needs its own setBusy(false) to bring
    // the normal cursor back.
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

bool RegisterWindow::eventFilter(QObject* watched, QEvent* event) {
    // A click into the year selects it, so the year typed next replaces it
    // (typed after the old one it would be refused as out of range, key by
    // key). Done on the click's release, at once: no key can come between.
    if (watched == AnulE && event->type() == QEvent::FocusIn &&
        static_cast<QFocusEvent*>(event)->reason() == Qt::MouseFocusReason)
        selectYearOnRelease_ = true;
    // The release arrives on the inner line edit. The whole year is selected only if the click
    // left no selection, so a drag that selected part of it is kept.
    if (watched == yearText_ && event->type() == QEvent::MouseButtonRelease &&
        selectYearOnRelease_) {
        selectYearOnRelease_ = false;
        if (!yearText_->hasSelectedText())
            AnulE->selectAll();
    }
    // Every child of the window is filtered, so F2 adds even when the focused control would
    // consume the key. Returning true stops it there; a hidden or disabled (busy) window ignores
    // it.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F2 &&
        isVisible() && isEnabled()) {
        addConClicked();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void RegisterWindow::keyPressEvent(QKeyEvent* event) {
    // F2 that reaches the dialog itself, with no filtered child taking it, adds as well.
    if (event->key() == Qt::Key_F2) {
        addConClicked();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace corvalis
