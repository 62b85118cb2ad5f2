// The backup and restore window, driven through its named buttons with the
// scripted prompter: saving a copy, restoring one, and what survives failures.
#include "backups/ui/BackupWindow.h"
#include "backups/archive/Archive.h"
#include "core/Error.h"
#include "core/Settings.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QKeyEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace corvalis {
namespace {

using test::readAll;
using test::ScriptedPrompter;
using test::writeAll;
using Picture = QMap<QString, QByteArray>;

// Maps each file's path, relative to the folder, to its contents, walking subfolders and hidden
// files. Unlike folderPicture, it lists no folder entries.
Picture picture(const QString& folder) {
    Picture out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        out.insert(QDir(folder).relativeFilePath(path), readAll(path));
    }
    return out;
}

// The program and work folders are the same, with the data folder inside them. Copies is a place
// outside the data where saves may go.
struct Fixture {
    QTemporaryDir dir;
    RunContext run;
    ScriptedPrompter prompter;
    NullProgress progress;
    std::unique_ptr<BackupWindow> window;
    QStringList remoteCalls;

    Fixture() {
        run.programFolder = run.workFolder = dir.filePath("Program");
        run.dataFolder = run.localDataFolder = run.workFolder + "/Data";
        QDir().mkpath(run.dataFolder);
        writeAll(run.dataFolder + "/Corvalis.dbf", "current investments");
        writeAll(run.dataFolder + "/Log.dbf", "current log");
        QDir().mkpath(dir.filePath("Copies"));
        window = std::make_unique<BackupWindow>(run, prompter, progress);
        // The remote window is replaced by a recorder, so tests can see which archive path it
        // would have opened with.
        window->actions().openRemoteWindow = [this](const QString& p) { remoteCalls << p; };
        window->prepareShowing();
        window->show();
    }
    void click(const char* name) {
        auto* b = window->findChild<QPushButton*>(name);
        // An ASSERT inside this helper returns only from the helper, and the test then goes on
        // with the click skipped.
        ASSERT_NE(b, nullptr) << name;
        ASSERT_TRUE(b->isEnabled()) << name;
        b->click();
    }
    // An archive of the given files, made by the program itself.
    QString archiveOf(const Picture& files, const QString& name = "restore.crv") {
        // Each archive name gets its own source folder, so two archives built in one fixture do
        // not share files.
        const QString src = dir.filePath("Src-" + name);
        QDir().mkpath(src);
        for (auto it = files.begin(); it != files.end(); ++it)
            writeAll(src + u'/' + it.key(), it.value());
        PackDataFolder(src, dir.filePath(name), progress);
        return dir.filePath(name);
    }
    // Titles of every message the prompter showed, in the order they were shown.
    QStringList titles() const {
        QStringList t;
        for (const auto& m : prompter.messages)
            t << m.title;
        return t;
    }
};

TEST(BackupWindow, LooksAsDescribed) {
    Fixture f;
    EXPECT_EQ(f.window->windowTitle(), "Copie - inlocuieste baza de date");
    EXPECT_EQ(f.window->findChild<QPushButton*>("SaveBut")->text(), "Salveaza o copie a datelor");
    EXPECT_EQ(f.window->findChild<QPushButton*>("LoadBut")->text(), "Incarca o salvare anterioara");
    EXPECT_EQ(f.window->findChild<QPushButton*>("ServBut")->text(),
              "Copie / Recupereaza date la Distanta");
}

TEST(BackupWindowSave, SavesACopyThatUnpacksToTheDatabase) {
    Fixture f;
    const QString target = f.dir.filePath("Copies/azi"); // no extension typed
    // No extension is typed, and the archive is expected at target + ".crv".
    f.prompter.fileAnswers << target;
    // OK answers the success message, and Nu declines the remote copy question that follows.
    f.prompter.mesajAnswers << ResultOK << ResultNu;
    f.click("SaveBut");
    EXPECT_EQ(f.prompter.fileTitles, QStringList({"Unde salvam datele ?"}));
    EXPECT_EQ(f.titles(), QStringList({"Informatie", "Copie la Distanta"}));
    EXPECT_EQ(f.prompter.messages[0].text, "\nSalvare incheiata cu succes !");
    EXPECT_FALSE(f.window->isVisible());
    EXPECT_TRUE(f.remoteCalls.isEmpty());
    QTemporaryDir out;
    UnpackArchive(target + ".crv", out.path(), f.progress);
    // Unpacking the saved copy gives back exactly the data folder's files.
    EXPECT_EQ(picture(out.path()), picture(f.run.dataFolder));
}

TEST(BackupWindowSave, DaOnRemoteCopyOpensTheRemoteWindowWithTheArchive) {
    Fixture f;
    const QString target = f.dir.filePath("Copies/a.crv");
    f.prompter.fileAnswers << target;
    f.prompter.mesajAnswers << ResultOK << ResultDa;
    f.click("SaveBut");
    // Answering Da passes the saved archive's full path to the remote window once.
    EXPECT_EQ(f.remoteCalls, QStringList({target}));
}

TEST(BackupWindowSave, RefusedPlacesAndAnswersKeepTheWindowOpen) {
    struct Case {
        const char* what;
        QString chosen; // relative to the temporary folder
        QList<int> answers;
        QString title;
    };
    // A case-differing path to the data folder is refused like the exact one. Answering the
    // replace question with Escape counts as Nu.
    const QList<Case> cases = {
        {"cancelled", "", {}, ""},
        {"in the data folder", "Program/Data/copie.crv", {}, "Salvare date"},
        {"data folder in other case", "program/DATA/copie.crv", {}, "Salvare date"},
        {"existing archive, Nu", "Copies/old.crv", {ResultNu}, "Atentionare"},
        {"existing archive, Escape", "Copies/old.crv", {ResultCancel}, "Atentionare"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        writeAll(f.dir.filePath("Copies/old.crv"), "old archive");
        // The picture covers the whole temporary folder, including old.crv, so neither a new
        // archive nor an overwrite can go unseen.
        const Picture before = picture(f.dir.path());
        if (!c.chosen.isEmpty())
            f.prompter.fileAnswers << f.dir.filePath(c.chosen);
        for (int a : c.answers)
            f.prompter.mesajAnswers << a;
        f.click("SaveBut");
        EXPECT_TRUE(f.window->isVisible());
        EXPECT_EQ(picture(f.dir.path()), before);
        EXPECT_EQ(f.titles(), c.title.isEmpty() ? QStringList() : QStringList({c.title}));
        if (c.title == "Salvare date") {
            EXPECT_EQ(f.prompter.lastText(), "\nNu puteti salva aici!");
        }
        if (c.title == "Atentionare") {
            EXPECT_EQ(f.prompter.lastText(),
                      "\nVreti sa inlocuiti salvarea " + f.dir.filePath("Copies/old.crv") + "?");
        }
    }
}

TEST(BackupWindowSave, ReplacesAnExistingArchiveAfterDaAndAcceptsASubfolderOfTheData) {
    Fixture f;
    QDir().mkpath(f.run.dataFolder + "/Copii");
    const QString target = f.run.dataFolder + "/Copii/old.crv";
    writeAll(target, "old archive");
    f.prompter.fileAnswers << target;
    f.prompter.mesajAnswers << ResultDa << ResultOK << ResultNu;
    f.click("SaveBut");
    EXPECT_EQ(f.titles(), QStringList({"Atentionare", "Informatie", "Copie la Distanta"}));
    // A subfolder of the data is accepted. The replaced archive lists only the two tables, so
    // nothing from Copii is packed into it.
    EXPECT_EQ(ListArchive(target).size(), 2);
}

TEST(BackupWindowSave, NothingToSaveClosesWithTheMessage) {
    Fixture f;
    // With both tables removed there is nothing to save. The window closes with a message, and no
    // archive is created.
    QFile::remove(f.run.dataFolder + "/Corvalis.dbf");
    QFile::remove(f.run.dataFolder + "/Log.dbf");
    f.prompter.fileAnswers << f.dir.filePath("Copies/a.crv");
    f.click("SaveBut");
    EXPECT_EQ(f.titles(), QStringList({"Salvare"}));
    EXPECT_EQ(f.prompter.lastText(), "\nNu pot scrie pe harddisk!!");
    EXPECT_FALSE(f.window->isVisible());
    EXPECT_FALSE(QFileInfo::exists(f.dir.filePath("Copies/a.crv")));
}

TEST(BackupWindowSave, WriteErrorIsShownAndTheWindowCloses) {
    Fixture f;
    // The parent folders do not exist, so writing the archive fails.
    f.prompter.fileAnswers << f.dir.filePath("Missing/Folder/a.crv");
    f.click("SaveBut");
    EXPECT_EQ(f.titles(), QStringList({"Salvare date"}));
    EXPECT_TRUE(f.prompter.lastText().startsWith("Nu pot scrie salvarea"))
        << f.prompter.lastText().toStdString();
    EXPECT_FALSE(f.window->isVisible());
}

TEST(BackupWindowRestore, ReplacesTheDatabaseKeepsTheOldInDataBAKAndEndsTheRun) {
    Fixture f;
    writeAll(f.run.dataFolder + "/Stoc.dbf", "only here");
    const QString archive =
        f.archiveOf({{"Corvalis.dbf", "restored investments"}, {"Log.dbf", "restored log"}});
    // Counts the databaseRestored signals; exactly one is expected.
    QSignalSpy spy(f.window.get(), &BackupWindow::databaseRestored);
    f.prompter.mesajAnswers << ResultDa;
    f.prompter.fileAnswers << archive;
    f.click("LoadBut");
    EXPECT_EQ(f.prompter.fileTitles, QStringList({"Indicati o salvare CORVALIS!"}));
    EXPECT_EQ(f.titles(), QStringList({"Incarcare date", "Informatie"}));
    EXPECT_EQ(f.prompter.lastText(),
              "Restaurare incheiata cu succes !\nVa rog sa porniti programul din nou !");
    EXPECT_TRUE(f.window->restored());
    EXPECT_EQ(spy.count(), 1);
    EXPECT_FALSE(f.window->isVisible());
    // The data folder holds only the archive's tables, so Stoc.dbf is gone from it. DataBAK keeps
    // it with the other old tables.
    EXPECT_EQ(picture(f.run.dataFolder),
              (Picture{{"Corvalis.dbf", "restored investments"}, {"Log.dbf", "restored log"}}));
    EXPECT_EQ(picture(f.run.workFolder + "/DataBAK"),
              (Picture{{"Corvalis.dbf", "current investments"},
                       {"Log.dbf", "current log"},
                       {"Stoc.dbf", "only here"}}));
    EXPECT_TRUE(QDir(f.run.workFolder + "/Temp")
                    .entryList(QDir::NoDotAndDotDot | QDir::AllEntries)
                    .isEmpty());

    // A second restore puts the database of just before it into DataBAK.
    Fixture& g = f;
    g.window->prepareShowing();
    g.window->show();
    const QString second = g.archiveOf({{"Corvalis.dbf", "second"}}, "second.crv");
    g.prompter.mesajAnswers << ResultDa;
    g.prompter.fileAnswers << second;
    g.click("LoadBut");
    // DataBAK now holds the tables from just before the second restore. The first restore's
    // DataBAK contents, including Stoc.dbf, are not kept.
    EXPECT_EQ(picture(f.run.workFolder + "/DataBAK"),
              (Picture{{"Corvalis.dbf", "restored investments"}, {"Log.dbf", "restored log"}}));
}

TEST(BackupWindowRestore, FailuresLeaveTheDatabaseAndDataBAKUntouched) {
    struct Case {
        const char* what;
        std::function<QString(Fixture&)> archive;
    };
    const QList<Case> cases = {
        {"damaged",
         [](Fixture& f) {
             const QString a = f.archiveOf({{"Corvalis.dbf", QByteArray(5000, 'x')}});
             QByteArray bytes = readAll(a);
             // Flips bits in one byte of a 5,000-byte table's archive.
             bytes[40] = char(bytes[40] ^ 0x5A);
             writeAll(a, bytes);
             return a;
         }},
        {"truncated",
         [](Fixture& f) {
             const QString a = f.archiveOf({{"Corvalis.dbf", "restored"}});
             writeAll(a, readAll(a).chopped(3));
             return a;
         }},
        {"no entries",
         [](Fixture& f) {
             // An archive of four zero bytes.
             writeAll(f.dir.filePath("zero.crv"), QByteArray(4, 0));
             return f.dir.filePath("zero.crv");
         }},
        {"missing file", [](Fixture& f) { return f.dir.filePath("nope.crv"); }},
        {"hostile name",
         [](Fixture& f) {
             // An archive built by hand, with an entry name that leads out of the scratch folder.
             QByteArray b = QByteArray::fromHex("01000000"
                                                "0f000000") +
                            "../Data/Log.dbf" +
                            QByteArray::fromHex("01000000"
                                                "789cab000000790079");
             writeAll(f.dir.filePath("evil.crv"), b);
             return f.dir.filePath("evil.crv");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        // An earlier DataBAK is present, so the test can show that a failed restore leaves it
        // untouched.
        QDir().mkpath(f.run.workFolder + "/DataBAK");
        writeAll(f.run.workFolder + "/DataBAK/Corvalis.dbf", "from an older restore");
        const QString archive = c.archive(f);
        const Picture data = picture(f.run.dataFolder),
                      bak = picture(f.run.workFolder + "/DataBAK");
        f.prompter.mesajAnswers << ResultDa;
        f.prompter.fileAnswers << archive;
        f.click("LoadBut");
        // The confirmation question, then the failure message.
        EXPECT_EQ(f.titles(), QStringList({"Incarcare date", "Restaurare date"}));
        EXPECT_TRUE(f.prompter.lastText().startsWith("Restaurare esuata!"))
            << f.prompter.lastText().toStdString();
        EXPECT_FALSE(f.window->restored());
        EXPECT_FALSE(f.window->isVisible());
        EXPECT_EQ(picture(f.run.dataFolder), data);
        EXPECT_EQ(picture(f.run.workFolder + "/DataBAK"), bak);
        // The scratch folder is removed after the failure as well.
        EXPECT_FALSE(QFileInfo::exists(f.run.workFolder + "/Temp/ZOR0"));
    }
}

// Makes the n-th copy or rename fail.
class FailingOps : public FileOps {
public:
    // The default of 0 fails the very first call. The counter is tested before the real operation,
    // so the failing call writes nothing.
    int failAt = 0, calls = 0;
    bool rename(const QString& a, const QString& b) override {
        return calls++ != failAt && FileOps::rename(a, b);
    }
    bool copy(const QString& a, const QString& b) override {
        return calls++ != failAt && FileOps::copy(a, b);
    }
};

TEST(BackupWindowRestore, FailureHalfWayPutsTheOldDatabaseBack) {
    for (int failAt : {1, 3, 5}) { // second copy, the moves into DataBAK, the last rename
        SCOPED_TRACE(failAt);
        Fixture f;
        FailingOps ops;
        ops.failAt = failAt;
        // From here on, the window's actions perform their copies and renames through ops, so the
        // chosen step fails.
        f.window->actions().setFileOps(ops);
        const QString archive = f.archiveOf({{"Corvalis.dbf", "new"}, {"Log.dbf", "new log"}});
        const Picture data = picture(f.run.dataFolder);
        f.prompter.mesajAnswers << ResultDa;
        f.prompter.fileAnswers << archive;
        f.click("LoadBut");
        EXPECT_TRUE(f.prompter.lastText().contains("Datele curente au ramas neschimbate"))
            << f.prompter.lastText().toStdString();
        EXPECT_EQ(picture(f.run.dataFolder), data);
        EXPECT_FALSE(f.window->restored());
    }
}

TEST(BackupWindowRestore, NoScratchFolderIsReportedAndChangesNothing) {
    Fixture f;
    const QString archive = f.archiveOf({{"Corvalis.dbf", "new"}});
    // A file named Temp stands where the scratch folders are made, so no scratch folder can be
    // created.
    writeAll(f.run.workFolder + "/Temp", "a file where the scratch folders go");
    const Picture data = picture(f.run.dataFolder);
    f.prompter.mesajAnswers << ResultDa;
    f.prompter.fileAnswers << archive;
    f.click("LoadBut");
    // The first title is the confirmation question, and the second reports that nothing can be
    // written.
    EXPECT_EQ(f.titles(), QStringList({"Incarcare date", "Incarcare date"}));
    EXPECT_EQ(f.prompter.lastText(), "\nNu pot scrie pe harddisk!");
    EXPECT_EQ(picture(f.run.dataFolder), data);
    EXPECT_FALSE(f.window->isVisible());
}

TEST(BackupActions, PackForTheRemoteUploadTellsWhenThereIsNothing) {
    Fixture f;
    // The path has no extension, and the archive is written there as given, with the two tables.
    EXPECT_TRUE(f.window->actions().PackDataFolder(f.dir.filePath("Srv")));
    EXPECT_EQ(ListArchive(f.dir.filePath("Srv")).size(), 2);
    QFile::remove(f.run.dataFolder + "/Corvalis.dbf");
    QFile::remove(f.run.dataFolder + "/Log.dbf");
    // With no tables, the pack returns false, shows the "Salvare" message and creates no file.
    EXPECT_FALSE(f.window->actions().PackDataFolder(f.dir.filePath("Srv2")));
    EXPECT_EQ(f.titles(), QStringList({"Salvare"}));
    EXPECT_FALSE(QFileInfo::exists(f.dir.filePath("Srv2")));
}

TEST(BackupWindowRestore, NuOrCancelledDialogChangesNothing) {
    Fixture f;
    // Nu stops the restore before any file dialog opens.
    f.prompter.mesajAnswers << ResultNu;
    f.click("LoadBut");
    EXPECT_TRUE(f.prompter.fileTitles.isEmpty());
    f.prompter.mesajAnswers << ResultDa; // then the file dialog is cancelled
    f.click("LoadBut");
    // Da opens the file dialog once; it gets no answer, and the window stays open.
    EXPECT_EQ(f.prompter.fileTitles.size(), 1);
    EXPECT_TRUE(f.window->isVisible());
}

TEST(BackupWindow, ArchiveModeDisablesRestoreButSavingWorks) {
    Fixture f;
    // The opened archive is set after construction, so prepareShowing is run again to pick it up.
    f.run.openedArchive = f.dir.filePath("x.crv");
    f.window->prepareShowing();
    EXPECT_FALSE(f.window->findChild<QPushButton*>("LoadBut")->isEnabled());
    EXPECT_TRUE(f.window->findChild<QPushButton*>("SaveBut")->isEnabled());
}

TEST(BackupWindow, RemoteButtonOpensTheRemoteWindowWithNoArchive) {
    Fixture f;
    f.click("ServBut");
    // The remote window is opened with an empty path, meaning no archive.
    EXPECT_EQ(f.remoteCalls, QStringList({QString()}));
    EXPECT_FALSE(f.window->isVisible());
}

TEST(BackupWindow, EscapeClosesWithoutAction) {
    Fixture f;
    QTest::keyClick(f.window.get(), Qt::Key_Escape);
    EXPECT_FALSE(f.window->isVisible());
    // Escape closes the window without showing any message.
    EXPECT_TRUE(f.prompter.messages.isEmpty());
}

// Remembers where each save dialog was asked to start.
struct StartRecordingPrompter : ScriptedPrompter {
    QStringList startedIn;
    // Records the suggested start folder, then behaves like the scripted prompter. With no file
    // answers queued, each dialog is cancelled.
    QString saveFileName(QObject* parent, const QString& title, const QString& suggested,
                         const QString& filter) override {
        startedIn << suggested;
        return ScriptedPrompter::saveFileName(parent, title, suggested, filter);
    }
};

TEST(BackupWindowSave, TheSaveDialogStartsInTheBackupFolderNeverInTheData) {
    QTemporaryDir dir;
    RunContext run;
    run.programFolder = run.workFolder = dir.filePath("Program");
    run.systemFolder = dir.filePath("Sys");
    run.dataFolder = run.localDataFolder = run.workFolder + "/Data";
    QDir().mkpath(run.dataFolder);
    QDir().mkpath(run.systemFolder);
    // Salvari_Date is created, but Sters is not, so the "folder gone" case names a missing folder.
    QDir().mkpath(dir.filePath("Salvari_Date"));
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // When the setting names an existing folder outside the data, the dialog starts there. When it
    // is empty, "-", missing, or the data folder, the dialog starts in Documents.
    const struct {
        const char* what;
        QString setting;
        QString expected;
    } cases[] = {
        {"backup folder set", dir.filePath("Salvari_Date"), dir.filePath("Salvari_Date")},
        {"none yet", QString(), documents},
        {"turned off", "-", documents},
        {"folder gone", dir.filePath("Sters"), documents},
        {"the data folder", run.dataFolder, documents},
    };
    StartRecordingPrompter prompter;
    NullProgress progress;
    // One window serves every case, so the setting must be read again on each click.
    BackupWindow window(run, prompter, progress);
    window.prepareShowing();
    window.show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Settings(run).WriteMachineSetting(keys::CALESALVARI, c.setting);
        prompter.startedIn.clear();
        window.findChild<QPushButton*>("SaveBut")->click(); // the dialog is cancelled
        ASSERT_EQ(prompter.startedIn.size(), 1);
        EXPECT_EQ(prompter.startedIn[0], c.expected);
        // Checked apart from the expected value: the start folder never equals the data folder,
        // even after path cleaning.
        EXPECT_NE(QDir::cleanPath(prompter.startedIn[0]), QDir::cleanPath(run.dataFolder));
    }
}

TEST(BackupWindow, TabWalksTheButtonsInOrder) {
    Fixture f;
    // The window is made active so that focus and key clicks reach its buttons.
    QApplication::setActiveWindow(f.window.get());
    f.window->findChild<QPushButton*>("SaveBut")->setFocus();
    // Reads the focused widget's name afresh after each key click.
    auto focused = [&] { return f.window->focusWidget()->objectName(); };
    QStringList order;
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(f.window->focusWidget(), Qt::Key_Tab);
        order << focused();
    }
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(f.window->focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        order << focused();
    }
    // Starting at SaveBut, three Tabs go round the three buttons and back, and three Shift+Tabs
    // retrace them in reverse.
    EXPECT_EQ(order,
              (QStringList{"LoadBut", "ServBut", "SaveBut", "ServBut", "LoadBut", "SaveBut"}));
}

TEST(BackupWindow, DestructiveQuestionsOfferDaAndNuAndNuChangesNothing) {
    // Enter on these questions answers Nu (the message dialog gives Nu the
    // focus when it shows Da and Nu); here Nu is what the user answers.
    Fixture f;
    const Picture before = picture(f.run.dataFolder);
    f.prompter.mesajAnswers << ResultNu;
    // The restore's warning is answered Nu before any file is chosen.
    f.click("LoadBut");
    writeAll(f.dir.filePath("Copies/old.crv"), "old archive");
    f.prompter.fileAnswers << f.dir.filePath("Copies/old.crv");
    f.prompter.mesajAnswers << ResultNu;
    // The existing archive is chosen as the save target, and the replace question is answered Nu.
    f.click("SaveBut");
    ASSERT_EQ(f.prompter.messages.size(), 2);
    EXPECT_EQ(f.prompter.messages[0].title, "Incarcare date");
    EXPECT_EQ(f.prompter.messages[0].kind, KindWarning);
    EXPECT_EQ(f.prompter.messages[1].title, "Atentionare");
    for (const auto& m : f.prompter.messages)
        EXPECT_EQ(m.buttons, BtnDa | BtnNu) << m.title.toStdString();
    EXPECT_EQ(picture(f.run.dataFolder), before);
    EXPECT_EQ(readAll(f.dir.filePath("Copies/old.crv")), "old archive");
    EXPECT_FALSE(f.window->restored());
}

} // namespace
} // namespace corvalis
