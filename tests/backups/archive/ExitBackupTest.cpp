// The exit backup: the closing question of each mode, the dated names, the
// one-step replacement and what happens to the unpack folder of archive mode.
#include "backups/archive/ExitBackup.h"
#include "backups/archive/Archive.h"
#include "core/Error.h"
#include "tests/backups/archive/ArchiveTestUtil.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace corvalis {
namespace {

using test::writeAll;

// Sets up local mode: the work folder is the program folder, and the data folder Program/Data
// holds one table with known bytes.
struct RunFolders {
    QTemporaryDir dir;
    RunContext run;
    RunFolders() {
        run.programFolder = dir.filePath("Program");
        run.workFolder = run.programFolder;
        run.dataFolder = run.localDataFolder = run.programFolder + "/Data";
        QDir().mkpath(run.dataFolder);
        writeAll(run.dataFolder + "/Corvalis.dbf", "tables");
    }
    // Archive mode: the unpack folder is the work folder.
    void archiveMode() {
        // Archive mode: the opened archive sits in Stick, and the data is worked on in a separate
        // unpack folder holding changed bytes.
        run.openedArchive = dir.filePath("Stick/Lucru.crv");
        QDir().mkpath(dir.filePath("Stick"));
        writeAll(run.openedArchive, "the archive as it was opened");
        run.workFolder = dir.filePath("System/TEMP/DIR1");
        run.dataFolder = run.localDataFolder = run.workFolder + "/Data";
        QDir().mkpath(run.dataFolder);
        writeAll(run.dataFolder + "/Corvalis.dbf", "changed tables");
    }
};

// The title and whether a backup is offered depend on the mode and on the backup folder: "-" and a
// missing folder give no offer in local mode, a data folder other than the local one gives none,
// and archive mode offers even with "-".
TEST(ExitBackup, ClosingQuestionOfEachMode) {
    RunFolders r;
    const QString backups = r.dir.filePath("Salvari_Date");
    QDir().mkpath(backups);
    struct Case {
        const char* what;
        std::function<void(RunContext&)> setup;
        QString folder, title;
        bool offers;
    };
    const QList<Case> cases = {
        {"local with folder", [](RunContext&) {}, backups, "Salvare Automata", true},
        {"local switched off", [](RunContext&) {}, "-", "Inchidere program", false},
        {"local missing folder", [](RunContext&) {}, r.dir.filePath("nope"), "Inchidere program",
         false},
        {"network", [](RunContext& c) { c.dataFolder = "/srv/Data"; }, backups, "Inchidere program",
         false},
        {"archive", [](RunContext& c) { c.openedArchive = "/x.crv"; }, "-", "Salvare modificari",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case works on its own copy of the run, so one case's setup does not carry into the
        // next.
        RunContext run = r.run;
        c.setup(run);
        const ClosingQuestion q = ClosingQuestionFor(run, c.folder);
        EXPECT_EQ(q.title, c.title);
        EXPECT_EQ(q.offersBackup, c.offers);
    }
    EXPECT_EQ(ClosingQuestionFor(r.run, backups).text,
              "\nDoriti sa facem o copie la datele de azi?");
}

// Names are the date followed by a counter from 0; the second save on the same day gets _1, and
// the nested backup folder is created on the way.
TEST(ExitBackup, DatedNamesCountUpWithinADay) {
    RunFolders r;
    const QString backups = r.dir.filePath("Salvari/Date"); // created with its parents
    const QDate day(2026, 11, 8);
    NullProgress progress;
    EXPECT_EQ(WriteExitBackup(r.run, backups, day, progress), backups + "/20261108_0.crv");
    EXPECT_EQ(WriteExitBackup(r.run, backups, day, progress), backups + "/20261108_1.crv");
    EXPECT_EQ(ListArchive(backups + "/20261108_1.crv").first().name, "Corvalis.dbf");
    EXPECT_EQ(QDir(backups).entryList(QDir::Files | QDir::Hidden),
              QStringList({"20261108_0.crv", "20261108_1.crv"}));
    // In local mode the work folder is the program folder, so it must survive the save.
    EXPECT_TRUE(QFileInfo::exists(r.run.workFolder)); // never the program's folder
}

// In archive mode the save goes back to the opened archive, its path is returned, and the unpack
// folder is removed.
TEST(ExitBackup, ArchiveModeWritesBackAndDeletesTheUnpackFolder) {
    RunFolders r;
    r.archiveMode();
    NullProgress progress;
    EXPECT_EQ(WriteExitBackup(r.run, "-", QDate(2026, 1, 2), progress), r.run.openedArchive);
    EXPECT_FALSE(QFileInfo::exists(r.run.workFolder));
    QTemporaryDir out;
    UnpackArchive(r.run.openedArchive, out.path(), progress);
    EXPECT_EQ(test::readAll(out.filePath("Corvalis.dbf")), "changed tables");
}

// The archive's folder is replaced by a plain file, so the save fails; the error names the data
// folder, and the changed tables stay where they were.
TEST(ExitBackup, FailedArchiveModeSaveKeepsTheChangesAndSaysWhere) {
    RunFolders r;
    r.archiveMode();
    // The archive's folder has become a file: the save cannot be written there.
    QDir(r.dir.filePath("Stick")).removeRecursively();
    writeAll(r.dir.filePath("Stick"), "not a folder");
    NullProgress progress;
    try {
        WriteExitBackup(r.run, "-", QDate(2026, 1, 2), progress);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().startsWith("\nEroare la salvare! Nu am putut salva.\n"))
            << e.what();
        EXPECT_TRUE(e.message().contains(r.run.dataFolder)) << e.what();
    }
    EXPECT_EQ(test::readAll(r.run.dataFolder + "/Corvalis.dbf"), "changed tables");
}

// With no table left there is nothing to pack, so the save throws, and the backup folder keeps
// only its two earlier entries.
TEST(ExitBackup, FailedLocalSaveLeavesNoFileBehind) {
    RunFolders r;
    const QString backups = r.dir.filePath("Salvari_Date");
    QDir().mkpath(backups + "/20260102_0.crv");        // a folder under the first name is skipped
    writeAll(backups + "/20260102_1.CRV", "x");        // and the name in other case
    QFile::remove(r.run.dataFolder + "/Corvalis.dbf"); // nothing to save
    NullProgress progress;
    try {
        WriteExitBackup(r.run, backups, QDate(2026, 1, 2), progress);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().startsWith("\nEroare la salvare!")) << e.what();
        EXPECT_FALSE(e.message().contains("Modificarile au ramas")) << e.what();
    }
    EXPECT_EQ(QDir(backups).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({"20260102_0.crv", "20260102_1.CRV"}));
    // The next target skips _0, taken by a folder, and _1, taken in another case, and gives _2.
    EXPECT_EQ(ExitBackupTarget(r.run, backups, QDate(2026, 1, 2)), backups + "/20260102_2.crv");
}

} // namespace
} // namespace corvalis
