/*
 * Tests the remote backup dialog by reaching its widgets directly as public members, clicking them
 * and reading the panel state, the settings and what the scripted prompter recorded. makeWindow
 * replaces packing, restore, program end and the place lookup with lambdas that count into a
 * shared Hooks record. The fixture's login helper brings a window to the Account panel before most
 * tests, passing the verification code when asked. Login, code checks, remembered credentials,
 * upload, list, delete and fetch, archive upload, service failure, the password dialog and the
 * credential codes are covered.
 */
#include "remote/ui/RemoteWindow.h"
#include "remote/client/Credentials.h"
#include "remote/ui/EditPassWindow.h"
#include "tests/remote/ui/WindowFixture.h"
#include "tests/support/TestSupport.h"

#include <QCheckBox>
#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

using namespace corvalis;
using namespace corvalis::test;

namespace {

// Counts and paths written by the hook lambdas. They capture it by reference, so it lives in the
// fixture, beside every window built in a test.
struct Hooks {
    QStringList restored;
    int ends = 0;
    int packs = 0;
};

// Swaps the window's external actions for lambdas that record their calls. Packing writes 1000 'd'
// bytes so that a fetched copy can be compared with what was uploaded.
std::unique_ptr<TNetF> makeWindow(const RunContext& run, const Settings& s, Prompter& p,
                                  const remote::RemoteHosts& h, Hooks& hooks) {
    auto w = std::make_unique<TNetF>(run, s, p, h);
    w->packCurrentData = [&hooks](const QString& target) {
        ++hooks.packs;
        // The upload reads this file, so it must exist, with content known to the test.
        writeAll(target, QByteArray(1000, 'd'));
        return true;
    };
    w->restoreArchive = [&hooks](const QString& archive) {
        hooks.restored << archive;
        return true;
    };
    w->endProgram = [&hooks] { ++hooks.ends; };
    w->unitPlace = [] {
        return std::make_pair(QStringLiteral("Comuna X"), QStringLiteral("Iasi"));
    };
    return w;
}

} // namespace

// Adds the login helper and Hooks record to the shared fixture that provides the service, hosts,
// settings and prompter.
class NetWindow : public RemoteWindowTest {
protected:
    // A verified account, logged in, window in the account state.
    void login(TNetF& w, const QString& email = QStringLiteral("primar@comuna.ro")) {
        w.prepareShow({});
        w.EmailE->setText(email);
        w.PassE->setText(QStringLiteral("SECRET"));
        w.LoginB->click();
        // Only an unverified account is sent to the Code panel; a verified one goes straight to
        // Account.
        if (w.panels() == TNetF::Panels::Code) {
            w.CodE->setText(lastCode());
            w.CheckCodB->click();
        }
        // Failing here returns only from the helper, and the last prompter text explains the
        // failure.
        ASSERT_EQ(w.panels(), TNetF::Panels::Account) << prompter.lastText().toStdString();
    }
    Hooks hooks;
};

TEST_F(NetWindow, LoginCodeAndRememberedCredentials) {
    auto w = makeWindow(run, settings, prompter, hosts, hooks);
    w->prepareShow({});
    // Padded on purpose: the email is trimmed and put back into the field.
    w->EmailE->setText(QStringLiteral(" primar@comuna.ro "));
    w->PassE->setText(QStringLiteral("SECRET"));
    w->MemoCB->setChecked(true);
    w->LoginB->click();
    ASSERT_EQ(w->panels(), TNetF::Panels::Code) << prompter.lastText().toStdString();
    EXPECT_EQ(w->EmailE->text(), QStringLiteral("primar@comuna.ro"));
    EXPECT_EQ(settings.ReadDataSetting(keys::CONST, keys::MEMOPASS), QStringLiteral("DA"));
    // With MemoCB ticked, the password is stored locally in digit-code form.
    EXPECT_EQ(settings.ReadLocalSetting(keys::CONST, keys::PS),
              QStringLiteral("083069067082069084"));

    // Seven characters are refused locally with a notice.
    w->CodE->setText(QStringLiteral("1234567"));
    w->CheckCodB->click();
    EXPECT_EQ(prompter.lastNotice(), QStringLiteral("Cod incorect!"));
    const QString code = lastCode();
    // Chooses a value sure to differ from the issued code, so that the server side, not the field
    // check, refuses it.
    w->CodE->setText(code == u"000042" ? QStringLiteral("43") : QStringLiteral("42"));
    w->CheckCodB->click();
    EXPECT_EQ(prompter.messages.last().title, QStringLiteral("Verificare Cod"));
    EXPECT_EQ(prompter.lastText(), QStringLiteral("\nCodul introdus este incorect!"));
    w->CodE->setText(code);
    w->CheckCodB->click();
    ASSERT_EQ(w->panels(), TNetF::Panels::Account);
    EXPECT_EQ(w->EmailL->text(), QStringLiteral("primar@comuna.ro"));
    // A verified account shows its email and today's date in dd.MM.yyyy form.
    EXPECT_EQ(w->DataL->text(), QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
    w->finishShow();

    // Next opening shows the remembered account; unticked, the fields are empty.
    w->prepareShow({});
    EXPECT_EQ(w->EmailE->text(), QStringLiteral("primar@comuna.ro"));
    EXPECT_EQ(w->PassE->text(), QStringLiteral("SECRET"));
    w->MemoCB->setChecked(false);
    w->LoginB->click();
    EXPECT_EQ(settings.ReadDataSetting(keys::CONST, keys::MEMOPASS), QStringLiteral("NU"));
    // Unticking clears the remember flag, while the email stays stored.
    EXPECT_FALSE(settings.ReadLocalSetting(keys::CONST, keys::EM).isEmpty());
    w->prepareShow({});
    // The next opening shows empty fields, as the flag decides.
    EXPECT_TRUE(w->EmailE->text().isEmpty());
}

TEST_F(NetWindow, FieldNoticesAndWrongPassword) {
    auto w = makeWindow(run, settings, prompter, hosts, hooks);
    login(*w);
    w->prepareShow({});
    // This address is refused by the field check, with a notice naming EmailE.
    w->EmailE->setText(QStringLiteral("ab@comuna.ro"));
    w->LoginB->click();
    EXPECT_EQ(prompter.lastNotice(), QStringLiteral("Email incorect!!"));
    EXPECT_EQ(prompter.notices.last().controlName, QStringLiteral("EmailE"));
    w->EmailE->setText(QStringLiteral("primar@comuna.ro"));
    // Spaces alone count as no password.
    w->PassE->setText(QStringLiteral("  "));
    w->LoginB->click();
    EXPECT_EQ(prompter.lastNotice(), QStringLiteral("Lipseste parola!!"));
    w->PassE->setText(QStringLiteral("GRESIT"));
    w->LoginB->click();
    EXPECT_EQ(prompter.messages.last().title, QStringLiteral("Conectare la server"));
    EXPECT_EQ(prompter.lastText(), QStringLiteral("\nParola este incorecta!"));
    // After a wrong password the send-password button appears and the window stays on Login.
    EXPECT_TRUE(w->SendPassB->isVisibleTo(w.get()));
    EXPECT_EQ(w->panels(), TNetF::Panels::Login);
    w->SendPassB->click();
    EXPECT_EQ(prompter.messages.last().title, QStringLiteral("Mesaj de la Server"));
    // The button hides again once the server has answered the request.
    EXPECT_FALSE(w->SendPassB->isVisibleTo(w.get()));
}

TEST_F(NetWindow, UploadListDeleteAndFetch) {
    auto w = makeWindow(run, settings, prompter, hosts, hooks);
    login(*w);
    // The description is trimmed and its inner runs of spaces are collapsed, giving "Prima copie".
    prompter.inputAnswers.enqueue(QStringLiteral("  Prima   copie "));
    w->SaveBut->click();
    EXPECT_EQ(hooks.packs, 1);
    // A cancelled prompt still uploads, with "***" as the description.
    prompter.inputAnswers.enqueue(QString()); // cancelled: "***"
    w->SaveBut->click();
    // The packed temp file is removed once it is sent.
    EXPECT_FALSE(QFile::exists(run.programTempFolder + QStringLiteral("/Srv")));
    w->LoadBut->click();
    ASSERT_EQ(w->panels(), TNetF::Panels::List);
    auto* model = w->Grid1->model();
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->data(model->index(0, 2)).toString(), QStringLiteral("Prima copie"));
    EXPECT_EQ(model->data(model->index(1, 2)).toString(), QStringLiteral("***"));
    EXPECT_TRUE(w->DelSB->isEnabled());

    // Nu keeps the copy.
    prompter.mesajAnswers.enqueue(ResultNu);
    w->DelSB->click();
    // Answering Nu leaves both rows in place.
    EXPECT_EQ(model->rowCount(), 2);
    w->Grid1->selectRow(0);
    prompter.mesajAnswers.enqueue(ResultDa);
    // Confirming a delete of the selected row 0 removes the first copy.
    w->DelSB->click();
    ASSERT_EQ(model->rowCount(), 1);
    EXPECT_EQ(model->data(model->index(0, 2)).toString(), QStringLiteral("***"));

    prompter.mesajAnswers.enqueue(ResultDa);
    // Fetching writes the copy into the temp folder, hands its path to restore, then ends the
    // program once.
    w->LoadSB->click();
    ASSERT_EQ(hooks.restored.size(), 1);
    EXPECT_EQ(hooks.restored[0], run.programTempFolder + QStringLiteral("/2"));
    EXPECT_EQ(readAll(hooks.restored[0]), QByteArray(1000, 'd'));
    EXPECT_EQ(hooks.ends, 1);
    EXPECT_FALSE(QFile::exists(run.programTempFolder + QStringLiteral("/Stoc.dbf")));
}

TEST_F(NetWindow, BackLeavesTheList) {
    auto w = makeWindow(run, settings, prompter, hosts, hooks);
    login(*w);
    w->LoadBut->click();
    ASSERT_EQ(w->panels(), TNetF::Panels::List);
    // An empty list leaves both row actions disabled.
    EXPECT_FALSE(w->DelSB->isEnabled());
    EXPECT_FALSE(w->LoadSB->isEnabled());
    w->BackBut->click();
    EXPECT_EQ(w->panels(), TNetF::Panels::Account);
    EXPECT_FALSE(QFile::exists(run.programTempFolder + QStringLiteral("/Stoc.dbf")));
}

TEST_F(NetWindow, ArchiveAfterSaveUploadsAtLogin) {
    {
        // A first login verifies the account; that window is destroyed when the block ends.
        auto first = makeWindow(run, settings, prompter, hosts, hooks);
        login(*first);
    }
    const QString archive = dir.filePath("Salvare.crv");
    writeAll(archive, "archive after save");
    auto w = makeWindow(run, settings, prompter, hosts, hooks);
    // With an archive path, login uploads that file without packing and accepts the dialog.
    w->prepareShow(archive);
    w->EmailE->setText(QStringLiteral("primar@comuna.ro"));
    w->PassE->setText(QStringLiteral("SECRET"));
    w->LoginB->click();
    EXPECT_EQ(w->result(), QDialog::Accepted); // closed after the upload
    EXPECT_EQ(hooks.packs, 0);
    w->finishShow();
    w->prepareShow({});
    w->EmailE->setText(QStringLiteral("primar@comuna.ro"));
    w->PassE->setText(QStringLiteral("SECRET"));
    w->LoginB->click();
    w->LoadBut->click();
    ASSERT_EQ(w->Grid1->model()->rowCount(), 1);
    // The upload appears in the list under a fixed description.
    EXPECT_EQ(w->Grid1->model()->data(w->Grid1->model()->index(0, 2)).toString(),
              QStringLiteral("Salvare la inchiderea programului."));
}

TEST_F(NetWindow, ServiceDownGivesTheReason) {
    auto w = makeWindow(run, settings, prompter, hosts, hooks);
    // Without the service, login fails with the no-internet message, and the login frame is
    // re-enabled for a retry.
    svc.reset();
    w->prepareShow({});
    w->EmailE->setText(QStringLiteral("primar@comuna.ro"));
    w->PassE->setText(QStringLiteral("SECRET"));
    w->LoginB->click();
    EXPECT_EQ(prompter.messages.last().title, QStringLiteral("Transmitere date"));
    EXPECT_EQ(prompter.lastText(), QStringLiteral("\nNu aveti internet!"));
    EXPECT_TRUE(w->LoginP->isEnabled());
}

TEST(EditPassWindow, EmptyPasswordIsRefused) {
    test::ScriptedPrompter prompter;
    // Blank input is refused and the dialog stays rejected; padded input is trimmed and accepted.
    TEditPassF w(prompter);
    w.prepareShow();
    w.PassN->setText(QStringLiteral("   "));
    w.MemoBut->click();
    EXPECT_EQ(prompter.lastNotice(), QStringLiteral("Nu ati scris nicio parola!"));
    EXPECT_EQ(prompter.notices.last().controlName, QStringLiteral("PassN"));
    EXPECT_EQ(w.result(), QDialog::Rejected);
    w.PassN->setText(QStringLiteral(" NOUA "));
    w.MemoBut->click();
    EXPECT_EQ(w.PassN->text(), QStringLiteral("NOUA"));
    EXPECT_EQ(w.result(), QDialog::Accepted);
}

TEST(Credentials, ThreeDigitCodes) {
    // Three digits per character, also for a non-ASCII letter. Decoding stops at a short last
    // group or at a non-digit group.
    EXPECT_EQ(remote::encodeCredential(QStringLiteral("abc")), QStringLiteral("097098099"));
    EXPECT_EQ(remote::encodeCredential(QStringLiteral("ş")), QStringLiteral("186"));
    EXPECT_EQ(remote::decodeCredential(QStringLiteral("097098099")), QStringLiteral("abc"));
    EXPECT_EQ(remote::decodeCredential(QStringLiteral("09709")), QStringLiteral("a"));
    EXPECT_EQ(remote::decodeCredential(QStringLiteral("097x98")), QStringLiteral("a"));
}
