/*
 * Builds the main strip, a navy window with four large buttons, today's date on the right and a
 * two-panel status bar, and handles what each button does. The register and utilities buttons stay
 * hidden until GrantAccess, which the administration button calls once CheckAdminAccess succeeds.
 * The utilities menu sends its entries to hooks_, the history viewer or the manual. RunMainWindow
 * runs beforeShow, a modal exec and afterClose in that order: beforeShow stretches the window
 * across the primary screen, logs the start and loads the admin data, and afterClose logs the end
 * and runs the exit backup when allowClose asked for it. Every close path goes through closeEvent
 * and allowClose.
 */
#include "app/ui/MainWindow.h"

#include "app/startup/Administration.h"
#include "app/startup/Startup.h"
#include "app/ui/AdminWindow.h"
#include "app/ui/HistoryWindow.h"
#include "app/ui/ProgressWindow.h"
#include "core/ErrorReport.h"
#include "core/Helpers.h"
#include "core/Prompter.h"
#include "core/Settings.h"
#include "core/Theme.h"
#include "resources/artwork/Artwork.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace corvalis {

namespace {

QToolButton* bigButton(const QString& name, const QString& caption, const QString& hint,
                       const QString& picture, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(caption);
    b->setToolTip(hint);
    b->setIcon(QIcon(QPixmap::fromImage(artwork::buttonPicture(picture))));
    b->setIconSize(QSize(40, 40));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setFixedSize(80, 76);
    b->setCursor(Qt::PointingHandCursor);
    b->setAutoRaise(false);
    // Reachable with Tab (not by a click, which would leave a focus frame).
    b->setFocusPolicy(Qt::TabFocus);
    return b;
}

} // namespace

MainWindow::MainWindow(RunContext& run, Services& services, Prompter& prompter,
                       ProgressWindow& progress, AdminWindow& admin, HistoryWindow& history,
                       QWidget* parent)
    : QDialog(parent), run_(run), services_(services), prompter_(prompter), progress_(progress),
      admin_(admin), history_(history) {
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(MainCaption());
    // No maximize button: beforeShow sets the width and the constructor fixes the height.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(theme::kNavy));
    setPalette(pal);
    // Turns a theme RGB value into the "#rrggbb" name the style sheet needs.
    auto css = [](uint32_t rgb) { return QColor(rgb).name(); };
    // The arg call fills %1 to %9 by number, not by where they appear, so the focus border's %9
    // gets kButtonFocus although it comes before %7 in the text.
    setStyleSheet(
        QStringLiteral("QToolButton { background: %1; color: %2; border: 1px solid %3;"
                       " border-radius: 3px; font-weight: bold; font-size: 10px; padding: 1px; }"
                       "QToolButton:hover { background: %4; color: %5; }"
                       "QToolButton:pressed { background: %6; }"
                       // The focus frame takes the padding's room, so the label keeps its width.
                       "QToolButton:focus { border: 2px solid %9; padding: 0px; }"
                       "QStatusBar { background: %7; color: %8; font-size: 11px; }"
                       "QStatusBar QLabel { color: %8; font-size: 11px; }")
            .arg(css(theme::kButtonFace), css(theme::kNavy), css(theme::kButtonBorder),
                 css(theme::kButtonHover), css(theme::kButtonHoverText), css(theme::kButtonPressed),
                 css(theme::kStatusBar), css(theme::kMessageText), css(theme::kButtonFocus)));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* strip = new QWidget(this);
    // The 80-pixel strip holds buttons 76 high with a 2-pixel margin above and below.
    strip->setFixedHeight(80);
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(2, 2, 12, 2);
    row->setSpacing(2);
    MBut1 = bigButton(QStringLiteral("MBut1"), QStringLiteral("Investitii"),
                      QStringLiteral("Evidenta ajutoare."), QStringLiteral("investitii"), strip);
    MBut3 = bigButton(QStringLiteral("MBut3"), QStringLiteral("Utilitare"),
                      QStringLiteral("Operatii cu datele. Sugestii. Explicatii. Legislatie."),
                      QStringLiteral("utilitare"), strip);
    MButAdm =
        bigButton(QStringLiteral("MButAdm"), QStringLiteral("Administrare"),
                  QStringLiteral("Administrare program."), QStringLiteral("administrare"), strip);
    ModelF = bigButton(QStringLiteral("ModelF"), QStringLiteral("Iesire"),
                       QStringLiteral("Inchide programul."), QStringLiteral("iesire"), strip);
    for (QToolButton* b : {MBut1, MBut3, MButAdm, ModelF})
        row->addWidget(b);
    row->addStretch(1);
    DataAzi = new QLabel(strip);
    DataAzi->setObjectName(QStringLiteral("DataAzi"));
    DataAzi->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont df(QString::fromLatin1(theme::kCaptionFont));
    df.setPixelSize(31);
    df.setBold(true);
    DataAzi->setFont(df);
    DataAzi->setStyleSheet(QStringLiteral("color: %1;").arg(QColor(theme::kDateText).name()));
    row->addWidget(DataAzi);
    layout->addWidget(strip);
    // Hidden until GrantAccess shows them.
    MBut1->hide();
    MBut3->hide();

    UtilitareMenu = new QMenu(this);
    UtilitareMenu->setObjectName(QStringLiteral("UtilitareMenu"));
    UtilitareMenu->addAction(QStringLiteral("Salvare / Incarcare baza de date"), this,
                             &MainWindow::backupClick);
    UtilitareMenu->addAction(QStringLiteral("Manual de utilizare"), this, &MainWindow::manualClick);
    UtilitareMenu->addAction(QStringLiteral("Condica de sugestii"), this,
                             &MainWindow::suggestionsClick);
    UtilitareMenu->addAction(QStringLiteral("Istoricul modificarii datelor"), this,
                             &MainWindow::historyClick);

    connect(MBut1, &QToolButton::clicked, this, &MainWindow::mBut1Click);
    // The menu opens just under the button's bottom-left corner.
    connect(MBut3, &QToolButton::clicked, this,
            [this] { UtilitareMenu->popup(MBut3->mapToGlobal(QPoint(0, MBut3->height()))); });
    // The menu took the mouse, so the button never heard it leave: once the
    // menu closes the button is lit only when the mouse is really over it.
    connect(UtilitareMenu, &QMenu::aboutToHide, this, [this] {
        const bool over = MBut3->rect().contains(MBut3->mapFromGlobal(QCursor::pos()));
        MBut3->setAttribute(Qt::WA_UnderMouse, over);
        MBut3->setDown(false);
        // Unpolish and polish make the style sheet read the :hover state again from the corrected
        // WA_UnderMouse.
        MBut3->style()->unpolish(MBut3);
        MBut3->style()->polish(MBut3);
        MBut3->update();
    });
    connect(MButAdm, &QToolButton::clicked, this, &MainWindow::mButAdmClick);
    // Iesire closes through closeEvent, so it asks the same questions as the close box.
    connect(ModelF, &QToolButton::clicked, this, &QWidget::close);
    // An end asked for by the administration window goes through requestEnd and closes without
    // questions.
    connect(&admin_, &AdminWindow::endRequested, this, &MainWindow::requestEnd);

    auto* status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("StatusBar1"));
    status->setSizeGripEnabled(false);
    auto* first = new QLabel(QStringLiteral("ESC - Iesire din program"), status);
    first->setObjectName(QStringLiteral("StatusPanel0"));
    first->setMinimumWidth(130); // 130 wide, or what the text needs with the desktop font
    statusMode_ = new QLabel(status);
    statusMode_->setObjectName(QStringLiteral("StatusPanel1"));
    // Each panel framed on its own, with room inside, so the two texts never run together.
    for (QLabel* panel : {first, statusMode_}) {
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panel->setContentsMargins(4, 0, 4, 0);
    }
    status->addWidget(first);
    status->addWidget(statusMode_, 1);
    layout->addWidget(status);
    // The height is fixed; only the width changes, in beforeShow.
    setFixedHeight(94 + 20);
}

void MainWindow::setStatusText(const QString& text) {
    statusMode_->setText(text);
}

void MainWindow::beforeShow() {
    QApplication::processEvents();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Spans the full free width of the primary screen from its top-left corner.
        setFixedWidth(area.width());
        move(area.topLeft());
    }
    DataAzi->setText(ShortDateText(services_.clock().date()));
    // A history that cannot be written is reported, and the program still opens.
    runAction(prompter_, QStringLiteral("Istoric modificari"),
              [&] { services_.appendLog(run_, QStringLiteral("Pornire program")); });
    QApplication::processEvents();
    // Loaded after the start is logged; its caleSalvari is what allowClose and afterClose read.
    admin_.LoadAdminData();
}

void MainWindow::afterClose() {
    // The end is logged on every close, whether or not a backup follows.
    runAction(prompter_, QStringLiteral("Istoric modificari"),
              [&] { services_.appendLog(run_, QStringLiteral("Inchidere Program.")); });
    if (!exitBackup_)
        return;
    // Cleared before the backup runs, so a second afterClose does not repeat it.
    exitBackup_ = false;
    progress_.ShowProgress();
    // The backup goes to the trimmed caleSalvari, with the progress window shown around it.
    services_.exitBackup(run_, admin_.data().caleSalvari.trimmed(), prompter_, progress_);
    progress_.HideProgress();
}

void MainWindow::RunMainWindow() {
    beforeShow();
    exec();
    afterClose();
}

void MainWindow::GrantAccess() {
    run_.adminAccess = true;
    // The second picture marks that access is open; repaint draws it at once rather than at the
    // next paint.
    MButAdm->setIcon(
        QIcon(QPixmap::fromImage(artwork::buttonPicture(QStringLiteral("administrare2")))));
    MButAdm->repaint();
    MBut1->show();
    MBut3->show();
}

void MainWindow::mButAdmClick() {
    // Once access is granted, a click opens the administration with no further check.
    if (run_.adminAccess) {
        admin_.OpenAdministration();
        return;
    }
    bool grant = false;
    // If the check throws, grant stays false and access stays closed.
    runAction(prompter_, QStringLiteral("Administrare"),
              [&] { grant = CheckAdminAccess(Settings(run_), prompter_, this); });
    if (grant)
        GrantAccess();
}

void MainWindow::mBut1Click() {
    // The unit name is checked before the register opens.
    admin_.CheckUnitName();
    hooks_.openRegister(this);
}

void MainWindow::backupClick() {
    // A true result means the database was replaced.
    if (hooks_.openBackup(this)) {
        // The database was replaced: the program ends without questions.
        MBut1->hide();
        requestEnd();
    }
}

void MainWindow::suggestionsClick() {
    hooks_.openSuggestions(this);
}

void MainWindow::historyClick() {
    // The loader runs inside ShowLog, so a failed load shows no viewer.
    history_.ShowLog([this] { return services_.loadLog(run_); });
}

void MainWindow::manualClick() {
    const QString title = QStringLiteral("Manual de utilizare");
    // Extracted anew into the work folder on each click; a copy held open elsewhere makes the
    // extraction throw, hence the message asking to close it.
    const QString path = PathIn(run_.workFolder, QStringLiteral("Manual.pdf"));
    try {
        ExtractResource(QStringLiteral("PDF"), QStringLiteral("MANUAL"), path);
    } catch (const Error&) {
        prompter_.Mesaj(title,
                        QStringLiteral("Nu am putut inlocui Manual.pdf. Verificati resursele si "
                                       "dreptul de scriere. Inchideti fisierul daca este deschis."),
                        BtnOK, KindError);
        return;
    }
    // False here means the file was extracted but no application opened it.
    if (!prompter_.openWithDesktop(path))
        prompter_.Mesaj(title,
                        QStringLiteral("Manual.pdf a fost extras, dar nu poate fi deschis. "
                                       "Verificati aplicatia pentru fisiere PDF."),
                        BtnOK, KindError);
}

void MainWindow::requestEnd() {
    // ending_ stays set, so allowClose accepts this close and any later one without questions.
    ending_ = true;
    close();
}

bool MainWindow::allowClose() {
    // Reset on every close attempt, so an answer from an earlier, refused close never triggers the
    // exit backup.
    exitBackup_ = false;
    // Before access is granted nothing was opened that could change data, and
    // a requested end (a restore, a new server path) asks nothing.
    if (ending_ || !run_.adminAccess)
        return true;
    // Where Nu would drop the archive's changes or skip the day's backup, Enter
    // answers Da; the plain closing question keeps Nu on Enter.
    auto ask = [&](const QString& title, const QString& text, int enterGives = 0) {
        return prompter_.Mesaj(title, text, BtnDa | BtnNu | enterGives, KindConfirmation);
    };
    // Da keeps the changes and asks for the exit backup, Nu closes without it, and any other
    // answer keeps the window open.
    if (run_.mode() == WorkingMode::Archive) {
        const int answer =
            ask(QStringLiteral("Salvare modificari"),
                QStringLiteral("Doriti sa pastrati modificarile facute?"), BtnDefaultDa);
        exitBackup_ = answer == ResultDa;
        return answer == ResultDa || answer == ResultNu;
    }
    const QString saves = admin_.data().caleSalvari.trimmed();
    // The backup question appears only in Local mode with a non-empty caleSalvari that names an
    // existing folder; otherwise the plain question is asked.
    if (run_.mode() == WorkingMode::Local && !saves.isEmpty() && QFileInfo(saves).isDir()) {
        const int answer =
            ask(QStringLiteral("Salvare Automata"),
                QStringLiteral("\nDoriti sa facem o copie la datele de azi?"), BtnDefaultDa);
        exitBackup_ = answer == ResultDa;
        return answer == ResultDa || answer == ResultNu;
    }
    // Only Da closes the program here.
    return ask(QStringLiteral("Inchidere program"),
               QStringLiteral("\nDoriti sa inchideti programul?")) == ResultDa;
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (allowClose())
        event->accept();
    else
        event->ignore();
}

// Escape goes through the same closing questions as the close box.
void MainWindow::reject() {
    // QDialog::reject would end exec without asking; close sends a closeEvent, which asks.
    close();
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    // Enter presses the strip's button that has the focus.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Only a tool button of this window is clicked; Enter anywhere else goes to QDialog's own
        // handling.
        if (auto* button = qobject_cast<QToolButton*>(QApplication::focusWidget());
            button && button->window() == this) {
            button->click();
            return;
        }
    }
    QDialog::keyPressEvent(event);
}

void MainWindow::wheelEvent(QWheelEvent* event) {
    // Wheel events are ignored, so the strip does nothing with the wheel.
    event->ignore();
}

} // namespace corvalis
