// The register window's controls and their layout: the header band with the
// count, the left panel (year, search, filters, buttons, utilities menu) and
// the list with its totals line. Object names and texts are the ones the
// window has always had; RegisterWindow.cpp holds what the controls do.
#include "register/ui/RegisterList.h"
#include "register/ui/RegisterWindow.h"

#include "core/Theme.h"
#include "register/model/PositionRules.h"

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>

namespace corvalis {
namespace {

// Items of CapitolC, added in this order, so combo index i shows kChapters[i]. Index 0 holds a
// general text, and indices 1 to 8 hold chapter codes.
const QStringList kChapters = {QStringLiteral("Toate capitolele"),
                               QStringLiteral("51.02"),
                               QStringLiteral("65.02"),
                               QStringLiteral("66.02"),
                               QStringLiteral("67.02"),
                               QStringLiteral("68.02"),
                               QStringLiteral("70.02"),
                               QStringLiteral("74.02"),
                               QStringLiteral("84.02")};
// Items of GrupaC, added in this order just like kChapters. Index 0 holds a general text, and
// indices 1 to 3 each begin with the letter A, B or C.
const QStringList kGroups = {QStringLiteral("Toate grupele"), QStringLiteral("A - In continuare"),
                             QStringLiteral("B - Noi"), QStringLiteral("C - Alte cheltuieli")};

// QColor reads the 0xRRGGBB value and name() gives back "#rrggbb", which is the form the style
// sheet placeholders take. For example, 0x000080 gives "#000080".
QString cssColor(uint32_t rgb) {
    return QColor(rgb).name();
}

// The label gets `parent`, so Qt deletes it along with that widget. Only bold is switched on, in a
// copy of the font the label has when it is created.
QLabel* boldLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    return label;
}

} // namespace

// Creates every control of the window and sets its size, flags, style sheet and font. NrCon,
// TotalL, SMDBGrid3 and InfoL are created here, and the panel controls in buildPanel. The table
// view receives whatever model_ points to at this moment, so model_ has to be set before this
// runs.
void RegisterWindow::buildLayout() {
    setObjectName(QStringLiteral("TEvidenta"));
    setWindowTitle(QStringLiteral("Programul de investitii publice"));
    // Qt::CustomizeWindowHint drops the default title-bar buttons, so only the listed hints
    // appear: close and maximize, with no minimize button.
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    // The window opens at 1086x680 and can be shrunk to no less than 980x660.
    resize(1086, 680);
    setMinimumSize(980, 660);
    // The six colours below fill the placeholders %1 to %6 in order. The rules keyed to TEvidenta,
    // HeaderBand, LeftPanel and SMDBGrid3 match only because those object names are set on the
    // widgets. Renaming any of those widgets drops its styling.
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
    // kWindowFont is read as Latin-1. A font set on the dialog is inherited by every child that
    // sets none of its own.
    setFont(QFont(QString::fromLatin1(theme::kWindowFont), theme::kWindowFontPoints));

    // Zero margins and spacing let the header band and the left panel reach the window's edges
    // with no gaps.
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
    // This text stays until the window replaces it. The stretch added before NrCon pushes it to
    // the right end of the band.
    NrCon = new QLabel(QStringLiteral("0 pozitii afisate"), header);
    NrCon->setObjectName(QStringLiteral("NrCon"));
    NrCon->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    headerRow->addWidget(NrCon);
    root->addWidget(header);

    // Stretch factor 1 gives this row all the height left below the fixed 28-pixel header.
    auto* middle = new QHBoxLayout;
    middle->setSpacing(0);
    root->addLayout(middle, 1);
    // The panel is added before listArea, so it sits on the left. Its fixed width of 242 leaves
    // the rest of the width to listArea, which also has stretch 1.
    buildPanel(*middle);
    auto* listArea = new QVBoxLayout;
    listArea->setContentsMargins(8, 4, 8, 0);
    listArea->setSpacing(4);
    middle->addLayout(listArea, 1);
    // The leading spaces are part of the label's text.
    TotalL = boldLabel(QStringLiteral("  Sume in mii lei"), this);
    TotalL->setObjectName(QStringLiteral("TotalL"));
    listArea->addWidget(TotalL);
    SMDBGrid3 = new QTableView(this);
    SMDBGrid3->setObjectName(QStringLiteral("SMDBGrid3"));
    // The model is attached before SetUpRegisterGrid configures the view.
    SMDBGrid3->setModel(model_);
    SetUpRegisterGrid(*SMDBGrid3);
    // Stretch 1 gives the grid the spare height of the list area. TotalL keeps its natural height
    // and InfoL its fixed 28 pixels.
    listArea->addWidget(SMDBGrid3, 1);
    InfoL = new QLabel(QStringLiteral("Exportul include toate pozitiile anului selectat."), this);
    InfoL->setObjectName(QStringLiteral("InfoL"));
    InfoL->setFixedHeight(28);
    listArea->addWidget(InfoL);
}

// Builds the left panel from top to bottom and adds it to `middle`. Every control is parented to
// the panel frame, except the menu, which belongs to the window.
void RegisterWindow::buildPanel(QHBoxLayout& middle) {
    auto* left = new QFrame(this);
    left->setObjectName(QStringLiteral("LeftPanel"));
    left->setFixedWidth(242);
    auto* panel = new QVBoxLayout(left);
    panel->setContentsMargins(10, 10, 10, 10);
    panel->setSpacing(4);
    middle.addWidget(left);

    panel->addWidget(new QLabel(QStringLiteral("Anul bugetar"), left));
    AnulE = new QSpinBox(left);
    AnulE->setObjectName(QStringLiteral("AnulE"));
    // The spin box holds values only within rules::kFirstYear to rules::kLastYear. QSpinBox keeps
    // the value inside this range.
    AnulE->setRange(rules::kFirstYear, rules::kLastYear);
    // boldFont is reused below for FisaB, so the spin box and that button share the same bold
    // font.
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

    // The lambda captures left and panel by reference, and it is only called inside this function.
    // Each button has autoDefault off, so no button becomes the dialog's default that Enter would
    // press.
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
    // UtilitareB is built by hand rather than through `button`. It differs in three ways: a fixed
    // width of 111, right alignment, and no minimum height.
    UtilitareB = new QPushButton(QStringLiteral("Utilitare"), left);
    UtilitareB->setObjectName(QStringLiteral("UtilitareB"));
    UtilitareB->setAutoDefault(false);
    UtilitareB->setFixedWidth(111);
    panel->addWidget(UtilitareB, 0, Qt::AlignRight);
    // The stretch keeps CloseB at the bottom of the panel, whatever height the window has.
    panel->addStretch(1);
    CloseB = button("CloseB", QStringLiteral("Inchide"));

    // The menu is not attached to UtilitareB here. Its three QActions get object names, just as
    // the widgets do.
    UtilitareM = new QMenu(this);
    UtilitareM->setObjectName(QStringLiteral("UtilitareM"));
    ModelB = UtilitareM->addAction(QStringLiteral("Preia datele din excel"));
    ModelB->setObjectName(QStringLiteral("ModelB"));
    CopiazaB = UtilitareM->addAction(QStringLiteral("Copiaza in anul urmator"));
    CopiazaB->setObjectName(QStringLiteral("CopiazaB"));
    StergeAnB = UtilitareM->addAction(QStringLiteral("Sterge datele din anul ales"));
    StergeAnB->setObjectName(QStringLiteral("StergeAnB"));
}

} // namespace corvalis
