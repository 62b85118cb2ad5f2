#include "register/ui/RegisterWindow.h"

#include "core/Clock.h"
#include "core/Error.h"
#include "core/ErrorReport.h"
#include "core/Settings.h"
#include "core/Theme.h"
#include "history/HistoryLog.h"
#include "register/model/Classification.h"
#include "register/store/InvestmentStore.h"
#include "register/ui/PositionEditor.h"
#include "register/ui/RegisterKeys.h"
#include "register/ui/RegisterList.h"
#include "register/ui/RegisterTexts.h"
#include "workbooks/form14/Form14.h"
#include "workbooks/form14/Printout.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QFocusEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolTip>
#include <QVBoxLayout>

#include <optional>

namespace corvalis {
namespace {

const QStringList kChapters = {QStringLiteral("Toate capitolele"),
                               QStringLiteral("51.02"),
                               QStringLiteral("65.02"),
                               QStringLiteral("66.02"),
                               QStringLiteral("67.02"),
                               QStringLiteral("68.02"),
                               QStringLiteral("70.02"),
                               QStringLiteral("74.02"),
                               QStringLiteral("84.02")};
const QStringList kGroups = {QStringLiteral("Toate grupele"), QStringLiteral("A - In continuare"),
                             QStringLiteral("B - Noi"), QStringLiteral("C - Alte cheltuieli")};
const QString kExcelFilter = QStringLiteral("Fisier Excel (*.xlsx)");

constexpr int kFirstYear = 2000;
constexpr int kLastYear = 2100;

// Hourglass and a disabled window for the length of an import or export,
// undone whatever happens.
class BusyState {
public:
    explicit BusyState(QWidget* window) : window_(window) {
        window_->setEnabled(false);
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~BusyState() {
        QApplication::restoreOverrideCursor();
        window_->setEnabled(true);
    }

private:
    QWidget* window_;
};

QString cssColor(uint32_t rgb) {
    return QColor(rgb).name();
}

// The name column's cells: the tooltip (the whole name) shows only where the
// cell cuts the text.
class CutTextTip : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
        if (event && event->type() == QEvent::ToolTip) {
            QStyleOptionViewItem item = option;
            initStyleOption(&item, index);
            const QWidget* widget = item.widget ? item.widget : view;
            const int room =
                widget->style()->subElementRect(QStyle::SE_ItemViewItemText, &item, widget).width();
            const QString whole = index.data(Qt::ToolTipRole).toString();
            const bool cut =
                whole != item.text || item.fontMetrics.horizontalAdvance(item.text) > room;
            if (!cut) {
                QToolTip::hideText();
                return true;
            }
        }
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }
};

int nameSection() {
    const auto& specs = RegisterListModel::columnSpecs();
    for (int c = 0; c < specs.size(); ++c)
        if (specs[c].field == QStringLiteral("NUME1"))
            return c;
    return 0;
}

QLabel* boldLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    return label;
}

} // namespace

RegisterWindow::RegisterWindow(Prompter& prompter, const RunContext& run, ProgressSink& progress,
                               QWidget* parent)
    : QDialog(parent), prompter_(prompter), run_(run), progress_(progress) {
    setObjectName(QStringLiteral("TEvidenta"));
    setWindowTitle(QStringLiteral("Programul de investitii publice"));
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    resize(1086, 680);
    setMinimumSize(980, 660);
    setStyleSheet(
        QStringLiteral("QDialog#TEvidenta { background: %1; } QLabel { color: %2; }"
                       "QFrame#HeaderBand { background: %3; } QFrame#HeaderBand QLabel { color: "
                       "white; }"
                       "QFrame#LeftPanel { background: %4; }"
                       "QTableView#SMDBGrid3 QHeaderView::section { background: %5; font-weight: "
                       "bold; border: 1px solid %6; padding: 2px; }")
            .arg(cssColor(theme::kMessageBackground), cssColor(theme::kMessageText),
                 cssColor(theme::kNavy), cssColor(theme::kHeaderBand),
                 cssColor(theme::kGridHeading), cssColor(theme::kGridLine)));
    setFont(QFont(QString::fromLatin1(theme::kWindowFont), theme::kWindowFontPoints));

    editor_ = new PositionEditor(prompter_, run_, this);
    model_ = new RegisterListModel(this);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* header = new QFrame(this);
    header->setObjectName(QStringLiteral("HeaderBand"));
    header->setFixedHeight(28);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(10, 0, 10, 0);
    headerRow->addWidget(boldLabel(QStringLiteral("PROGRAMUL DE INVESTITII PUBLICE"), header));
    headerRow->addStretch(1);
    NrCon = new QLabel(QStringLiteral("0 pozitii afisate"), header);
    NrCon->setObjectName(QStringLiteral("NrCon"));
    NrCon->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    headerRow->addWidget(NrCon);
    root->addWidget(header);

    auto* middle = new QHBoxLayout;
    middle->setSpacing(0);
    root->addLayout(middle, 1);

    auto* left = new QFrame(this);
    left->setObjectName(QStringLiteral("LeftPanel"));
    left->setFixedWidth(242);
    auto* panel = new QVBoxLayout(left);
    panel->setContentsMargins(10, 10, 10, 10);
    panel->setSpacing(4);
    middle->addWidget(left);

    panel->addWidget(new QLabel(QStringLiteral("Anul bugetar"), left));
    AnulE = new QSpinBox(left);
    AnulE->setObjectName(QStringLiteral("AnulE"));
    AnulE->setRange(kFirstYear, kLastYear);
    QFont boldFont = AnulE->font();
    boldFont.setBold(true);
    AnulE->setFont(boldFont);
    panel->addWidget(AnulE);
    panel->addSpacing(6);
    panel->addWidget(new QLabel(QStringLiteral("Cauta in denumire"), left));
    NumeP = new QLineEdit(left);
    NumeP->setObjectName(QStringLiteral("NumeP"));
    panel->addWidget(NumeP);
    panel->addSpacing(6);
    panel->addWidget(new QLabel(QStringLiteral("Capitol / grupa"), left));
    CapitolC = new QComboBox(left);
    CapitolC->setObjectName(QStringLiteral("CapitolC"));
    CapitolC->addItems(kChapters);
    panel->addWidget(CapitolC);
    GrupaC = new QComboBox(left);
    GrupaC->setObjectName(QStringLiteral("GrupaC"));
    GrupaC->addItems(kGroups);
    panel->addWidget(GrupaC);
    panel->addSpacing(12);

    auto button = [&](const char* name, const QString& text) {
        auto* b = new QPushButton(text, left);
        b->setObjectName(QString::fromUtf8(name));
        b->setAutoDefault(false);
        b->setMinimumHeight(28);
        panel->addWidget(b);
        return b;
    };
    AddConB = button("AddConB", QStringLiteral("Adauga investitie (F2)"));
    EditConB = button("EditConB", QStringLiteral("Modifica pozitia"));
    DelConB = button("DelConB", QStringLiteral("Sterge pozitia"));
    panel->addSpacing(8);
    FisaB = button("FisaB", QStringLiteral("Genereaza Excel"));
    FisaB->setFont(boldFont);
    FisaB->setMinimumHeight(40);
    PdfB = button("PdfB", QStringLiteral("Genereaza PDF"));
    TiparesteB = button("TiparesteB", QStringLiteral("Tipareste"));
    UtilitareB = new QPushButton(QStringLiteral("Utilitare"), left);
    UtilitareB->setObjectName(QStringLiteral("UtilitareB"));
    UtilitareB->setAutoDefault(false);
    UtilitareB->setFixedWidth(111);
    panel->addWidget(UtilitareB, 0, Qt::AlignRight);
    panel->addStretch(1);
    CloseB = button("CloseB", QStringLiteral("Inchide"));

    UtilitareM = new QMenu(this);
    UtilitareM->setObjectName(QStringLiteral("UtilitareM"));
    ModelB = UtilitareM->addAction(QStringLiteral("Preia datele din excel"));
    ModelB->setObjectName(QStringLiteral("ModelB"));
    CopiazaB = UtilitareM->addAction(QStringLiteral("Copiaza in anul urmator"));
    CopiazaB->setObjectName(QStringLiteral("CopiazaB"));
    StergeAnB = UtilitareM->addAction(QStringLiteral("Sterge datele din anul ales"));
    StergeAnB->setObjectName(QStringLiteral("StergeAnB"));

    auto* listArea = new QVBoxLayout;
    listArea->setContentsMargins(8, 4, 8, 0);
    listArea->setSpacing(4);
    middle->addLayout(listArea, 1);
    TotalL = boldLabel(QStringLiteral("  Sume in mii lei"), this);
    TotalL->setObjectName(QStringLiteral("TotalL"));
    listArea->addWidget(TotalL);

    SMDBGrid3 = new QTableView(this);
    SMDBGrid3->setObjectName(QStringLiteral("SMDBGrid3"));
    SMDBGrid3->setModel(model_);
    SMDBGrid3->setSelectionBehavior(QAbstractItemView::SelectRows);
    SMDBGrid3->setSelectionMode(QAbstractItemView::SingleSelection);
    SMDBGrid3->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SMDBGrid3->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    SMDBGrid3->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    SMDBGrid3->setWordWrap(false);
    SMDBGrid3->setAlternatingRowColors(true);
    // Tab leaves the list (arrows move the row); it never cycles the rows.
    SMDBGrid3->setTabKeyNavigation(false);
    QPalette pal = SMDBGrid3->palette();
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::AlternateBase, QColor(theme::kRegisterAlternate));
    SMDBGrid3->setPalette(pal);
    SMDBGrid3->verticalHeader()->hide();
    SMDBGrid3->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    SMDBGrid3->verticalHeader()->setDefaultSectionSize(18);
    QHeaderView* titles = SMDBGrid3->horizontalHeader();
    titles->setDefaultAlignment(Qt::Alignment(Qt::AlignCenter | Qt::TextWordWrap));
    titles->setFixedHeight(32);
    titles->setSectionsClickable(true);
    titles->setSectionResizeMode(QHeaderView::Interactive);
    titles->setHighlightSections(false);
    const auto& specs = RegisterListModel::columnSpecs();
    for (int c = 0; c < specs.size(); ++c)
        SMDBGrid3->setColumnWidth(c, specs[c].width);
    // The name takes whatever room the window gives the list: wide windows
    // show more of it, and at the smallest size every column still fits.
    const int nameColumn = nameSection();
    titles->setSectionResizeMode(nameColumn, QHeaderView::Stretch);
    titles->setMinimumSectionSize(24);
    SMDBGrid3->setItemDelegateForColumn(nameColumn, new CutTextTip(SMDBGrid3));
    // The sort column shows its arrow; sorting is always ascending.
    titles->setSortIndicatorShown(true);
    titles->setSortIndicator(-1, Qt::AscendingOrder);
    listArea->addWidget(SMDBGrid3, 1);

    InfoL = new QLabel(QStringLiteral("Exportul include toate pozitiile anului selectat."), this);
    InfoL->setObjectName(QStringLiteral("InfoL"));
    InfoL->setFixedHeight(28);
    listArea->addWidget(InfoL);

    connect(AddConB, &QPushButton::clicked, this, &RegisterWindow::addConClicked);
    connect(EditConB, &QPushButton::clicked, this, &RegisterWindow::editConClicked);
    connect(DelConB, &QPushButton::clicked, this, &RegisterWindow::delConClicked);
    connect(FisaB, &QPushButton::clicked, this, &RegisterWindow::fisaClicked);
    connect(PdfB, &QPushButton::clicked, this, &RegisterWindow::pdfClicked);
    connect(TiparesteB, &QPushButton::clicked, this, &RegisterWindow::printClicked);
    connect(UtilitareB, &QPushButton::clicked, this, &RegisterWindow::utilitareClicked);
    connect(CloseB, &QPushButton::clicked, this, &QDialog::reject);
    connect(ModelB, &QAction::triggered, this, &RegisterWindow::modelClicked);
    connect(CopiazaB, &QAction::triggered, this, &RegisterWindow::copiazaClicked);
    connect(StergeAnB, &QAction::triggered, this, &RegisterWindow::stergeAnClicked);
    connect(AnulE, &QSpinBox::textChanged, this, &RegisterWindow::filterChanged);
    connect(NumeP, &QLineEdit::textChanged, this, &RegisterWindow::filterChanged);
    connect(CapitolC, &QComboBox::currentIndexChanged, this, &RegisterWindow::filterChanged);
    connect(GrupaC, &QComboBox::currentIndexChanged, this, &RegisterWindow::filterChanged);
    connect(titles, &QHeaderView::sectionClicked, this, &RegisterWindow::titleClicked);
    connect(SMDBGrid3, &QTableView::doubleClicked, this, &RegisterWindow::editConClicked);
    connect(SMDBGrid3->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &RegisterWindow::rowChanged);
    connect(model_, &QAbstractItemModel::modelReset, this, &RegisterWindow::rowChanged);
    // The count and totals follow the list itself, also while it is closed
    // for a write (an error shown then stands over an empty list).
    connect(model_, &QAbstractItemModel::modelReset, this, &RegisterWindow::showCounts);
    // A click on a title flips the header's own arrow; the order stays ascending.
    connect(titles, &QHeaderView::sortIndicatorChanged, this, &RegisterWindow::showSortColumn);

    // Keyboard order: the year and the search, the filters, the list, then
    // the buttons top to bottom.
    QWidget* order[] = {AnulE,   NumeP, CapitolC, GrupaC,     SMDBGrid3,  AddConB, EditConB,
                        DelConB, FisaB, PdfB,     TiparesteB, UtilitareB, CloseB};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
    yearText_ = AnulE->findChild<QLineEdit*>();

    // The window sees every key first: F2 adds from any control.
    // (The editor is a window of its own and keeps its keys.)
    for (QWidget* child : findChildren<QWidget*>())
        if (child->window() == this)
            child->installEventFilter(this);
    // Enter, Delete and Ctrl+F, and the keys in the buttons' tooltips.
    new RegisterKeys(this);
    rowChanged();
}

RegisterWindow::~RegisterWindow() = default;

void RegisterWindow::setServices(RegisterServices services) {
    services_ = std::move(services);
}

int RegisterWindow::ShowRegister() {
    runAction(prompter_, texts::kTitleRead, [this] { ResetView(); });
    struct CloseAtEnd {
        RegisterListModel* model;
        ~CloseAtEnd() { model->close(); }
    } closeAtEnd{model_};
    return runModal(runner_, *this);
}

void RegisterWindow::ResetView() {
    suppress_ = true;
    int year = int(Settings(run_).ReadDataNumber(keys::CORVALIS, keys::ANUL).wholePart());
    if (year < kFirstYear || year > kLastYear)
        year = today().year();
    if (year < kFirstYear || year > kLastYear)
        year = 2026;
    AnulE->setValue(year);
    sortColumn_ = QStringLiteral("IDINV");
    NumeP->clear();
    CapitolC->setCurrentIndex(0);
    GrupaC->setCurrentIndex(0);
    suppress_ = false;
    RefreshList(0);
    NumeP->setFocus();
}

int RegisterWindow::CurrentYear() const {
    bool ok = false;
    const int year = AnulE->text().trimmed().toInt(&ok);
    if (!ok || year < kFirstYear || year > kLastYear)
        throw Error(texts::kYearOutOfRange);
    return year;
}

bool RegisterWindow::CheckYear() {
    bool ok = false;
    const int year = AnulE->text().trimmed().toInt(&ok);
    if (ok && year >= kFirstYear && year <= kLastYear)
        return true;
    prompter_.fieldNotice(AnulE, texts::kYearNotice);
    return false;
}

RegisterFilter RegisterWindow::currentFilter() const {
    RegisterFilter filter;
    filter.year = CurrentYear();
    filter.search = NumeP->text();
    if (CapitolC->currentIndex() > 0)
        filter.capitol = CapitolC->currentText();
    if (GrupaC->currentIndex() > 0)
        filter.grupa = GrupaC->currentText().left(1);
    filter.sortColumn = sortColumn_;
    return filter;
}

void RegisterWindow::RefreshList(int id) {
    model_->close();
    const RegisterFilter filter = currentFilter();
    shownYear_ = filter.year;
    model_->open(OpenRegisterList(run_.dataFolder, filter));
    for (const engine::Column& column : model_->result().columns())
        if (column.isNumeric() && column.name.startsWith(u'V', Qt::CaseInsensitive))
            model_->setDisplayFormat(column.name, QStringLiteral("#,##0.00"));

    int row = id > 0 ? model_->rowOfId(id) : -1;
    if (row < 0 && model_->rowCount() > 0)
        row = 0;
    if (row >= 0) {
        SMDBGrid3->setCurrentIndex(model_->index(row, 0));
        SMDBGrid3->scrollTo(model_->index(row, 0));
    }

    const int year = filter.year;
    showCounts();
    showSortColumn();
    setWindowTitle(kProductWord + u' ' + kProgramVersionText);
    model_->setTitle(6, QStringLiteral("Buget I ") + QString::number(year));
    model_->setTitle(7, QStringLiteral("Buget II ") + QString::number(year));
    rowChanged();
    Settings(run_).WriteDataNumber(keys::CORVALIS, keys::ANUL, Amount::fromInt(year));
}

void RegisterWindow::showCounts() {
    NrCon->setText(RegisterCountText(model_->rowCount()));
    if (shownYear_ > 0)
        TotalL->setText(RegisterTotalsText(shownYear_, model_->totalI(), model_->totalII()));
}

void RegisterWindow::showSortColumn() {
    int section = -1; // IDINV is not a column of the grid
    const auto& specs = RegisterListModel::columnSpecs();
    for (int c = 0; c < specs.size(); ++c)
        if (specs[c].field == sortColumn_)
            section = c;
    QHeaderView* titles = SMDBGrid3->horizontalHeader();
    if (titles->sortIndicatorSection() == section &&
        titles->sortIndicatorOrder() == Qt::AscendingOrder)
        return;
    const QSignalBlocker quiet(titles);
    titles->setSortIndicator(section, Qt::AscendingOrder);
}

void RegisterWindow::safeRefresh(int id) {
    // The list is brought back after a failed action; should that fail too the
    // reason is shown once and the window stays usable with an empty list.
    runAction(prompter_, texts::kTitleRead, [&] { RefreshList(id); });
}

int RegisterWindow::currentId() const {
    const QModelIndex current = SMDBGrid3->currentIndex();
    return model_->isOpen() && current.isValid() ? model_->idAt(current.row()) : 0;
}

void RegisterWindow::rowChanged() {
    const bool any = model_->isOpen() && model_->rowCount() > 0;
    EditConB->setEnabled(any);
    DelConB->setEnabled(any);
    const QModelIndex current = SMDBGrid3->currentIndex();
    if (any && current.isValid())
        InfoL->setText(ClassificationLabel(model_->grupAt(current.row())));
    else
        InfoL->setText(texts::kExportNote);
}

bool RegisterWindow::FetchSelected(TInvestitie& record) {
    const int id = currentId();
    if (id <= 0 || model_->rowCount() == 0)
        return false;
    // A fresh copy from the table, never the grid's row: another workstation
    // may have changed or deleted the position since the list was read.
    std::optional<TInvestitie> stored = store::LoadPosition(run_.dataFolder, id);
    if (!stored)
        return false;
    record = *stored;
    return true;
}

void RegisterWindow::LogChange(const QString& action) {
    try {
        history::AppendLogEntry(run_, action);
    } catch (...) {
        // The change itself stands; only its trace is missing.
        prompter_.Mesaj(texts::kTitleHistory, texts::kHistoryFailed, BtnOK, KindWarning);
    }
}

void RegisterWindow::filterChanged() {
    if (suppress_ || !isVisible())
        return;
    bool ok = false;
    const int year = AnulE->text().trimmed().toInt(&ok);
    if (!ok || year < kFirstYear || year > kLastYear)
        return;
    runAction(prompter_, texts::kTitleRead, [this] { RefreshList(0); });
}

void RegisterWindow::titleClicked(int section) {
    if (!model_->isOpen() || section < 0 || section >= RegisterListModel::columnSpecs().size())
        return;
    const int id = currentId();
    sortColumn_ = RegisterListModel::columnSpecs()[section].field;
    runAction(prompter_, texts::kTitleSort, [&] { RefreshList(id); });
}

void RegisterWindow::addConClicked() {
    if (!CheckYear())
        return;
    TInvestitie position;
    position.ANUL = CurrentYear();
    position.GRUP = 1;
    position.TIP = QStringLiteral("P");
    if (CapitolC->currentIndex() > 0) {
        const QString chapter = CapitolC->currentText();
        for (int g = 1; g <= kClassificationCount; ++g)
            if (QString::fromUtf16(classification(g).CAPITOL) == chapter) {
                position.GRUP = g;
                break;
            }
    }
    if (!editor_->EditPosition(position))
        return;
    const bool ok = runAction(prompter_, texts::kTitleSave,
                              [&] { storePosition(position, QStringLiteral("Adaugare")); });
    if (!ok)
        safeRefresh(0);
}

void RegisterWindow::storePosition(TInvestitie& position, const QString& action) {
    model_->close();
    store::SavePosition(run_.dataFolder, position);
    LogChange(action + QStringLiteral(" investitie ID ") + QString::number(position.IDINV) +
              QStringLiteral(" / ") + QString::number(position.ANUL));
    RefreshList(position.IDINV);
}

void RegisterWindow::editConClicked() {
    if (!CheckYear())
        return;
    const bool ok = runAction(prompter_, texts::kTitleModify, [&] {
        TInvestitie position;
        if (!FetchSelected(position) || !editor_->EditPosition(position))
            return;
        storePosition(position, QStringLiteral("Modificare"));
    });
    if (!ok)
        safeRefresh(0);
}

void RegisterWindow::delConClicked() {
    if (!CheckYear())
        return;
    const bool ok = runAction(prompter_, texts::kTitleDelete, [&] {
        TInvestitie position;
        if (!FetchSelected(position))
            return;
        const QString question =
            QStringLiteral("Stergeti pozitia selectata?\r") + position.NUME.left(160);
        if (prompter_.Mesaj(texts::kTitleDelete, question, BtnDa | BtnNu, KindConfirmation) !=
            ResultDa)
            return;
        model_->close();
        store::DeletePosition(run_.dataFolder, position.IDINV);
        LogChange(QStringLiteral("Stergere investitie ID ") + QString::number(position.IDINV) +
                  QStringLiteral(" / ") + QString::number(position.ANUL));
        RefreshList(0);
    });
    if (!ok)
        safeRefresh(0);
}

void RegisterWindow::utilitareClicked() {
    UtilitareM->popup(UtilitareB->mapToGlobal(UtilitareB->rect().bottomLeft()));
}

void RegisterWindow::modelClicked() {
    if (!CheckYear())
        return;
    const int year = CurrentYear();
    const QString file = prompter_.openFileName(
        this, QStringLiteral("Selectati fisierul Excel cu datele anului curent"), run_.dataFolder,
        kExcelFilter);
    if (file.isEmpty())
        return;
    const QString question = QStringLiteral("Preluati datele din fisierul selectat pentru anul ") +
                             QString::number(year) +
                             QStringLiteral("?\rPreluarea este permisa numai daca anul selectat "
                                            "nu are deja date.");
    if (prompter_.Mesaj(texts::kTitleImport, question, BtnDa | BtnNu, KindConfirmation) != ResultDa)
        return;
    BusyState busy(this);
    const bool ok = runAction(prompter_, texts::kTitleImport, [&] {
        model_->close();
        const int count = services_.importForm14
                              ? services_.importForm14(run_.dataFolder, file, year, progress_)
                              : form14::ImportForm14(run_.dataFolder, file, year, progress_);
        LogChange(QStringLiteral("Preluare ") + QString::number(count) +
                  QStringLiteral(" pozitii din Excel / ") + QString::number(year));
        suppress_ = true;
        NumeP->clear();
        CapitolC->setCurrentIndex(0);
        GrupaC->setCurrentIndex(0);
        suppress_ = false;
        RefreshList(0);
        prompter_.Mesaj(texts::kTitleImport,
                        QString::number(count) +
                            QStringLiteral(" pozitii au fost preluate pentru anul ") +
                            QString::number(year) + u'.',
                        BtnOK, KindInformation);
    });
    suppress_ = false;
    if (!ok)
        safeRefresh(0);
}

void RegisterWindow::copiazaClicked() {
    if (!CheckYear())
        return;
    const int year = CurrentYear();
    if (year >= kLastYear) {
        prompter_.fieldNotice(AnulE, texts::kNextYearLimit);
        return;
    }
    const QString question =
        QStringLiteral("Copiati toate pozitiile din ") + QString::number(year) +
        QStringLiteral(" in ") + QString::number(year + 1) +
        QStringLiteral("?\rSumele se copiaza fara decalare intre coloane. Verificati bugetele dupa "
                       "copiere.\rAnul destinatie trebuie sa fie gol.");
    if (prompter_.Mesaj(texts::kTitleCopy, question, BtnDa | BtnNu, KindConfirmation) != ResultDa)
        return;
    const bool ok = runAction(prompter_, texts::kTitleCopy, [&] {
        model_->close();
        store::CopyYear(run_.dataFolder, year, year + 1);
        LogChange(QStringLiteral("Copiere investitii ") + QString::number(year) +
                  QStringLiteral(" in ") + QString::number(year + 1));
        suppress_ = true;
        AnulE->setValue(year + 1);
        suppress_ = false;
        RefreshList(0);
    });
    suppress_ = false;
    if (!ok)
        safeRefresh(0);
}

void RegisterWindow::stergeAnClicked() {
    if (!CheckYear())
        return;
    const int year = CurrentYear();
    const bool ok = runAction(prompter_, texts::kTitleDeleteYear, [&] {
        const int count = store::CountYear(run_.dataFolder, year);
        if (count == 0) {
            prompter_.Mesaj(texts::kTitleDeleteYear,
                            QStringLiteral("Nu exista pozitii pentru anul ") +
                                QString::number(year) + u'.',
                            BtnOK, KindInformation);
            return;
        }
        const QString question =
            QStringLiteral("Stergeti toate cele ") + QString::number(count) +
            QStringLiteral(" pozitii din anul ") + QString::number(year) +
            QStringLiteral("?\rSe sterg toate pozitiile anului ales, indiferent de filtrele din "
                           "lista.\rDatele celorlalti ani raman pastrate.");
        if (prompter_.Mesaj(QStringLiteral("Stergere date din anul ") + QString::number(year),
                            question, BtnDa | BtnNu, KindWarning) != ResultDa)
            return;
        model_->close();
        const int deleted = store::DeleteYear(run_.dataFolder, year);
        if (deleted > 0)
            LogChange(QStringLiteral("Stergere ") + QString::number(deleted) +
                      QStringLiteral(" pozitii de investitii din anul ") + QString::number(year));
        RefreshList(0);
        prompter_.Mesaj(texts::kTitleDeleteYear,
                        QString::number(deleted) +
                            QStringLiteral(" pozitii au fost sterse din anul ") +
                            QString::number(year) + u'.',
                        BtnOK, KindInformation);
    });
    if (!ok && !model_->isOpen())
        safeRefresh(0);
}

UnitData RegisterWindow::readUnitData() const {
    if (services_.unitData)
        return services_.unitData();
    const form14::UnitData stored = form14::ReadUnitData(run_.dataFolder);
    return UnitData{stored.unitName, stored.county, stored.mayor, stored.chiefAccountant,
                    stored.expensesDate};
}

void RegisterWindow::openAdministration() {
    if (services_.openAdministration)
        services_.openAdministration();
}

bool RegisterWindow::reportUnitData(UnitData& unit) {
    unit = readUnitData();
    if (unit.unitName.trimmed().isEmpty()) {
        openAdministration();
        unit = readUnitData();
        if (unit.unitName.trimmed().isEmpty())
            return false;
    }
    if (unit.county.trimmed().isEmpty()) {
        openAdministration();
        unit = readUnitData();
        if (unit.county.trimmed().isEmpty())
            return false;
    }
    if (unit.mayor.trimmed().isEmpty() || unit.chiefAccountant.trimmed().isEmpty()) {
        prompter_.Mesaj(texts::kTitleAdminData, texts::kFillSignatories, BtnOK, KindInformation);
        openAdministration();
        unit = readUnitData();
        if (unit.mayor.trimmed().isEmpty() || unit.chiefAccountant.trimmed().isEmpty())
            return false;
    }
    return true;
}

namespace {
form14::UnitData form14Unit(const UnitData& unit) {
    return form14::UnitData{unit.county, unit.unitName, unit.mayor, unit.chiefAccountant,
                            unit.expensesDate};
}
} // namespace

void RegisterWindow::saveReport(const QString& suffix, const QString& filter,
                                const QString& logText, const ReportWriter& write) {
    if (!CheckYear())
        return;
    const int year = CurrentYear();
    UnitData unit;
    if (!reportUnitData(unit))
        return;
    QString file = prompter_.saveFileName(this, QStringLiteral("Salveaza programul de investitii"),
                                          run_.dataFolder + QStringLiteral("/Corvalis_") +
                                              QString::number(year) + u'.' + suffix,
                                          filter);
    if (file.isEmpty())
        return;
    if (QFileInfo(file).suffix().isEmpty())
        file += u'.' + suffix;
    QStringList warnings;
    {
        BusyState busy(this);
        try {
            warnings = write(file, unit, year);
        } catch (const Error& e) {
            showError(prompter_, texts::kTitleExport, texts::kExportFailed + u'\r' + e.message());
            return;
        } catch (const std::exception& e) {
            showError(prompter_, texts::kTitleExport,
                      texts::kExportFailed + u'\r' + QString::fromUtf8(e.what()));
            return;
        }
    }
    LogChange(logText + QString::number(year));
    // The report is saved; what its read-back found is said after it.
    for (const QString& warning : warnings)
        prompter_.Mesaj(texts::kTitleExport, StripDiacritics(warning), BtnOK, KindWarning);
    if (!prompter_.openWithDesktop(file))
        prompter_.Mesaj(texts::kTitleExport, texts::kExportOpenFailed, BtnOK, KindInformation);
}

void RegisterWindow::fisaClicked() {
    saveReport(QStringLiteral("xlsx"), kExcelFilter, QStringLiteral("Export Excel investitii / "),
               [&](const QString& file, const UnitData& u, int y) {
                   if (services_.exportForm14)
                       return services_.exportForm14(run_.dataFolder, file, u, y, progress_);
                   return form14::ExportForm14(run_.dataFolder, file, y, form14Unit(u), progress_);
               });
}

void RegisterWindow::pdfClicked() {
    saveReport(QStringLiteral("pdf"), QStringLiteral("Fisier PDF (*.pdf)"),
               QStringLiteral("Export PDF investitii / "),
               [&](const QString& file, const UnitData& u, int y) {
                   if (services_.exportForm14Pdf)
                       services_.exportForm14Pdf(run_.dataFolder, file, u, y, progress_);
                   else
                       form14::ExportForm14Pdf(run_.dataFolder, file, y, form14Unit(u), progress_);
                   return QStringList();
               });
}

void RegisterWindow::printClicked() {
    if (!CheckYear())
        return;
    const int year = CurrentYear();
    UnitData unit;
    if (!reportUnitData(unit))
        return;
    // The report is filled and paginated once; the preview paints it again on
    // every request, and the printer it hands over is the one the clerk chose.
    std::optional<form14::Report> report;
    {
        BusyState busy(this);
        if (!runAction(prompter_, texts::kTitlePrint, [&] {
                report = form14::PrepareForm14Printout(run_.dataFolder, year, form14Unit(unit),
                                                       progress_);
            }))
            return;
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QStringLiteral("Formularul 14 - ") + QString::number(year));
    QPrintPreviewDialog preview(&printer, this);
    preview.setObjectName(QStringLiteral("PrintPreview"));
    preview.setWindowTitle(texts::kTitlePrint);
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [&](QPrinter* target) {
        runAction(prompter_, texts::kTitlePrint, [&] { form14::PaintForm14(*report, *target); });
    });
    runModal(runner_, preview);
}

bool RegisterWindow::eventFilter(QObject* watched, QEvent* event) {
    // A click into the year selects it, so the year typed next replaces it
    // (typed after the old one it would be refused as out of range, key by
    // key). Done on the click's release, at once: no key can come between.
    if (watched == AnulE && event->type() == QEvent::FocusIn &&
        static_cast<QFocusEvent*>(event)->reason() == Qt::MouseFocusReason)
        selectYearOnRelease_ = true;
    if (watched == yearText_ && event->type() == QEvent::MouseButtonRelease &&
        selectYearOnRelease_) {
        selectYearOnRelease_ = false;
        if (!yearText_->hasSelectedText())
            AnulE->selectAll();
    }
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F2 &&
        isVisible() && isEnabled()) {
        addConClicked();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void RegisterWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F2) {
        addConClicked();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace corvalis
