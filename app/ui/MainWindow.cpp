#include "app/ui/MainWindow.h"

#include "app/startup/Administration.h"
#include "app/startup/Startup.h"
#include "app/ui/AdminWindow.h"
#include "app/ui/LogView.h"
#include "app/ui/ProgressWindow.h"
#include "core/ErrorReport.h"
#include "core/Helpers.h"
#include "core/Prompter.h"
#include "core/Settings.h"
#include "resources/artwork/Artwork.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QStatusBar>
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
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

} // namespace

TForm3::TForm3(RunContext& run, Services& services, Prompter& prompter, TContor& progress,
               TForm4& admin, TLogView& logView, QWidget* parent)
    : QDialog(parent), run_(run), services_(services), prompter_(prompter), progress_(progress),
      admin_(admin), logView_(logView) {
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(MainCaption());
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0x10264D));
    setPalette(pal);
    setStyleSheet(QStringLiteral(
        "QToolButton { background: #DCE8F5; color: #10264D; border: 1px solid #8FA6C8;"
        " border-radius: 3px; font-weight: bold; font-size: 10px; padding: 1px; }"
        "QToolButton:hover { background: lime; color: yellow; }"
        "QToolButton:pressed { background: #E4F4ED; }"
        "QStatusBar { background: #DCE8F5; color: #172B4D; font-size: 11px; }"
        "QStatusBar QLabel { color: #172B4D; font-size: 11px; }"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* strip = new QWidget(this);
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
    QFont df(QStringLiteral("Arial"));
    df.setPixelSize(31);
    df.setBold(true);
    DataAzi->setFont(df);
    DataAzi->setStyleSheet(QStringLiteral("color: white;"));
    row->addWidget(DataAzi);
    layout->addWidget(strip);
    MBut1->hide();
    MBut3->hide();

    UtilitareMenu = new QMenu(this);
    UtilitareMenu->setObjectName(QStringLiteral("UtilitareMenu"));
    UtilitareMenu->addAction(QStringLiteral("Salvare / Incarcare baza de date"), this,
                             &TForm3::BackupClick);
    UtilitareMenu->addAction(QStringLiteral("Manual de utilizare"), this, &TForm3::ManualClick);
    UtilitareMenu->addAction(QStringLiteral("Condica de sugestii"), this,
                             &TForm3::SuggestionsClick);
    UtilitareMenu->addAction(QStringLiteral("Istoricul modificarii datelor"), this,
                             &TForm3::HistoryClick);

    connect(MBut1, &QToolButton::clicked, this, &TForm3::MBut1Click);
    connect(MBut3, &QToolButton::clicked, this,
            [this] { UtilitareMenu->popup(MBut3->mapToGlobal(QPoint(0, MBut3->height()))); });
    connect(MButAdm, &QToolButton::clicked, this, &TForm3::MButAdmClick);
    connect(ModelF, &QToolButton::clicked, this, &QWidget::close);
    connect(&admin_, &TForm4::endRequested, this, &TForm3::requestEnd);

    auto* status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("StatusBar1"));
    status->setSizeGripEnabled(false);
    auto* first = new QLabel(QStringLiteral("ESC - Iesire din program"), status);
    first->setObjectName(QStringLiteral("StatusPanel0"));
    first->setMinimumWidth(130); // 130 wide, or what the text needs with the desktop font
    statusMode_ = new QLabel(status);
    statusMode_->setObjectName(QStringLiteral("StatusPanel1"));
    status->addWidget(first);
    status->addWidget(statusMode_, 1);
    layout->addWidget(status);
    setFixedHeight(94 + 20);
}

void TForm3::setStatusText(const QString& text) {
    statusMode_->setText(text);
}

void TForm3::beforeShow() {
    QApplication::processEvents();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        setFixedWidth(area.width());
        move(area.topLeft());
    }
    DataAzi->setText(ShortDateText(services_.clock().date()));
    // A history that cannot be written is reported, and the program still opens.
    if (services_.appendLog)
        runAction(prompter_, QStringLiteral("Istoric modificari"),
                  [&] { services_.appendLog(run_, QStringLiteral("Pornire program")); });
    QApplication::processEvents();
    admin_.LoadAdminData();
}

void TForm3::afterClose() {
    if (services_.appendLog)
        runAction(prompter_, QStringLiteral("Istoric modificari"),
                  [&] { services_.appendLog(run_, QStringLiteral("Inchidere Program.")); });
    if (!exitBackup_)
        return;
    exitBackup_ = false;
    if (services_.exitBackup) {
        progress_.ShowProgress();
        services_.exitBackup(run_, admin_.CaleSalvari->text().trimmed(), prompter_, progress_);
        progress_.HideProgress();
    } else
        notAvailable(QStringLiteral("Salvare date"));
}

void TForm3::RunMainWindow() {
    beforeShow();
    exec();
    afterClose();
}

void TForm3::GrantAccess() {
    run_.adminAccess = true;
    MButAdm->setIcon(
        QIcon(QPixmap::fromImage(artwork::buttonPicture(QStringLiteral("administrare2")))));
    MButAdm->repaint();
    MBut1->show();
    MBut3->show();
}

void TForm3::MButAdmClick() {
    if (run_.adminAccess) {
        admin_.OpenAdministration();
        return;
    }
    bool grant = false;
    runAction(prompter_, QStringLiteral("Administrare"),
              [&] { grant = CheckAdminAccess(Settings(run_), prompter_, this); });
    if (grant)
        GrantAccess();
}

void TForm3::MBut1Click() {
    admin_.CheckUnitName();
    if (hooks_.openRegister)
        hooks_.openRegister(this);
    else
        notAvailable(QStringLiteral("Investitii"));
}

void TForm3::BackupClick() {
    if (!hooks_.openBackup) {
        notAvailable(QStringLiteral("Salvare / Incarcare baza de date"));
        return;
    }
    if (hooks_.openBackup(this)) {
        // The database was replaced: the program ends without questions.
        MBut1->hide();
        close();
    }
}

void TForm3::SuggestionsClick() {
    if (hooks_.openSuggestions)
        hooks_.openSuggestions(this);
    else
        notAvailable(QStringLiteral("Condica de sugestii"));
}

void TForm3::HistoryClick() {
    logView_.ShowLog([this] {
        if (!services_.loadLog)
            throw Error(QStringLiteral("Istoricul nu este disponibil in aceasta versiune."));
        return services_.loadLog(run_);
    });
}

void TForm3::ManualClick() {
    const QString title = QStringLiteral("Manual de utilizare");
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
    if (!prompter_.openWithDesktop(path))
        prompter_.Mesaj(title,
                        QStringLiteral("Manual.pdf a fost extras, dar nu poate fi deschis. "
                                       "Verificati aplicatia pentru fisiere PDF."),
                        BtnOK, KindError);
}

void TForm3::notAvailable(const QString& title) {
    prompter_.Mesaj(title, QStringLiteral("\nAceasta fereastra nu este inca disponibila."), BtnOK,
                    KindInformation);
}

void TForm3::requestEnd() {
    ending_ = true;
    close();
}

bool TForm3::allowClose() {
    exitBackup_ = false;
    if (ending_ || MBut1->isHidden())
        return true;
    auto ask = [&](const QString& title, const QString& text) {
        return prompter_.Mesaj(title, text, BtnDa | BtnNu, KindConfirmation);
    };
    if (run_.mode() == WorkingMode::Archive) {
        const int answer = ask(QStringLiteral("Salvare modificari"),
                               QStringLiteral("Doriti sa pastrati modificarile facute?"));
        exitBackup_ = answer == ResultDa;
        return answer == ResultDa || answer == ResultNu;
    }
    const QString saves = admin_.CaleSalvari->text().trimmed();
    if (run_.mode() == WorkingMode::Local && !saves.isEmpty() && QFileInfo(saves).isDir()) {
        const int answer = ask(QStringLiteral("Salvare Automata"),
                               QStringLiteral("\nDoriti sa facem o copie la datele de azi?"));
        exitBackup_ = answer == ResultDa;
        return answer == ResultDa || answer == ResultNu;
    }
    return ask(QStringLiteral("Inchidere program"),
               QStringLiteral("\nDoriti sa inchideti programul?")) == ResultDa;
}

void TForm3::closeEvent(QCloseEvent* event) {
    if (allowClose())
        event->accept();
    else
        event->ignore();
}

// Escape goes through the same closing questions as the close box.
void TForm3::reject() {
    close();
}

void TForm3::wheelEvent(QWheelEvent* event) {
    event->ignore();
}

} // namespace corvalis
