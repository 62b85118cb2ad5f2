/*
 * Drives the remote backup dialog through its login, code, account and list panels by finding
 * child widgets by object name and clicking them, while a scripted prompter records notices and
 * messages and hands out queued answers. makeWindow swaps the window's packing, restore,
 * program-end and place hooks for lambdas that count into a shared Hooks record, so side effects
 * can be checked without real data. The fixture's login helper brings a window to the Account
 * panel, and most tests start from there. The same file also checks the password change dialog,
 * the three-digit credential codes and the Tab order of each panel.
 */
#include "remote/ui/RemoteBackupWindow.h"
#include "remote/client/Credentials.h"
#include "remote/ui/PasswordChangeWindow.h"
#include "tests/remote/ui/WindowFixture.h"
#include "tests/support/KeyboardWalk.h"
#include "tests/support/TestSupport.h"

#include <QCheckBox>
#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <algorithm>

using namespace corvalis;
using namespace corvalis::test;

namespace {

// Record filled by the replacement hooks. The lambdas capture it by reference, so it must outlive
// every window made from it, which holding it in the fixture ensures.
struct Hooks {
    QStringList restored;
    int ends = 0;
    int packs = 0;
};

// Builds a window whose external actions are replaced by counting lambdas. Packing writes 1000 'd'
// bytes so that a later restore can be compared byte for byte, and the place hook returns a fixed
// commune and county.
std::unique_ptr<RemoteBackupWindow> makeWindow(const RunContext& run, const Settings& s,
                                               Prompter& p, const remote::RemoteHosts& h,
                                               Hooks& hooks) {
    auto w = std::make_unique<RemoteBackupWindow>(run, s, p, h);
    w->packCurrentData = [&hooks](const QString& target) {
        ++hooks.packs;
        // The target file must really exist, because the upload reads it; its known content is
        // what the restore test compares against.
        writeAll(target, QByteArray(1000, 'd'));
        return true;
    };
    w->restoreArchive = [&hooks](const QString& archive) {
        hooks.restored << archive;
        return true;
    };
    // Counting instead of ending lets a test see that a restore would have ended the program,
    // exactly once.
    w->endProgram = [&hooks] { ++hooks.ends; };
    w->unitPlace = [] {
        return std::make_pair(QStringLiteral("Comuna X"), QStringLiteral("Iasi"));
    };
    return w;
}

} // namespace

// Fixture adding the login helper and the Hooks record on top of the shared remote-window fixture,
// whose service, settings and prompter the tests use.
class NetWindow : public RemoteWindowTest {
protected:
    // A verified account, logged in, window in the account state.
    void login(RemoteBackupWindow& w, const QString& email = QStringLiteral("primar@comuna.ro")) {
        // An empty archive path gives an ordinary opening; a non-empty one makes login upload that
        // file instead.
        w.prepareShow({});
        child<QLineEdit>(w, "EmailE")->setText(email);
        child<QLineEdit>(w, "PassE")->setText(QStringLiteral("SECRET"));
        child<QPushButton>(w, "LoginB")->click();
        // The code step is taken only when the service asks for it, so the helper works for a
        // fresh account and for one already verified.
        if (w.panels() == RemoteBackupWindow::Panels::Code) {
            child<QLineEdit>(w, "CodE")->setText(lastCode());
            child<QPushButton>(w, "CheckCodB")->click();
        }
        // An ASSERT inside a helper returns only from the helper, not from the test; the streamed
        // prompter text shows why the Account panel was not reached.
        ASSERT_EQ(w.panels(), RemoteBackupWindow::Panels::Account)
            << prompter.lastText().toStdString();
    }
    Hooks hooks;
};

TEST_F(NetWindow, LoginCodeAndRememberedCredentials) {
    auto w = makeWindow(run, settings, prompter, hosts, hooks);
    w->prepareShow({});
    // The surrounding spaces are there to show that the email is trimmed and written back into the
    // field.
    child<QLineEdit>(*w, "EmailE")->setText(QStringLiteral(" primar@comuna.ro "));
    child<QLineEdit>(*w, "PassE")->setText(QStringLiteral("SECRET"));
    child<QCheckBox>(*w, "MemoCB")->setChecked(true);
    child<QPushButton>(*w, "LoginB")->click();
    ASSERT_EQ(w->panels(), RemoteBackupWindow::Panels::Code) << prompter.lastText().toStdString();
    EXPECT_EQ(child<QLineEdit>(*w, "EmailE")->text(), QStringLiteral("primar@comuna.ro"));
    // Ticking MemoCB stores "DA" in the data settings when login is clicked.
    EXPECT_EQ(settings.ReadDataSetting(keys::CONST, keys::MEMOPASS), QStringLiteral("DA"));
    // The password is kept in local settings as digit codes, not as typed.
    EXPECT_EQ(settings.ReadLocalSetting(keys::CONST, keys::PS),
              QStringLiteral("083069067082069084"));

    // A seven-character entry is refused on the spot with a field notice and no server message.
    child<QLineEdit>(*w, "CodE")->setText(QStringLiteral("1234567"));
    child<QPushButton>(*w, "CheckCodB")->click();
    EXPECT_EQ(prompter.lastNotice(), QStringLiteral("Cod incorect!"));
    const QString code = lastCode();
    // Picks a short number that cannot equal the issued code, so the entry is accepted locally but
    // refused by the server check.
    child<QLineEdit>(*w, "CodE")
        ->setText(code == u"000042" ? QStringLiteral("43") : QStringLiteral("42"));
    child<QPushButton>(*w, "CheckCodB")->click();
    EXPECT_EQ(prompter.messages.last().title, QStringLiteral("Verificare Cod"));
    EXPECT_EQ(prompter.lastText(), QStringLiteral("\nCodul introdus este incorect!"));
    child<QLineEdit>(*w, "CodE")->setText(code);
    child<QPushButton>(*w, "CheckCodB")->click();
    ASSERT_EQ(w->panels(), RemoteBackupWindow::Panels::Account);
    EXPECT_EQ(child<QLabel>(*w, "EmailL")->text(), QStringLiteral("primar@comuna.ro"));
    // After verification the account panel shows the email and today's date formatted as
    // dd.MM.yyyy.
    EXPECT_EQ(child<QLabel>(*w, "DataL")->text(),
              QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
    // finishShow ends this opening; the next prepareShow reloads the fields from settings.
    w->finishShow();

    // Next opening shows the remembered account; unticked, the fields are empty.
    w->prepareShow({});
    EXPECT_EQ(child<QLineEdit>(*w, "EmailE")->text(), QStringLiteral("primar@comuna.ro"));
    EXPECT_EQ(child<QLineEdit>(*w, "PassE")->text(), QStringLiteral("SECRET"));
    child<QCheckBox>(*w, "MemoCB")->setChecked(false);
    child<QPushButton>(*w, "LoginB")->click();
    // Unticking and logging in again switches the flag to "NU".
    EXPECT_EQ(settings.ReadDataSetting(keys::CONST, keys::MEMOPASS), QStringLiteral("NU"));
    // The email stays stored locally even after unticking.
    EXPECT_FALSE(settings.ReadLocalSetting(keys::CONST, keys::EM).isEmpty());
    w->prepareShow({});
    // Even so, the next opening leaves the field empty, so what is shown follows the flag, not
    // whether the email is stored.
    EXPECT_TRUE(child<QLineEdit>(*w, "EmailE")->text().isEmpty());
}

TEST_F(NetWindow, FieldNoticesAndWrongPassword) {
    auto w = makeWindow(run, settings, prompter, hosts, hooks);
    login(*w);
    // Reopening after a login returns the window to the login fields, so field checks can be tried
    // on an account that is known to exist.
    w->prepareShow({});
    child<QLineEdit>(*w, "EmailE")->setText(QStringLiteral("ab@comuna.ro"));
    child<QPushButton>(*w, "LoginB")->click();
    // The notice carries the control name so the prompter can focus the field at fault.
    EXPECT_EQ(prompter.lastNotice(), QStringLiteral("Email incorect!!"));
    EXPECT_EQ(prompter.notices.last().controlName, QStringLiteral("EmailE"));
    child<QLineEdit>(*w, "EmailE")->setText(QStringLiteral("primar@comuna.ro"));
    // A password of spaces only counts as missing, so the password is trimmed before the check.
    child<QLineEdit>(*w, "PassE")->setText(QStringLiteral("  "));
    child<QPushButton>(*w, "LoginB")->click();
    EXPECT_EQ(prompter.lastNotice(), QStringLiteral("Lipseste parola!!"));
    child<QLineEdit>(*w, "PassE")->setText(QStringLiteral("GRESIT"));
    // A wrong password gets past the local checks and is refused by the server. The panel stays on
    // Login and the send-password button appears.
    child<QPushButton>(*w, "LoginB")->click();
    EXPECT_EQ(prompter.messages.last().title, QStringLiteral("Conectare la server"));
    EXPECT_EQ(prompter.lastText(), QStringLiteral("\nParola este incorecta!"));
    EXPECT_TRUE(child<QPushButton>(*w, "SendPassB")->isVisibleTo(w.get()));
    EXPECT_EQ(w->panels(), RemoteBackupWindow::Panels::Login);
    // Asking the server to send the password hides the button again, so each failed login allows
    // one request.
    child<QPushButton>(*w, "SendPassB")->click();
    EXPECT_EQ(prompter.messages.last().title, QStringLiteral("Mesaj de la Server"));
    EXPECT_FALSE(child<QPushButton>(*w, "SendPassB")->isVisibleTo(w.get()));
}

TEST_F(NetWindow, UploadListDeleteAndFetch) {
    auto w = makeWindow(run, settings, prompter, hosts, hooks);
    login(*w);
    // Queued answers feed the description prompt in order. Leading, trailing and repeated inner
    // spaces are reduced to single spaces, as the list check shows.
    prompter.inputAnswers.enqueue(QStringLiteral("  Prima   copie "));
    child<QPushButton>(*w, "SaveBut")->click();
    EXPECT_EQ(hooks.packs, 1);
    // An empty answer still uploads the copy, with "***" as its description.
    prompter.inputAnswers.enqueue(QString()); // cancelled: "***"
    child<QPushButton>(*w, "SaveBut")->click();
    // The packed file under the temp folder is removed after the upload.
    EXPECT_FALSE(QFile::exists(run.programTempFolder + QStringLiteral("/Srv")));
    child<QPushButton>(*w, "LoadBut")->click();
    ASSERT_EQ(w->panels(), RemoteBackupWindow::Panels::List);
    auto* model = child<QTableView>(*w, "Grid1")->model();
    // Rows come in upload order, and the description is in column 2.
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->data(model->index(0, 2)).toString(), QStringLiteral("Prima copie"));
    EXPECT_EQ(model->data(model->index(1, 2)).toString(), QStringLiteral("***"));
    // The delete button is enabled once the list has rows; on an empty list it is disabled.
    EXPECT_TRUE(child<QPushButton>(*w, "DelSB")->isEnabled());

    // Nu keeps the copy.
    prompter.mesajAnswers.enqueue(ResultNu);
    child<QPushButton>(*w, "DelSB")->click();
    EXPECT_EQ(model->rowCount(), 2);
    // Selecting row 0 and confirming deletes that copy, so only the "***" copy is left.
    child<QTableView>(*w, "Grid1")->selectRow(0);
    prompter.mesajAnswers.enqueue(ResultDa);
    child<QPushButton>(*w, "DelSB")->click();
    ASSERT_EQ(model->rowCount(), 1);
    EXPECT_EQ(model->data(model->index(0, 2)).toString(), QStringLiteral("***"));

    prompter.mesajAnswers.enqueue(ResultDa);
    // Loading the remaining copy downloads it into the temp folder and passes that path to the
    // restore hook. The content equals what packing wrote, then the program-end hook runs once.
    child<QPushButton>(*w, "LoadSB")->click();
    ASSERT_EQ(hooks.restored.size(), 1);
    EXPECT_EQ(hooks.restored[0], run.programTempFolder + QStringLiteral("/2"));
    EXPECT_EQ(readAll(hooks.restored[0]), QByteArray(1000, 'd'));
    EXPECT_EQ(hooks.ends, 1);
    // No Stoc.dbf is left behind in the temp folder after a fetch.
    EXPECT_FALSE(QFile::exists(run.programTempFolder + QStringLiteral("/Stoc.dbf")));
}

TEST_F(NetWindow, BackLeavesTheList) {
    auto w = makeWindow(run, settings, prompter, hosts, hooks);
    login(*w);
    child<QPushButton>(*w, "LoadBut")->click();
    ASSERT_EQ(w->panels(), RemoteBackupWindow::Panels::List);
    // With no copies on the server, both list actions start disabled.
    EXPECT_FALSE(child<QPushButton>(*w, "DelSB")->isEnabled());
    EXPECT_FALSE(child<QPushButton>(*w, "LoadSB")->isEnabled());
    child<QPushButton>(*w, "BackBut")->click();
    EXPECT_EQ(w->panels(), RemoteBackupWindow::Panels::Account);
    // Going back from the list also leaves no Stoc.dbf behind.
    EXPECT_FALSE(QFile::exists(run.programTempFolder + QStringLiteral("/Stoc.dbf")));
}

TEST_F(NetWindow, ArchiveAfterSaveUploadsAtLogin) {
    {
        // A first window logs in once, so the account is verified; it is destroyed at the end of
        // the block, before the second window is built.
        auto first = makeWindow(run, settings, prompter, hosts, hooks);
        login(*first);
    }
    const QString archive = dir.filePath("Salvare.crv");
    writeAll(archive, "archive after save");
    auto w = makeWindow(run, settings, prompter, hosts, hooks);
    // Opening with an archive path makes login upload that file as it is, without packing, and
    // then accept and close the dialog.
    w->prepareShow(archive);
    child<QLineEdit>(*w, "EmailE")->setText(QStringLiteral("primar@comuna.ro"));
    child<QLineEdit>(*w, "PassE")->setText(QStringLiteral("SECRET"));
    child<QPushButton>(*w, "LoginB")->click();
    EXPECT_EQ(w->result(), QDialog::Accepted); // closed after the upload
    EXPECT_EQ(hooks.packs, 0);
    w->finishShow();
    w->prepareShow({});
    child<QLineEdit>(*w, "EmailE")->setText(QStringLiteral("primar@comuna.ro"));
    child<QLineEdit>(*w, "PassE")->setText(QStringLiteral("SECRET"));
    child<QPushButton>(*w, "LoginB")->click();
    // The later list holds just that one upload, with a fixed description instead of one asked
    // from the user.
    child<QPushButton>(*w, "LoadBut")->click();
    ASSERT_EQ(child<QTableView>(*w, "Grid1")->model()->rowCount(), 1);
    EXPECT_EQ(child<QTableView>(*w, "Grid1")
                  ->model()
                  ->data(child<QTableView>(*w, "Grid1")->model()->index(0, 2))
                  .toString(),
              QStringLiteral("Salvare la inchiderea programului."));
}

TEST_F(NetWindow, ServiceDownGivesTheReason) {
    auto w = makeWindow(run, settings, prompter, hosts, hooks);
    // Resetting the fixture's service before login makes the request fail.
    svc.reset();
    w->prepareShow({});
    child<QLineEdit>(*w, "EmailE")->setText(QStringLiteral("primar@comuna.ro"));
    child<QLineEdit>(*w, "PassE")->setText(QStringLiteral("SECRET"));
    child<QPushButton>(*w, "LoginB")->click();
    EXPECT_EQ(prompter.messages.last().title, QStringLiteral("Transmitere date"));
    EXPECT_EQ(prompter.lastText(), QStringLiteral("\nNu aveti internet!"));
    // After the failure the login frame is enabled again, so the user can retry.
    EXPECT_TRUE(child<QFrame>(*w, "LoginP")->isEnabled());
}

// Whitespace-only input is refused with a notice on PassN and the dialog stays rejected. Padded
// input is trimmed, written back into the field and accepted.
TEST(EditPassWindow, EmptyPasswordIsRefused) {
    test::ScriptedPrompter prompter;
    PasswordChangeWindow w(prompter);
    w.prepareShow();
    child<QLineEdit>(w, "PassN")->setText(QStringLiteral("   "));
    child<QPushButton>(w, "MemoBut")->click();
    EXPECT_EQ(prompter.lastNotice(), QStringLiteral("Nu ati scris nicio parola!"));
    EXPECT_EQ(prompter.notices.last().controlName, QStringLiteral("PassN"));
    EXPECT_EQ(w.result(), QDialog::Rejected);
    child<QLineEdit>(w, "PassN")->setText(QStringLiteral(" NOUA "));
    child<QPushButton>(w, "MemoBut")->click();
    EXPECT_EQ(child<QLineEdit>(w, "PassN")->text(), QStringLiteral("NOUA"));
    EXPECT_EQ(w.result(), QDialog::Accepted);
}

// Each character becomes three decimal digits, and a non-ASCII letter also gets one group of
// three. Decoding stops at an incomplete trailing group ("09709" gives "a") or at a group with a
// non-digit ("097x98" gives "a").
TEST(Credentials, ThreeDigitCodes) {
    EXPECT_EQ(remote::encodeCredential(QStringLiteral("abc")), QStringLiteral("097098099"));
    EXPECT_EQ(remote::encodeCredential(QStringLiteral("ş")), QStringLiteral("186"));
    EXPECT_EQ(remote::decodeCredential(QStringLiteral("097098099")), QStringLiteral("abc"));
    EXPECT_EQ(remote::decodeCredential(QStringLiteral("09709")), QStringLiteral("a"));
    EXPECT_EQ(remote::decodeCredential(QStringLiteral("097x98")), QStringLiteral("a"));
}

TEST_F(NetWindow, TabWalksEachPanelWithoutTraps) {
    auto w = makeWindow(run, settings, prompter, hosts, hooks);
    w->prepareShow({});
    auto* email = child<QLineEdit>(*w, "EmailE");
    const QStringList loginOrder = {"EmailE", "PassE", "MemoCB", "LoginB", "EmailE"};
    // tabWalk returns the names focused, starting one included, so 4 steps give 5 names. The walk
    // wraps to the start, which shows that Tab never gets stuck in the panel.
    EXPECT_EQ(tabWalk(*w, email, 4), loginOrder);
    // The backward walk visits the same controls in reverse.
    EXPECT_EQ(tabWalk(*w, email, 4, true),
              QStringList({"EmailE", "LoginB", "MemoCB", "PassE", "EmailE"}));
    w->hide();

    login(*w);
    // One copy is uploaded so the list has a row; otherwise the disabled list buttons would take
    // no focus and drop out of the walk.
    prompter.inputAnswers.enqueue(QStringLiteral("copie"));
    child<QPushButton>(*w, "SaveBut")->click();
    child<QPushButton>(*w, "LoadBut")->click();
    ASSERT_EQ(w->panels(), RemoteBackupWindow::Panels::List);
    auto* grid = child<QTableView>(*w, "Grid1");
    const QStringList list = {"Grid1", "LoadSB", "DelSB", "BackBut", "PassChangeB", "Grid1"};
    EXPECT_EQ(tabWalk(*w, grid, 5), list);
    QStringList back = list;
    std::reverse(back.begin(), back.end());
    // Shift+Tab gives the exact reverse of the forward walk, Grid1 included.
    EXPECT_EQ(tabWalk(*w, grid, 5, true), back);
    w->hide();
}

// The field and both buttons form a closed Tab cycle in each direction, and the dialog carries its
// title.
TEST(PasswordWindows, TabWalksFieldAndButtons) {
    test::ScriptedPrompter prompter;
    PasswordChangeWindow w(prompter);
    w.prepareShow();
    EXPECT_EQ(tabWalk(w, child<QLineEdit>(w, "PassN"), 3),
              QStringList({"PassN", "MemoBut", "CloseBut", "PassN"}));
    EXPECT_EQ(tabWalk(w, child<QLineEdit>(w, "PassN"), 3, true),
              QStringList({"PassN", "CloseBut", "MemoBut", "PassN"}));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Schimbare parola"));
    w.hide();
}
