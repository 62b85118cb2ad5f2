// The frame as a whole: start-up into the main window, access, the closing
// questions of each mode, the manual, the history viewer and the hooks to the
// other windows. The main window is driven without its modal loop.
#include "app/ui/Frame.h"
#include "app/startup/Administration.h"
#include "app/ui/AdminWindow.h"
#include "app/ui/HistoryWindow.h"
#include "app/ui/MainWindow.h"
#include "app/ui/PasswordPrompt.h"
#include "app/ui/StartupWindow.h"
#include "core/IniFile.h"
#include "core/Progress.h"
#include "core/Settings.h"
#include "tests/app/startup/StartupFixture.h"
#include "tests/support/Controls.h"
#include "tests/support/KeyboardWalk.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TestSupport.h"

#include "backups/archive/Archive.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

namespace corvalis {
namespace {

using test::child;

using test::ScriptedPrompter;

class FrameTest : public ::testing::Test {
protected:
    // Replaces any earlier frame with a new Frame built over the shared environment and prompter,
    // from the given services or else the environment's fakes. The helper then requires the
    // start-up to end in RunMain with the main window shown. The command-line arguments are set
    // first because the Frame is given te.env when it is built.
    void startFrame(const QStringList& args = {}, std::optional<Services> services = {}) {
        te.env.arguments = args;
        frame =
            std::make_unique<Frame>(te.env, services ? *services : te.fakeServices(), &prompter);
        // Without this, runSequence would stay inside the main window's modal loop and the test
        // could not drive the window.
        frame->setRunMainModal(false);
        ASSERT_EQ(frame->runSequence(), StartupSequence::Outcome::RunMain);
        ASSERT_TRUE(main().isVisible());
    }
    // Valid only after startFrame; until then frame is null.
    MainWindow& main() { return frame->mainWindow(); }
    // Closes the main window; true when it closed (then its exit work runs).
    bool closeMain() {
        main().close();
        // The closing question may refuse the close (Escape, or Nu on the plain question). Then
        // the window stays visible, the helper returns false and the exit work is not run.
        if (main().isVisible())
            return false;
        main().afterClose();
        return true;
    }
    // Presses Administrare and requires the run state to record access. The messages the access
    // step showed are then cleared, so later checks see only what follows.
    void grant() {
        main().mButAdmClick();
        ASSERT_TRUE(frame->run().adminAccess);
        prompter.messages.clear();
    }

    // The test environment: paths under a temporary root, plus te.calls, which records the history
    // lines and the backup folders the fake services are asked for.
    test::TestEnv te;
    // Records every message and answers from its queues: mesajAnswers for messages and
    // inputAnswers for the password prompt.
    ScriptedPrompter prompter;
    // Declared last, so it is destroyed first. The Frame never outlives the environment and
    // prompter it was given.
    std::unique_ptr<Frame> frame;
};

TEST_F(FrameTest, StartOpensTheMainWindowWithOnlyAdministrationAndExit) {
    startFrame();
    EXPECT_EQ(main().windowTitle(), QStringLiteral("CORVALIS  ver.1.0001"));
    EXPECT_EQ(main().findChild<QLabel*>(QStringLiteral("StatusPanel1"))->text(),
              QStringLiteral("Lucru local."));
    EXPECT_EQ(main().findChild<QLabel*>(QStringLiteral("StatusPanel0"))->text(),
              QStringLiteral("ESC - Iesire din program"));
    EXPECT_EQ(child<QLabel>(main(), "DataAzi")->text(), QStringLiteral("08.11.2026"));
    EXPECT_FALSE(frame->startupWindow().isVisible());
    // The work buttons stay hidden until access is granted; only Administrare and the exit button
    // are offered at start.
    EXPECT_TRUE(child<QToolButton>(main(), "MBut1")->isHidden());
    EXPECT_TRUE(child<QToolButton>(main(), "MBut3")->isHidden());
    EXPECT_FALSE(child<QToolButton>(main(), "MButAdm")->isHidden());
    EXPECT_FALSE(child<QToolButton>(main(), "ModelF")->isHidden());
    // Exactly one history line after start-up, written before the window is used.
    EXPECT_EQ(te.calls->log, QStringList(QStringLiteral("Pornire program")));

    // Without access closing asks nothing and makes no backup.
    EXPECT_TRUE(closeMain());
    EXPECT_TRUE(prompter.messages.isEmpty());
    // The exit work still writes its closing line even though nothing was asked.
    EXPECT_EQ(te.calls->log, QStringList({QStringLiteral("Pornire program"),
                                          QStringLiteral("Inchidere Program.")}));
    EXPECT_TRUE(te.calls->backups.isEmpty());
}

TEST_F(FrameTest, AccessShowsTheWorkButtons) {
    startFrame();
    main().mButAdmClick();
    EXPECT_EQ(prompter.messages.last().title, QStringLiteral("Administrare"));
    EXPECT_FALSE(child<QToolButton>(main(), "MBut1")->isHidden());
    EXPECT_FALSE(child<QToolButton>(main(), "MBut3")->isHidden());
    // Collects the texts in menu order, so the comparison checks both the entries and their order.
    const QStringList entries = [&] {
        QStringList t;
        for (QAction* a : child<QMenu>(main(), "UtilitareMenu")->actions())
            t << a->text();
        return t;
    }();
    EXPECT_EQ(entries, QStringList({QStringLiteral("Salvare / Incarcare baza de date"),
                                    QStringLiteral("Manual de utilizare"),
                                    QStringLiteral("Condica de sugestii"),
                                    QStringLiteral("Istoricul modificarii datelor")}));
}

TEST_F(FrameTest, WrongPasswordKeepsTheButtonsHidden) {
    startFrame();
    // Stores the password through unit::CodeazaStr, the form the settings hold; the prompt's
    // answers below are plain text. The first click answers p2 and is refused; the second answers
    // p1 and is granted.
    Settings(frame->run())
        .WriteDataSetting(keys::INIT, keys::WIN, unit::CodeazaStr(QStringLiteral("p1")));
    prompter.inputAnswers.enqueue(QStringLiteral("p2"));
    main().mButAdmClick();
    EXPECT_EQ(prompter.lastText(), QStringLiteral("PAROLA INCORECTA !"));
    EXPECT_TRUE(child<QToolButton>(main(), "MBut1")->isHidden());
    prompter.inputAnswers.enqueue(QStringLiteral("p1"));
    main().mButAdmClick();
    EXPECT_FALSE(child<QToolButton>(main(), "MBut1")->isHidden());
}

TEST_F(FrameTest, LocalModeWithABackupFolderOffersTheExitBackup) {
    startFrame();
    grant();
    // The default backup folder for local mode, as the administration window shows it.
    const QString saves = te.path(QStringLiteral("docs/Salvari_Date"));
    ASSERT_EQ(child<QLineEdit>(frame->adminWindow(), "CaleSalvari")->text(), saves);

    prompter.mesajAnswers.enqueue(ResultCancel); // Escape: stays open
    EXPECT_FALSE(closeMain());
    EXPECT_EQ(prompter.messages.last().title, QStringLiteral("Salvare Automata"));
    EXPECT_EQ(prompter.messages.last().text,
              QStringLiteral("\nDoriti sa facem o copie la datele de azi?"));
    // Nu would skip the day's backup: Enter answers Da.
    EXPECT_EQ(prompter.messages.last().buttons, BtnDa | BtnNu | BtnDefaultDa);

    // Da closes the program and makes exactly one backup, into the folder shown in the
    // administration window.
    prompter.mesajAnswers.enqueue(ResultDa);
    EXPECT_TRUE(closeMain());
    EXPECT_EQ(te.calls->backups, QStringList(saves));
}

TEST_F(FrameTest, ClosingQuestionPerMode) {
    // One closing scenario: a trace name, set-up done before the frame starts, command-line
    // arguments, the question's expected title, the scripted answer, whether the program closes
    // and whether a backup is made.
    struct Case {
        const char* name;
        std::function<void(test::TestEnv&)> setUp;
        QStringList args;
        QString title;
        int answer;
        bool closes;
        bool backup;
    };
    // Passing this path as the only argument puts the run in archive mode for the first three
    // cases.
    const QString archive = te.path(QStringLiteral("copie.crv"));
    test::writeAll(archive, "a");
    // A server folder holding the two files the network case points at.
    const QString server = te.path(QStringLiteral("server"));
    QDir().mkpath(server);
    test::writeAll(server + QStringLiteral("/Log.dbf"), "x");
    test::writeAll(server + QStringLiteral("/Corvalis.dbf"), "x");
    // Writes the server path under SERVER in section "108" of sys/ZOR.dII, which gives the network
    // case.
    auto setServer = [server](test::TestEnv& e) {
        QDir().mkpath(e.path(QStringLiteral("sys")));
        IniFile::write(e.path(QStringLiteral("sys/ZOR.dII")), QStringLiteral("108"),
                       QStringLiteral("SERVER"), server);
    };
    // Writes "-" as CALESALVARI in the same file and section; in these cases that gives a closing
    // question with no backup, whatever the answer.
    auto noSaves = [](test::TestEnv& e) {
        QDir().mkpath(e.path(QStringLiteral("sys")));
        IniFile::write(e.path(QStringLiteral("sys/ZOR.dII")), QStringLiteral("108"),
                       QStringLiteral("CALESALVARI"), QStringLiteral("-"));
    };
    // Archive mode asks "Salvare modificari": Da closes and backs up, Nu closes without a backup,
    // Escape keeps the program open. The network case and the backups-off cases ask "Inchidere
    // program": Da closes with no backup, Nu keeps the program open.
    const Case cases[] = {
        {"archive, Da",
         nullptr,
         {archive},
         QStringLiteral("Salvare modificari"),
         ResultDa,
         true,
         true},
        {"archive, Nu",
         nullptr,
         {archive},
         QStringLiteral("Salvare modificari"),
         ResultNu,
         true,
         false},
        {"archive, Escape",
         nullptr,
         {archive},
         QStringLiteral("Salvare modificari"),
         ResultCancel,
         false,
         false},
        {"network, Da", setServer, {}, QStringLiteral("Inchidere program"), ResultDa, true, false},
        {"backups off, Nu",
         noSaves,
         {},
         QStringLiteral("Inchidere program"),
         ResultNu,
         false,
         false},
        {"backups off, Da",
         noSaves,
         {},
         QStringLiteral("Inchidere program"),
         ResultDa,
         true,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the backups so the count below is per case.
        te.calls->backups.clear();
        // Removes the ini file a previous case wrote, so, for example, the network server setting
        // does not leak into the backups-off cases.
        QDir(te.path(QStringLiteral("sys"))).removeRecursively();
        if (c.setUp)
            c.setUp(te);
        prompter.messages.clear();
        startFrame(c.args);
        grant();
        prompter.mesajAnswers.enqueue(c.answer);
        EXPECT_EQ(closeMain(), c.closes);
        ASSERT_FALSE(prompter.messages.isEmpty());
        EXPECT_EQ(prompter.messages.last().title, c.title);
        EXPECT_EQ(prompter.messages.last().kind, int(KindConfirmation));
        // Enter keeps the archive's changes and makes the day's backup; it
        // never closes the program on the plain question.
        EXPECT_EQ((prompter.messages.last().buttons & BtnDefaultDa) != 0,
                  c.title != QStringLiteral("Inchidere program"));
        EXPECT_EQ(te.calls->backups.size(), c.backup ? 1 : 0);
        // A refused close leaves the old window shown; it is hidden before the next startFrame
        // replaces the frame.
        main().hide();
    }
}

// The manual is written over an older file and handed to the prompter to open. Two failures are
// then checked: no program to open it, and a folder standing in the file's place.
TEST_F(FrameTest, ManualIsWrittenAndOpened) {
    startFrame();
    grant();
    const QString manual = te.path(QStringLiteral("prog/Manual.pdf"));
    test::writeAll(manual, "an older manual");
    main().manualClick();
    // Success shows no message at all.
    EXPECT_TRUE(prompter.messages.isEmpty());
    EXPECT_EQ(prompter.opened, QStringList(manual));
    const QByteArray pdf = test::readAll(manual);
    EXPECT_TRUE(pdf.startsWith("%PDF"));
    // Counts page objects. Requiring a newline or space after "/Type /Page" leaves out "/Type
    // /Pages", whose next character is 's', so the total must be exactly six pages.
    EXPECT_EQ(pdf.count("/Type /Page\n") + pdf.count("/Type /Page "), 6);

    prompter.desktopOpens = false; // as under offscreen: no program for PDF files
    main().manualClick();
    EXPECT_EQ(prompter.lastText(),
              QStringLiteral("Manual.pdf a fost extras, dar nu poate fi deschis. "
                             "Verificati aplicatia pentru fisiere PDF."));

    QFile::remove(manual);
    QDir().mkpath(manual); // a folder in the way: the file cannot be replaced
    main().manualClick();
    EXPECT_EQ(prompter.lastText(),
              QStringLiteral("Nu am putut inlocui Manual.pdf. Verificati resursele si dreptul de "
                             "scriere. Inchideti fisierul daca este deschis."));
}

TEST_F(FrameTest, OtherWindowsThroughTheirHooks) {
    startFrame();
    grant();
    int registers = 0;
    bool restored = false;
    // The first hook is called with the window to register when MBut1 is pressed. The second runs
    // the backup window and returns whether a restore happened.
    main().setHooks({[&](QWidget*) { ++registers; }, [&](QWidget*) { return restored; }});
    child<QLineEdit>(frame->adminWindow(), "UnitateE")->setText(QStringLiteral("COMUNA"));
    main().mBut1Click();
    EXPECT_EQ(registers, 1);
    main().backupClick();
    // Without a restore the program stays open.
    EXPECT_TRUE(main().isVisible());
    restored = true;
    prompter.messages.clear();
    main().backupClick(); // a restore ends the program without questions
    EXPECT_FALSE(main().isVisible());
    EXPECT_TRUE(prompter.messages.isEmpty());
}

TEST_F(FrameTest, ASecondStartBringsTheMinimisedWindowBack) {
    startFrame();
    main().showMinimized();
    ASSERT_TRUE(main().isMinimized());
    // Brings the window out of its minimised state and keeps it shown.
    frame->raiseToFront();
    EXPECT_FALSE(main().isMinimized());
    EXPECT_TRUE(main().isVisible());
}

TEST_F(FrameTest, AServerChangeEndsTheRunWithoutQuestions) {
    startFrame();
    grant();
    // The signal alone closes the main window, without any closing question.
    emit frame->adminWindow().endRequested();
    EXPECT_FALSE(main().isVisible());
    EXPECT_TRUE(prompter.messages.isEmpty());
    // The exit work is run by hand: no backup is made, but the closing history line is still
    // written.
    main().afterClose();
    EXPECT_TRUE(te.calls->backups.isEmpty());
    EXPECT_EQ(te.calls->log.last(), QStringLiteral("Inchidere Program."));
}

TEST_F(FrameTest, HistoryViewerShowsEntriesInIdOrderWithTheNewestSelected) {
    HistoryWindow view(prompter);
    // The entries are given out of order, with ids 3, 1, 2. The rows come out in id order, and the
    // dates show as dd.MM.yyyy: id 1, dated 7 November 2026, is row 0 as "07.11.2026".
    view.load([] {
        QVector<history::LogEntry> e;
        e.push_back({3, QDate(2026, 11, 8), QStringLiteral("10:02:00"),
                     QStringLiteral("Inchidere Program."), QStringLiteral("pc - ion")});
        e.push_back({1, QDate(2026, 11, 7), QStringLiteral("09:00:00"),
                     QStringLiteral("Pornire program"), QStringLiteral("pc - ion")});
        e.push_back({2, QDate(2026, 11, 8), QStringLiteral("10:00:00"),
                     QStringLiteral("Adaugare investitie ID 1 / 2026"),
                     QStringLiteral("pc - ion")});
        return e;
    });
    auto& m = view.model();
    ASSERT_EQ(m.rowCount(), 3);
    EXPECT_EQ(m.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Data"));
    EXPECT_EQ(m.headerData(3, Qt::Horizontal, Qt::DisplayRole).toString(),
              QStringLiteral("Operator"));
    EXPECT_EQ(m.index(0, 0).data().toString(), QStringLiteral("07.11.2026"));
    EXPECT_EQ(m.index(1, 2).data().toString(), QStringLiteral("Adaugare investitie ID 1 / 2026"));
    EXPECT_EQ(m.index(2, 2).data().toString(), QStringLiteral("Inchidere Program."));
    // Row 2 holds id 3, the newest entry, which is selected after loading.
    EXPECT_EQ(view.grid()->currentIndex().row(), 2);
    EXPECT_EQ(view.windowTitle(), QStringLiteral("Istoric modificari date"));
    EXPECT_EQ(view.grid()->columnWidth(2), 496);
}

TEST_F(FrameTest, RealHistoryFramesTheRun) {
    // All the real services except notifyAssociations, which is made a no-op. Start and close then
    // write to a real log in the test folder.
    Services services = defaultServices();
    services.notifyAssociations = [](const QString&) {};
    startFrame({}, services);
    EXPECT_TRUE(closeMain());
    const auto entries = frame->services().loadLog(frame->run());
    ASSERT_GE(entries.size(), 2);
    EXPECT_EQ(entries[entries.size() - 2].ACTIUNE, QStringLiteral("Pornire program"));
    EXPECT_EQ(entries.last().ACTIUNE, QStringLiteral("Inchidere Program."));
    // The log starts at id 1, so this run's two lines are the only ones in it.
    EXPECT_EQ(entries.first().IDLOG, 1);
}

TEST_F(FrameTest, ArchiveOpenedFromTheCommandLineIsRewrittenAtExit) {
    // An archive of a data folder that knows its unit.
    const QString source = te.path(QStringLiteral("sursa"));
    QDir().mkpath(source);
    // Writing the unit name into the folder's Corvalis.set is what the administration window must
    // show after the archive is opened.
    IniFile::write(source + QStringLiteral("/Corvalis.set"), QStringLiteral("CONST"),
                   QStringLiteral("UNITATE"), QStringLiteral("COMUNA DIN ARHIVA"));
    const QString archive = te.path(QStringLiteral("copie.crv"));
    // Packs without any progress display.
    NullProgress none;
    ASSERT_TRUE(PackDataFolder(source, archive, none));
    // Kept to prove that the exit rewrites the archive.
    const QByteArray before = test::readAll(archive);

    Services services = defaultServices();
    services.notifyAssociations = [](const QString&) {};
    startFrame({archive}, services);
    EXPECT_EQ(child<QLineEdit>(frame->adminWindow(), "UnitateE")->text(),
              QStringLiteral("COMUNA DIN ARHIVA"));
    // Taken before closing, because the check below needs the folder's path after it is gone.
    const QString unpack = frame->run().workFolder;
    // The log file may appear under either case of extension.
    EXPECT_TRUE(QFileInfo::exists(frame->run().dataFolder + QStringLiteral("/Log.dbf")) ||
                QFileInfo::exists(frame->run().dataFolder + QStringLiteral("/Log.DBF")));
    grant();
    prompter.mesajAnswers.enqueue(ResultDa);
    // Da on "Salvare modificari" repacks the work folder into the archive and then removes it.
    ASSERT_TRUE(closeMain());
    EXPECT_EQ(prompter.messages.last().title, QStringLiteral("Salvare modificari"));
    // The archive now holds the history of this run; the unpack folder is gone.
    EXPECT_NE(test::readAll(archive), before);
    EXPECT_FALSE(QFileInfo::exists(unpack));
    QStringList names;
    for (const auto& e : ListArchive(archive))
        names << e.name.toUpper();
    EXPECT_TRUE(names.contains(QStringLiteral("LOG.DBF")));
    EXPECT_TRUE(names.contains(QStringLiteral("CORVALIS.SET")));
}

TEST_F(FrameTest, TabWalksTheMainStripBothWays) {
    startFrame();
    grant();
    auto* first = child<QToolButton>(main(), "MBut1");
    const QStringList forward = {"MBut1", "MBut3", "MButAdm", "ModelF", "MBut1"};
    // tabWalk returns the name of the start and of each widget reached. Four steps over the four
    // visible stops give five names, ending back on MBut1.
    EXPECT_EQ(test::tabWalk(main(), first, 4), forward);
    const QStringList back = {"MBut1", "ModelF", "MButAdm", "MBut3", "MBut1"};
    EXPECT_EQ(test::tabWalk(main(), first, 4, true), back);
    // Enter presses the button that has the focus.
    int opened = 0;
    // Only the first hook is given; Enter on the focused MBut1 must call it exactly once.
    main().setHooks({[&](QWidget*) { ++opened; }});
    first->setFocus(Qt::TabFocusReason);
    QTest::keyClick(first, Qt::Key_Return);
    EXPECT_EQ(opened, 1);
}

TEST_F(FrameTest, TabWalksTheAdministrationWindowBothWays) {
    startFrame();
    AdminWindow& admin = frame->adminWindow();
    // One Tab leaves the date field, as every other field (its calendar
    // button is not a stop).
    const QStringList order = {"UnitateE",       "Localit",    "JudetC",     "PrimarE",
                               "CodFiscalE",     "Adresa",     "Telefon",    "Email",
                               "ContabilSefE",   "DataCheltD", "ParolaNoua", "IncaOdata",
                               "SchimbaParolaB", "ModiCaleB",  "DelCaleB",   "ModiSaveB",
                               "DelSaveB",       "SaveBut",    "CancelBut",  "UnitateE"};
    auto* first = child<QLineEdit>(admin, "UnitateE");
    // Nineteen steps pass every stop once and come back to UnitateE.
    EXPECT_EQ(test::tabWalk(admin, first, order.size() - 1), order);
    QStringList back = order;
    // The list starts and ends on UnitateE, so its reverse is exactly the walk backwards.
    std::reverse(back.begin(), back.end());
    EXPECT_EQ(test::tabWalk(admin, first, order.size() - 1, true), back);
    admin.hide();
}

TEST_F(FrameTest, HistoryViewerTabLeavesTheGridAndColumnsUseTheRoom) {
    HistoryWindow view(prompter);
    view.load([] {
        QVector<history::LogEntry> e;
        // Thirty entries on one day. The time's seconds are padded to two digits (i = 5 gives
        // "10:00:05"). The action numbers run the other way, so i = 30 gives "Actiunea 1".
        for (int i = 1; i <= 30; ++i)
            e.push_back({i, QDate(2026, 11, 8),
                         QStringLiteral("10:00:%1").arg(i, 2, 10, QChar('0')),
                         QStringLiteral("Actiunea %1").arg(31 - i), QStringLiteral("pc - ion")});
        return e;
    });
    view.resize(757, 660);
    view.show();
    auto* grid = child<QTableView>(view, "LogGrid");
    // The grid and the close button are the only two stops, in either direction.
    EXPECT_EQ(test::tabWalk(view, grid, 2), QStringList({"LogGrid", "InchideB", "LogGrid"}));
    EXPECT_EQ(test::tabWalk(view, grid, 2, true), QStringList({"LogGrid", "InchideB", "LogGrid"}));

    // The columns fill the grid, at the first size and maximised alike.
    auto filled = [&] {
        int sum = 0;
        for (int c = 0; c < 4; ++c)
            sum += grid->columnWidth(c);
        return sum;
    };
    // The four columns together cover the viewport, less at most one pixel of rounding.
    EXPECT_GE(filled(), grid->viewport()->width() - 1);
    const int before = grid->columnWidth(2);
    view.resize(1600, 900);
    EXPECT_GE(filled(), grid->viewport()->width() - 1);
    // Widening by 843 pixels gives the action column more than 600 of them.
    EXPECT_GT(grid->columnWidth(2), before + 600);

    // Sorted by date with the arrow shown; a click on a title sorts by it.
    QHeaderView* header = grid->horizontalHeader();
    EXPECT_TRUE(header->isSortIndicatorShown());
    EXPECT_EQ(header->sortIndicatorSection(), 0);
    // Sorted by date and time, the last row is i = 30, the newest, and it is selected.
    EXPECT_EQ(grid->currentIndex().row(), 29); // the newest
    // Clicks 10 pixels into the third title, half-way down the header.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(2) + 10, header->height() / 2));
    EXPECT_EQ(header->sortIndicatorSection(), 2);
    // Sorting by the action text puts "Actiunea 1" first.
    EXPECT_EQ(grid->model()->index(0, 2).data().toString(), QStringLiteral("Actiunea 1"));
    view.hide();
}

TEST_F(FrameTest, WindowTitlesReadExactlyAsSet) {
    startFrame();
    // The two spaces in the title are part of it.
    EXPECT_EQ(main().windowTitle(), QStringLiteral("CORVALIS  ver.1.0001"));
    EXPECT_EQ(frame->adminWindow().windowTitle(), QStringLiteral("Administrare program"));
    EXPECT_EQ(frame->historyWindow().windowTitle(), QStringLiteral("Istoric modificari date"));
    EXPECT_EQ(frame->startupWindow().windowTitle(), QStringLiteral("Start..."));
    EXPECT_EQ(PasswordPrompt().windowTitle(), QStringLiteral("Autentificare"));
}

TEST_F(FrameTest, StatusPanelsAreFramedApart) {
    startFrame();
    auto* first = child<QLabel>(main(), "StatusPanel0");
    auto* second = child<QLabel>(main(), "StatusPanel1");
    EXPECT_NE(first->frameShape(), QFrame::NoFrame);
    EXPECT_NE(second->frameShape(), QFrame::NoFrame);
    // The second panel starts to the right of the first panel's right edge, so the frames never
    // overlap.
    EXPECT_GE(first->width(), 130);
    EXPECT_GT(second->geometry().left(), first->geometry().right());
    // The text keeps clear of the frame.
    EXPECT_GT(first->contentsRect().left(), first->frameWidth());
}
} // namespace
} // namespace corvalis

namespace corvalis {
namespace {

// A dialogs service that finds out at each message, the way a real modal
// dialog would, whether the message could stay open: a loop of its own that
// only the next turn of the event loop ends (a quit requested before makes
// it return at once, and the message would flash by unseen).
class ProbingPrompter : public test::ScriptedPrompter {
public:
    // Titles whose message kept its own loop running until the next event-loop turn.
    QStringList seen;
    int Mesaj(const QString& title, const QString& text, int buttons, int kind) override {
        QEventLoop loop;
        // The zero-delay timer can fire only on a later turn of the loop; exit code 1 marks that
        // it did.
        QTimer::singleShot(0, &loop, [&loop] { loop.exit(1); });
        // Any other return means the loop ended before that turn, so the title is not recorded.
        if (loop.exec() == 1)
            seen << title;
        // The answer still comes from the scripted queue.
        return ScriptedPrompter::Mesaj(title, text, buttons, kind);
    }
};

// Runs the whole program in the application's loop with the real exit backup. The archive's folder
// is removed before the exit, so the backup fails, and its error must stay up until answered.
TEST(FrameExit, AFailedExitBackupIsSeenBeforeTheProgramEnds) {
    test::TestEnv te;
    ProbingPrompter prompter;
    const QString folder = te.path(QStringLiteral("arhive"));
    QDir().mkpath(folder);
    const QString archive = folder + QStringLiteral("/copie.crv");
    test::writeAll(archive, "a");
    te.env.arguments = {archive};
    Services services = te.fakeServices();
    // Only the exit backup is real, so its failure comes from the missing folder itself.
    services.exitBackup = defaultServices().exitBackup; // the real one
    Frame frame(te.env, services, &prompter);
    // "Administrare" without a password, then "Salvare modificari": Da.
    prompter.mesajAnswers << ResultOK << ResultDa;
    // The whole run as the program runs it, in the application's own loop:
    // the start-up, the main window shown modally, the clerk's access and
    // "Iesire" with the archive's folder gone, the exit work, the end.
    std::function<void()> clerk = [&] {
        // runSequence shows the main window modally from its own timer. Until the window is up,
        // the clerk reschedules itself every 10 ms on the frame.
        if (!frame.mainWindow().isVisible()) { // not up yet: a moment later
            QTimer::singleShot(10, &frame, clerk);
            return;
        }
        frame.mainWindow().mButAdmClick();
        // Removed after access is granted and before the exit, so only the exit backup meets the
        // missing folder.
        QDir(folder).removeRecursively();
        test::child<QToolButton>(frame.mainWindow(), "ModelF")->click();
    };
    // Both zero-delay timers are queued in this order: the start-up runs first, and the clerk then
    // runs from inside its modal loop.
    QTimer::singleShot(0, &frame, [&] { frame.runSequence(); });
    QTimer::singleShot(0, &frame, clerk);
    QTimer guard;
    guard.setSingleShot(true);
    // If the run hangs, the guard ends the application's loop with code 1 after 30 seconds.
    QObject::connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
    guard.start(30000);
    // Returns once the run ends the application's loop, or when the guard fires.
    QCoreApplication::exec();
    // A guard still active means the program ended on its own, before the 30 seconds ran out.
    ASSERT_TRUE(guard.isActive()) << "the run did not end by itself";
    guard.stop();

    QStringList titles;
    for (const auto& m : prompter.messages)
        titles << m.title;
    EXPECT_EQ(titles,
              QStringList({QStringLiteral("Administrare"), QStringLiteral("Salvare modificari"),
                           QStringLiteral("Salvare date")}));
    // Every message stayed up until it was answered, the failed backup's too,
    // and it says where the changes are kept.
    EXPECT_EQ(prompter.seen, titles);
    EXPECT_EQ(prompter.messages.last().kind, int(KindError));
    // The error names the work folder, where the unsaved changes remain.
    EXPECT_TRUE(prompter.messages.last().text.contains(frame.run().workFolder))
        << prompter.messages.last().text.toStdString();
    EXPECT_EQ(te.calls->log.last(), QStringLiteral("Inchidere Program."));
}

} // namespace
} // namespace corvalis
