/*
 * Builds the "TForm6" dialog: a framed panel with the save and load buttons, and below it a
 * gradient band with the remote button. Each click handler asks its questions through the
 * Prompter, hides the window before any long work and ends the modal run with done(). loadClicked
 * sets restored_ only after a successful restore, and ShowBackupWindow returns that flag once
 * exec() ends. prepareShowing clears the flag and sets whether loading is allowed, so it must run
 * before each showing.
 */
#include "backups/ui/BackupWindow.h"

#include "core/Theme.h"

#include <QApplication>
#include <QFontMetrics>
#include <QFrame>
#include <QPushButton>
#include <QVBoxLayout>

namespace corvalis {
namespace {

// QColor reads rgb as 0xRRGGBB, and name() gives "#rrggbb": 0x336699 becomes "#336699".
QString cssColor(uint32_t rgb) {
    return QColor(rgb).name();
}

// With autoDefault off, a focused button does not become the dialog's default, so Enter does not
// press it. The object name lets selectors and lookups find the button.
QPushButton* boldButton(const QString& name, const QString& caption, QWidget* parent) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    QFont f = b->font();
    f.setBold(true);
    b->setFont(f);
    b->setCursor(Qt::PointingHandCursor);
    b->setAutoDefault(false);
    return b;
}

} // namespace

BackupWindow::BackupWindow(const RunContext& run, Prompter& prompter, ProgressSink& progress,
                           QWidget* parent)
    : QDialog(parent), run_(run), prompter_(prompter), actions_(run, prompter, progress) {
    setObjectName(QStringLiteral("TForm6"));
    setWindowTitle(QStringLiteral("Copie - inlocuieste baza de date"));
    // Only the system menu and the close box in the title bar, and the window
    // wide enough for its whole caption there (308 pixels cut it in the
    // middle under a title font a little larger than the window's).
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    QFont titleFont = QApplication::font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.2);
    // The caption is measured in a bold font 1.2 times the application font. The extra 96 pixels
    // leave room for the icon and the close box: a 250-pixel caption gives a width of 346, while a
    // short one keeps 308.
    const int captionWidth = QFontMetrics(titleFont).horizontalAdvance(windowTitle());
    setFixedSize(qMax(308, captionWidth + 96), 164);
    setFont(QFont(QString::fromLatin1(theme::kBackupFont), theme::kBackupFontPoints));
    // The #TForm6 selector paints only the dialog's own background, while the text colour applies
    // to every child widget.
    setStyleSheet(QStringLiteral("QDialog#TForm6 { background: %1; } QWidget { color: %2; }")
                      .arg(cssColor(theme::kMessageBackground), cssColor(theme::kMessageText)));

    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::StyledPanel);
    SaveBut =
        boldButton(QStringLiteral("SaveBut"), QStringLiteral("Salveaza o copie a datelor"), frame);
    LoadBut = boldButton(QStringLiteral("LoadBut"), QStringLiteral("Incarca o salvare anterioara"),
                         frame);
    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->addWidget(SaveBut);
    frameLayout->addWidget(LoadBut);

    auto* band = new QFrame(this);
    band->setObjectName(QStringLiteral("Band"));
    // With y1:1 and y2:0 the gradient runs from kHeaderBand at the bottom to kBackupBandTop at the
    // top.
    band->setStyleSheet(
        QStringLiteral("QFrame#Band { background: qlineargradient(x1:0, y1:1, x2:0, "
                       "y2:0, stop:0 %1, stop:1 %2); }")
            .arg(cssColor(theme::kHeaderBand), cssColor(theme::kBackupBandTop)));
    ServBut = boldButton(QStringLiteral("ServBut"),
                         QStringLiteral("Copie / Recupereaza date la Distanta"), band);
    auto* bandLayout = new QVBoxLayout(band);
    bandLayout->addWidget(ServBut);

    auto* layout = new QVBoxLayout(this);
    // A zero bottom margin lets the band reach the window's lower edge, and stretch 1 gives the
    // frame all the spare height.
    layout->setContentsMargins(8, 8, 8, 0);
    layout->addWidget(frame, 1);
    layout->addWidget(band);

    connect(SaveBut, &QPushButton::clicked, this, &BackupWindow::saveClicked);
    connect(LoadBut, &QPushButton::clicked, this, &BackupWindow::loadClicked);
    connect(ServBut, &QPushButton::clicked, this, &BackupWindow::servClicked);
}

void BackupWindow::prepareShowing() {
    restored_ = false;
    // Loading is disabled whenever an archive is opened, that is, when openedArchive is non-empty.
    LoadBut->setEnabled(run_.openedArchive.isEmpty());
}

bool BackupWindow::ShowBackupWindow() {
    prepareShowing();
    exec();
    return restored_;
}

void BackupWindow::saveClicked() {
    const QString chosen =
        prompter_.saveFileName(this, backup_texts::kSaveDialogTitle, actions_.saveStartFolder(),
                               backup_texts::kDialogFilter);
    // An empty name means the file dialog was cancelled, and the window stays as it is.
    if (chosen.isEmpty())
        return;
    const QString path = actions_.checkSaveTarget(chosen);
    if (path.isEmpty())
        return; // refused or not confirmed: the window stays open
    // Whatever happens from here, the window closes; it never stays hidden
    // while modal.
    hide();
    const auto outcome = actions_.writeCopy(path);
    // Ending the modal run before afterSave means its messages appear with the window already
    // closed.
    done(QDialog::Accepted);
    if (outcome == BackupActions::SaveOutcome::Saved)
        actions_.afterSave(path);
}

void BackupWindow::loadClicked() {
    if (prompter_.Mesaj(QStringLiteral("Incarcare date"),
                        QStringLiteral("Prin preluarea datelor dintr-o salvare anterioara,\n"
                                       "se sterg datele curente si sunt inlocuite cu cele din "
                                       "salvare!\nContinuam operatiunea?"),
                        BtnDa | BtnNu, KindWarning) != ResultDa)
        return;
    const QString path = prompter_.openFileName(this, backup_texts::kOpenDialogTitle, QString(),
                                                backup_texts::kDialogFilter);
    if (path.isEmpty())
        return;
    // The window is hidden during the restore. It closes afterwards whether the restore succeeded
    // or failed, and only success sets the flag and emits the signal.
    hide();
    if (actions_.RestoreArchive(path)) {
        restored_ = true;
        emit databaseRestored();
    }
    done(QDialog::Accepted);
}

void BackupWindow::servClicked() {
    hide();
    // An empty string tells the remote window that there is no archive to send.
    if (actions_.openRemoteWindow)
        actions_.openRemoteWindow(QString());
    done(QDialog::Accepted);
}

} // namespace corvalis
