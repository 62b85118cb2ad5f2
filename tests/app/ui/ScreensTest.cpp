// Renders every window of the frame offscreen. The images go to the folder
// named by CORVALIS_SCREENS_DIR when it is set (for looking at them), else to
// a temporary folder; the test checks that each window paints.
#include "app/ui/AdminWindow.h"
#include "app/ui/FieldNotice.h"
#include "app/ui/Frame.h"
#include "app/ui/HistoryWindow.h"
#include "app/ui/MainWindow.h"
#include "app/ui/MessageDialog.h"
#include "app/ui/PasswordPrompt.h"
#include "app/ui/ProgressWindow.h"
#include "app/ui/StartupWindow.h"
#include "tests/app/startup/StartupFixture.h"
#include "tests/support/Controls.h"
#include "tests/support/ScriptedPrompter.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace corvalis {
namespace {

using test::child;

void save(QWidget& w, const QString& folder, const QString& name) {
    w.ensurePolished();
    const QPixmap shot = w.grab();
    ASSERT_FALSE(shot.isNull()) << name.toStdString();
    ASSERT_TRUE(shot.save(folder + u'/' + name + QStringLiteral(".png"))) << name.toStdString();
}

TEST(Screens, EveryWindowRenders) {
    // The temporary folder is made even when the environment variable names another one, and it
    // lives until the test ends, so its path stays valid while the images are written.
    QTemporaryDir tmp;
    QString folder = qEnvironmentVariable("CORVALIS_SCREENS_DIR");
    if (folder.isEmpty())
        folder = tmp.path();
    // Creates the folder named by the environment variable if it does not exist yet; for the
    // temporary folder it already exists and nothing changes.
    QDir().mkpath(folder);

    test::TestEnv te;
    test::ScriptedPrompter prompter;
    Frame frame(te.env, te.fakeServices(), &prompter);
    // The main window is not run modally here, so the test can go on to grab the windows after the
    // startup sequence returns.
    frame.setRunMainModal(false);
    // The start window is grabbed before the sequence runs, while it still shows its first state.
    save(frame.startupWindow(), folder, QStringLiteral("start"));
    // The shots of the main and admin windows below need the sequence to have ended in RunMain.
    ASSERT_EQ(frame.runSequence(), StartupSequence::Outcome::RunMain);
    // A fixed width keeps the main window images the same size from run to run.
    frame.mainWindow().setFixedWidth(1024);
    save(frame.mainWindow(), folder, QStringLiteral("main-before-access"));
    // The main window is saved once before and once after mButAdmClick, so the two images can be
    // compared.
    frame.mainWindow().mButAdmClick();
    save(frame.mainWindow(), folder, QStringLiteral("main"));

    // The two admin fields are found by object name and filled so the shot shows typed text.
    child<QLineEdit>(frame.adminWindow(), "UnitateE")->setText(QStringLiteral("COMUNA VALEA MARE"));
    child<QLineEdit>(frame.adminWindow(), "Localit")->setText(QStringLiteral("VALEA MARE"));
    save(frame.adminWindow(), folder, QStringLiteral("administrare"));

    PasswordPrompt password;
    save(password, folder, QStringLiteral("parola"));

    MessageDialog dialog;
    // Each row pairs a dialog kind with a bitmask of buttons and a text, covering the four kinds
    // the dialog knows.
    const struct {
        const char* name;
        int kind, buttons;
        const char* text;
    } kinds[] = {
        {"mesaj-atentie", KindWarning, BtnDa | BtnNu,
         "Nu ati completat denumirea unitatii la Administrare!\nDoriti sa o completati acum?"},
        {"mesaj-informatie", KindInformation, BtnOK, "Parola a fost schimbata cu succes!"},
        {"mesaj-confirmare", KindConfirmation, BtnDa | BtnNu | BtnRenunt | BtnOK,
         "\nDoriti sa facem o copie la datele de azi?"},
        {"mesaj-eroare", KindError, BtnOK, "PAROLA INCORECTA !"},
    };
    // One dialog is reused, so prepare must run before each grab for the image to show that row's
    // title, text and buttons.
    for (const auto& k : kinds) {
        dialog.prepare(QStringLiteral("Titlul mesajului"), QString::fromLatin1(k.text), k.buttons,
                       k.kind);
        save(dialog, folder, QString::fromLatin1(k.name));
    }

    ProgressWindow progress;
    child<QLabel>(progress, "Descr")->setText(QStringLiteral("Salvez baza de date..."));
    child<QProgressBar>(progress, "Bar")->setValue(60);
    save(progress, folder, QStringLiteral("progres"));

    // The holder is shown with a line edit in it, so the notice has a visible widget to be placed
    // against.
    QWidget holder;
    holder.resize(200, 60);
    auto* edit = new QLineEdit(&holder);
    holder.show();
    FieldNotice notice;
    notice.showAt(edit, QStringLiteral("Cod Fiscal incorect!"));
    save(notice, folder, QStringLiteral("problema"));

    // The history window gets three entries of one day through the function passed to load.
    HistoryWindow view(prompter);
    view.load([] {
        QVector<history::LogEntry> e;
        e.push_back({1, QDate(2026, 11, 7), QStringLiteral("09:00:00"),
                     QStringLiteral("Pornire program"), QStringLiteral("statie01 - ion")});
        e.push_back({2, QDate(2026, 11, 7), QStringLiteral("09:12:40"),
                     QStringLiteral("Adaugare investitie ID 1 / 2026"),
                     QStringLiteral("statie01 - ion")});
        e.push_back({3, QDate(2026, 11, 7), QStringLiteral("09:30:02"),
                     QStringLiteral("Inchidere Program."), QStringLiteral("statie01 - ion")});
        return e;
    });
    save(view, folder, QStringLiteral("istoric"));
}

} // namespace
} // namespace corvalis
