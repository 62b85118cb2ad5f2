// The administration window's validations and actions.
#include "app/ui/AdminWindow.h"
#include "app/startup/Administration.h"
#include "app/ui/DateField.h"
#include "app/ui/Desktop.h"
#include "core/Codec1250.h"
#include "core/Settings.h"
#include "tests/app/startup/StartupFixture.h"
#include "tests/support/Controls.h"
#include "tests/support/KeyboardWalk.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace corvalis {
namespace {

using test::child;

using test::ScriptedPrompter;

// Each test gets a window built over folders inside the test environment, already loaded and
// prepared as if just opened. The scripted prompter records every notice and message instead of
// showing it, and returns answers queued in advance, so a test queues its answers before the call
// that asks.
class AdminWindowTest : public ::testing::Test {
protected:
    // The data and system folders are made before the window is built, because LoadAdminData runs
    // right after construction and reads and writes the run's settings.
    AdminWindowTest() {
        run.programFolder = te.path(QStringLiteral("prog"));
        run.systemFolder = te.path(QStringLiteral("sys"));
        run.workFolder = run.programFolder;
        run.dataFolder = run.programFolder + QStringLiteral("/Data");
        // The local data folder equals the data folder, which is the case without a server.
        // AutomaticBackupFolder later points the data folder elsewhere to get the network case.
        run.localDataFolder = run.dataFolder;
        QDir().mkpath(run.dataFolder);
        QDir().mkpath(run.systemFolder);
        // The documents folder is where a fresh installation makes its default automatic-save
        // folder, Salvari_Date.
        window = std::make_unique<AdminWindow>(run, prompter, te.env.documentsFolder);
        window->LoadAdminData();
        // SaveChecksEachFieldInTurn calls prepareShow again at the start of each case to bring the
        // window back to this state.
        window->prepareShow();
    }
    // Fills every field the save checks with a value it accepts, so a case can spoil exactly one.
    // The unit name's extra spaces and quotes are deliberate: AcceptedDataIsSavedAndCancelReloads
    // expects it stored as "COMUNA VALEA". County index 12 is stored as "12" and read back as
    // CLUJ.
    void fillValid() {
        child<QLineEdit>(*window, "UnitateE")->setText(QStringLiteral("  COMUNA  \"VALEA\"  "));
        child<QLineEdit>(*window, "Localit")->setText(QStringLiteral("VALEA"));
        child<QLineEdit>(*window, "CodFiscalE")->setText(QStringLiteral("4305857"));
        child<QLineEdit>(*window, "Email")->setText(QStringLiteral("primaria@valea.ro"));
        child<QComboBox>(*window, "JudetC")->setCurrentIndex(12);
        child<DateField>(*window, "DataCheltD")->setDate(QDate(2026, 9, 30));
    }
    test::TestEnv te;
    RunContext run;
    ScriptedPrompter prompter;
    // Declared last, so it is destroyed first, before the run context and prompter it was built
    // with.
    std::unique_ptr<AdminWindow> window;
};

// With empty settings, the loaded defaults are the first county (ALBA), the date 31.12.2025,
// fiscal code "0" and "-" for no server. The automatic-save folder is made under the documents
// folder and written to the machine settings without any save.
TEST_F(AdminWindowTest, FreshInstallationDefaults) {
    const AdminData d = window->data();
    EXPECT_EQ(child<QComboBox>(*window, "JudetC")->currentText(), QStringLiteral("ALBA"));
    EXPECT_EQ(d.DATACHELT, QDate(2025, 12, 31));
    EXPECT_EQ(child<QLineEdit>(*window, "CodFiscalE")->text(), QStringLiteral("0"));
    EXPECT_EQ(child<QLineEdit>(*window, "CaleServer")->text(), QStringLiteral("-"));
    const QString saves = te.path(QStringLiteral("docs/Salvari_Date"));
    EXPECT_EQ(child<QLineEdit>(*window, "CaleSalvari")->text(), saves);
    EXPECT_TRUE(QFileInfo(saves).isDir());
    EXPECT_EQ(Settings(run).ReadMachineSetting(keys::CALESALVARI), saves);
}

// When the documents folder cannot hold a subfolder, here because a plain file stands at that
// path, the field shows "-" and no machine setting is written. A new system folder keeps the
// setting written by the fixture's window out of what is read back.
TEST_F(AdminWindowTest, NoDocumentsFolderShowsADashAndStoresNothing) {
    test::writeAll(te.path(QStringLiteral("nodocs")), "file");
    run.systemFolder = te.path(QStringLiteral("sys2"));
    QDir().mkpath(run.systemFolder);
    AdminWindow other(run, prompter, te.path(QStringLiteral("nodocs")));
    other.LoadAdminData();
    EXPECT_EQ(child<QLineEdit>(other, "CaleSalvari")->text(), QStringLiteral("-"));
    EXPECT_TRUE(Settings(run).ReadMachineSetting(keys::CALESALVARI).isEmpty());
}

// Each case starts from a valid form, changes one field and saves. A refused value gives exactly
// one notice, tied to that field, and leaves the window not accepted; an allowed value gives no
// notice and accepts. The bad fiscal code differs from the good one only in its last digit, and a
// unit name of only spaces counts as missing.
TEST_F(AdminWindowTest, SaveChecksEachFieldInTurn) {
    const struct {
        const char* name;
        const char* field;
        QString value;
        const char* notice; // null: accepted
    } cases[] = {
        {"bad fiscal code", "CodFiscalE", QStringLiteral("4305858"), "Cod Fiscal incorect!"},
        {"fiscal code 0 is not checked", "CodFiscalE", QStringLiteral("0"), nullptr},
        {"empty fiscal code is not checked", "CodFiscalE", QString(), nullptr},
        {"no unit name", "UnitateE", QStringLiteral("   "), "Lipseste denumirea Unitatii!"},
        {"no locality", "Localit", QString(), "Lipseste Localitatea!"},
        {"two characters before @", "Email", QStringLiteral("ab@valea.ro"), "E-mail incorect!"},
        {"e-mail is optional", "Email", QString(), nullptr},
        {"phone is not checked", "Telefon", QStringLiteral("12"), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Resets the window and drops earlier notices, so an accepted state or a notice left from
        // the previous case cannot make this one pass.
        window->prepareShow();
        prompter.notices.clear();
        fillValid();
        window->findChild<QLineEdit*>(QString::fromLatin1(c.field))->setText(c.value);
        window->saveButClick();
        if (c.notice) {
            // ASSERT stops the case before notices[0] is read when no notice was recorded.
            ASSERT_EQ(prompter.notices.size(), 1);
            EXPECT_EQ(prompter.notices[0].controlName, QString::fromLatin1(c.field));
            EXPECT_EQ(prompter.notices[0].message, QString::fromLatin1(c.notice));
            EXPECT_FALSE(window->accepted());
        } else {
            EXPECT_TRUE(prompter.notices.isEmpty());
            EXPECT_TRUE(window->accepted());
        }
    }
}

// Settings are read after finishShow. The unit name comes back trimmed, with inner spaces
// collapsed and the quotes gone; the county is stored as its index and the date as dd.MM.yyyy. The
// second half edits two fields and closes without saving, and finishShow puts the stored values
// back into them.
TEST_F(AdminWindowTest, AcceptedDataIsSavedAndCancelReloads) {
    fillValid();
    window->saveButClick();
    ASSERT_TRUE(window->accepted());
    window->finishShow();
    const Settings settings(run);
    EXPECT_EQ(settings.ReadDataSetting(keys::CONST, keys::UNITATE), QStringLiteral("COMUNA VALEA"));
    EXPECT_EQ(settings.ReadDataSetting(keys::CONST, keys::JUDET), QStringLiteral("12"));
    EXPECT_EQ(settings.ReadDataSetting(keys::CONST, keys::DATACHELT), QStringLiteral("30.09.2026"));
    EXPECT_EQ(settings.ReadDataSetting(keys::CONST, keys::CODFISCAL), QStringLiteral("4305857"));
    // ReadAdminData turns the stored index "12" back into the county's name.
    EXPECT_EQ(ReadAdminData(settings).county(), QStringLiteral("CLUJ"));

    window->prepareShow();
    child<QLineEdit>(*window, "UnitateE")->setText(QStringLiteral("ALTA"));
    child<QComboBox>(*window, "JudetC")->setCurrentIndex(3);
    window->finishShow(); // closed without "&Memoreaza"
    EXPECT_EQ(child<QLineEdit>(*window, "UnitateE")->text(), QStringLiteral("COMUNA VALEA"));
    EXPECT_EQ(child<QComboBox>(*window, "JudetC")->currentText(), QStringLiteral("CLUJ"));
}

// Two different entries give an error message and store nothing. Two equal entries store a value
// that PasswordMatches accepts for that password, and they empty both fields. Two empty entries
// ask whether to switch the password off: a No keeps it and a Da removes it.
TEST_F(AdminWindowTest, PasswordChange) {
    const Settings settings(run);
    child<QLineEdit>(*window, "ParolaNoua")->setText(QStringLiteral("unu"));
    child<QLineEdit>(*window, "IncaOdata")->setText(QStringLiteral("doi"));
    window->memoPass();
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_EQ(prompter.messages[0].title, QStringLiteral("Eroare la completare"));
    EXPECT_EQ(prompter.messages[0].text,
              QStringLiteral("Nu ati scris parola noua la fel in cele doua casute !"));
    // The stored password stays empty, so the mismatch wrote nothing.
    EXPECT_TRUE(settings.ReadDataSetting(keys::INIT, keys::WIN).isEmpty());

    child<QLineEdit>(*window, "IncaOdata")->setText(QStringLiteral("unu"));
    window->memoPass();
    EXPECT_EQ(prompter.messages.last().text, QStringLiteral("Parola a fost schimbata cu succes!"));
    EXPECT_TRUE(unit::PasswordMatches(QStringLiteral("unu"),
                                      settings.ReadDataSetting(keys::INIT, keys::WIN)));
    // The successful change empties both fields, so the calls that follow start from two empty
    // entries.
    EXPECT_TRUE(child<QLineEdit>(*window, "ParolaNoua")->text().isEmpty());
    EXPECT_TRUE(child<QLineEdit>(*window, "IncaOdata")->text().isEmpty());

    // This No must leave the stored password in place.
    prompter.mesajAnswers.enqueue(ResultNu);
    window->memoPass(); // both empty: asks to switch the password off
    EXPECT_EQ(prompter.messages.last().text,
              QStringLiteral("ATENTIE !\nDoriti sa dezactivati parola de administrator?"));
    EXPECT_FALSE(settings.ReadDataSetting(keys::INIT, keys::WIN).isEmpty());
    prompter.mesajAnswers.enqueue(ResultDa);
    window->memoPass();
    EXPECT_TRUE(settings.ReadDataSetting(keys::INIT, keys::WIN).isEmpty());
}

TEST_F(AdminWindowTest, ServerPath) {
    // Counts endRequested, which is expected once for each change of server and never for a
    // refused folder.
    QSignalSpy ends(window.get(), &AdminWindow::endRequested);
    const QString server = te.path(QStringLiteral("server"));
    QDir().mkpath(server);
    // A folder holding only Log.dbf is not taken as the program's database; Corvalis.dbf is added
    // further down to make it acceptable.
    test::writeAll(server + QStringLiteral("/Log.dbf"), "x");

    // The local data folder is refused even with a trailing slash.
    prompter.folderAnswers.enqueue(run.localDataFolder + u'/');
    window->modiCaleBClick();
    EXPECT_EQ(prompter.messages.last().text, QStringLiteral("Nu puteti salva aici!"));

    prompter.folderAnswers.enqueue(server);
    window->modiCaleBClick();
    EXPECT_EQ(prompter.messages.last().title, QStringLiteral("Conectare server"));
    EXPECT_EQ(prompter.messages.last().text,
              QStringLiteral("Baza de date ") + server +
                  QStringLiteral("\nNU este corecta!\nVerificati ce-ati ales!"));
    // A refused database does not emit endRequested.
    EXPECT_EQ(ends.count(), 0);

    test::writeAll(server + QStringLiteral("/Corvalis.dbf"), "x");
    // The trailing slash is dropped: both the machine setting and the field hold the path without
    // it.
    prompter.folderAnswers.enqueue(server + u'/');
    window->modiCaleBClick();
    EXPECT_EQ(prompter.messages.last().title, QStringLiteral("Conectat la server"));
    EXPECT_EQ(Settings(run).ReadMachineSetting(keys::SERVER), server);
    EXPECT_EQ(child<QLineEdit>(*window, "CaleServer")->text(), server);
    EXPECT_EQ(ends.count(), 1);

    // Da confirms the disconnect; the setting is then emptied and endRequested fires a second
    // time.
    prompter.mesajAnswers.enqueue(ResultDa);
    window->delCaleBClick();
    EXPECT_EQ(prompter.messages.last().title, QStringLiteral("Deconectat de la server"));
    EXPECT_TRUE(Settings(run).ReadMachineSetting(keys::SERVER).isEmpty());
    EXPECT_EQ(ends.count(), 2);
    // With the field showing "-" there is nothing to disconnect, and a notice says so.
    child<QLineEdit>(*window, "CaleServer")->setText(QStringLiteral("-"));
    window->delCaleBClick();
    EXPECT_EQ(prompter.lastNotice(), QStringLiteral("Nu aveti ce sterge."));
}

// An existing folder is accepted, shown in the field and announced, and no test.txt is left in it.
// A folder two levels deep that does not exist gets a message titled Stabilire cale salvari and
// leaves the field as it was. Switching off stores "-" rather than an empty value, and a second
// switch-off gives a notice.
TEST_F(AdminWindowTest, AutomaticBackupFolder) {
    const QString folder = te.path(QStringLiteral("copii"));
    QDir().mkpath(folder);
    prompter.folderAnswers.enqueue(folder);
    window->modiSaveBClick();
    EXPECT_EQ(prompter.messages.last().text,
              QStringLiteral("Calea pentru Salvari Automate este acum \n") + folder + u'.');
    EXPECT_EQ(child<QLineEdit>(*window, "CaleSalvari")->text(), folder);
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/test.txt")));

    prompter.folderAnswers.enqueue(te.path(QStringLiteral("lipsa/adanc")));
    window->modiSaveBClick();
    EXPECT_EQ(prompter.messages.last().title, QStringLiteral("Stabilire cale salvari"));
    EXPECT_EQ(child<QLineEdit>(*window, "CaleSalvari")->text(), folder);

    prompter.mesajAnswers.enqueue(ResultDa);
    window->delSaveBClick();
    EXPECT_EQ(child<QLineEdit>(*window, "CaleSalvari")->text(), QStringLiteral("-"));
    EXPECT_EQ(Settings(run).ReadMachineSetting(keys::CALESALVARI), QStringLiteral("-"));
    window->delSaveBClick();
    EXPECT_EQ(prompter.lastNotice(), QStringLiteral("Salvarea automata este deja dezactivata."));

    run.dataFolder = te.path(QStringLiteral("server")); // network mode
    // With the data folder no longer the local data folder, the window refuses to choose a backup
    // folder; no folder answer is queued for this call.
    window->modiSaveBClick();
    EXPECT_EQ(prompter.messages.last().text, QStringLiteral("Numai Serverul poate salva automat!"));
}

// Focus only moves between widgets of the active window, so the window is shown and made active
// first. Return in UnitateE moves to Localit, and Return in IncaOdata gives the same success
// message as memoPass.
TEST_F(AdminWindowTest, EnterMovesToTheNextFieldAndChangesThePasswordInTheLastOne) {
    window->show();
    QApplication::setActiveWindow(window.get());
    child<QLineEdit>(*window, "UnitateE")->setFocus();
    QTest::keyClick(child<QLineEdit>(*window, "UnitateE"), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), child<QLineEdit>(*window, "Localit"));
    child<QLineEdit>(*window, "ParolaNoua")->setText(QStringLiteral("noua"));
    child<QLineEdit>(*window, "IncaOdata")->setText(QStringLiteral("noua"));
    QTest::keyClick(child<QLineEdit>(*window, "IncaOdata"), Qt::Key_Return);
    EXPECT_EQ(prompter.lastText(), QStringLiteral("Parola a fost schimbata cu succes!"));
    window->hide();
}

// Each case replaces the date with a typed or pasted form and expects it stored as that date,
// shown again as dd.MM.yyyy after a single Tab that lands on ParolaNoua. The forms cover dates
// with and without dots, one-digit day and month, and surrounding spaces. For example "15102026"
// becomes 15.10.2026 and "1.2.2026" becomes 01.02.2026.
TEST_F(AdminWindowTest, DatesAreKeptAsTypedAndOneTabLeavesTheField) {
    window->show();
    QApplication::setActiveWindow(window.get());
    auto* field = window->findChild<QWidget*>(QStringLiteral("DataCheltD"));
    ASSERT_NE(field, nullptr);
    const struct {
        const char* keys;
        bool pasted;
        QDate stored;
    } cases[] = {
        {"15.10.2026", false, QDate(2026, 10, 15)}, {"30.11.2026", false, QDate(2026, 11, 30)},
        {"15102026", false, QDate(2026, 10, 15)},   {"1.2.2026", false, QDate(2026, 2, 1)},
        {"31.12.2026", true, QDate(2026, 12, 31)},  {" 05.06.2027 ", true, QDate(2027, 6, 5)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        // Over the date already there, as a clerk does: into the field, all
        // of it selected, the new date typed or pasted, Tab.
        field->setFocus(Qt::TabFocusReason);
        // Keys go to whatever widget holds focus, which can be an editor inside the field rather
        // than the field itself.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        if (c.pasted) {
            QGuiApplication::clipboard()->setText(QString::fromLatin1(c.keys));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::ControlModifier);
        } else {
            QTest::keyClicks(QApplication::focusWidget(), QString::fromLatin1(c.keys));
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(test::focusName(), QStringLiteral("ParolaNoua"));
        EXPECT_EQ(window->data().DATACHELT, c.stored);
        EXPECT_EQ(field->property("text").toString(), c.stored.toString("dd.MM.yyyy"));
    }
    // Last, a date is typed over the cleared field and Save is clicked with the mouse without
    // leaving the field; the typed 15.10.2026 is still what gets saved.
    fillValid();
    child<DateField>(*window, "DataCheltD")->clear();
    field->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("15.10.2026"));
    QTest::mouseClick(child<QPushButton>(*window, "SaveBut"), Qt::LeftButton);
    ASSERT_TRUE(window->accepted());
    window->finishShow();
    EXPECT_EQ(Settings(run).ReadDataSetting(keys::CONST, keys::DATACHELT),
              QStringLiteral("15.10.2026"));
    window->hide();
}

// DesktopSetup gives the calendar its Romanian month names. 31.02.2026 is not a real date, so the
// save stops with the invalid-date notice on DataCheltD, since fillValid made every other field
// valid.
TEST_F(AdminWindowTest, AnImpossibleDateGetsTheFieldNoticeAndTheCalendarStays) {
    DesktopSetup desktop(*qApp);
    window->show();
    QApplication::setActiveWindow(window.get());
    fillValid();
    auto* field = child<DateField>(*window, "DataCheltD");
    field->setFocus(Qt::TabFocusReason);
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, QStringLiteral("31.02.2026"));
    QTest::keyClick(field, Qt::Key_Tab);
    QTest::mouseClick(child<QPushButton>(*window, "SaveBut"), Qt::LeftButton);
    ASSERT_EQ(prompter.notices.size(), 1);
    EXPECT_EQ(prompter.notices[0].controlName, QStringLiteral("DataCheltD"));
    EXPECT_EQ(prompter.notices[0].message, kInvalidDateNotice);
    EXPECT_FALSE(window->accepted());

    // The calendar drops down from the field's button on the field's date,
    // in Romanian; a day chosen with the keys is put into the field.
    field->setDate(QDate(2026, 10, 15));
    auto* button = field->findChild<QToolButton*>();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->focusPolicy(), Qt::NoFocus); // Tab never stops on it
    QTest::mouseClick(button, Qt::LeftButton);
    QCalendarWidget* calendar = field->calendar();
    ASSERT_TRUE(calendar->isVisible());
    EXPECT_EQ(calendar->selectedDate(), QDate(2026, 10, 15));
    EXPECT_EQ(calendar->locale().monthName(10).toLower(), QStringLiteral("octombrie"));
    // Right moves the calendar one day on, from 15 to 16 October. Return takes that day, closes
    // the calendar and gives focus back to the field.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_FALSE(calendar->isVisible());
    EXPECT_EQ(field->date(), QDate(2026, 10, 16));
    EXPECT_EQ(QApplication::focusWidget(), field);
    window->hide();
}

// With no unit name, CheckUnitName asks whether to fill it in now, and the queued answer is Nu.
// Once a name is there it asks nothing, so the message count stays at one.
TEST_F(AdminWindowTest, MissingUnitNameOffersTheWindow) {
    prompter.mesajAnswers.enqueue(ResultNu);
    window->CheckUnitName();
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_EQ(prompter.messages[0].title, QStringLiteral("Atentionare"));
    EXPECT_EQ(prompter.messages[0].text,
              QStringLiteral("Nu ati completat denumirea unitatii la Administrare!\n"
                             "Doriti sa o completati acum?"));
    child<QLineEdit>(*window, "UnitateE")->setText(QStringLiteral("COMUNA"));
    window->CheckUnitName();
    EXPECT_EQ(prompter.messages.size(), 1);
}

} // namespace
} // namespace corvalis
