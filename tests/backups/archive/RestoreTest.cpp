// The replacing step of a restore: old or new database, never a mix, and
// "DataBAK" holds the replaced tables.
#include "backups/archive/Restore.h"
#include "core/Error.h"
#include "tests/backups/archive/ArchiveTestUtil.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace corvalis {
namespace {

using test::folderPicture;
using test::writeAll;
using Picture = QMap<QString, QByteArray>;

// Fails the n-th copy or rename (counted together from 0); -1 never fails.
class FailingOps : public FileOps {
public:
    // Copies and renames share one counter.
    int failAt = -1;
    int calls = 0;
    bool rename(const QString& from, const QString& to) override {
        return step() && FileOps::rename(from, to);
    }
    bool copy(const QString& from, const QString& to) override {
        return step() && FileOps::copy(from, to);
    }

private:
    // The call number is tested before the real operation runs, so the failing step touches
    // nothing on disk. Since the counter starts at 0 and only grows, a value below 0 is never
    // reached.
    bool step() { return calls++ != failAt; }
};

// The fixture covers: LOG.DBF in a different case from the incoming Log.dbf, Stoc.dbf present only
// in the old data, a lock file, an empty file, a subfolder, and a DataBAK left by an earlier
// restore.
struct Folders {
    QTemporaryDir dir;
    QString source = dir.filePath("Temp/ZOR0"), data = dir.filePath("Data"),
            backup = dir.filePath("DataBAK");
    Folders() {
        QDir().mkpath(source);
        QDir().mkpath(data + "/Sub");
        QDir().mkpath(backup);
        writeAll(source + "/Corvalis.dbf", "new investments");
        writeAll(source + "/Log.dbf", "new log");
        writeAll(data + "/Corvalis.dbf", "old investments");
        writeAll(data + "/LOG.DBF", "old log");
        writeAll(data + "/Stoc.dbf", "only in the old database");
        writeAll(data + "/.Corvalis.dbf.lock", "");
        writeAll(data + "/empty.txt", "");
        writeAll(data + "/Sub/keep.txt", "sub");
        writeAll(backup + "/Previous.dbf", "from the restore before");
    }
};

// The new tables replace their old namesakes, and the case-differing LOG.DBF gives way to Log.dbf.
// Stoc.dbf leaves the data folder. The lock file, the empty file and Sub stay.
TEST(Restore, ReplacesTheDatabaseAndKeepsTheOldOneInDataBAK) {
    Folders f;
    ReplaceDataFolderFiles(f.source, f.data, f.backup);
    EXPECT_EQ(folderPicture(f.data), (Picture{{".Corvalis.dbf.lock", ""},
                                              {"Corvalis.dbf", "new investments"},
                                              {"Log.dbf", "new log"},
                                              {"Sub/", ""},
                                              {"Sub/keep.txt", "sub"},
                                              {"empty.txt", ""}}));
    // Previous.dbf is gone: DataBAK now holds only the tables this restore replaced.
    EXPECT_EQ(folderPicture(f.backup), (Picture{{"Corvalis.dbf", "old investments"},
                                                {"LOG.DBF", "old log"},
                                                {"Stoc.dbf", "only in the old database"}}));
    // Nothing is left beside DataBAK either.
    EXPECT_EQ(QDir(f.dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({"Data", "DataBAK", "Temp"}));
}

// The number of steps is not hard-coded. One clean run counts them, and then each index in turn is
// made to fail.
TEST(Restore, AFailureAtAnyStepLeavesTheOldDatabaseAndDataBAK) {
    // Count the steps of a successful restore, then fail each one in turn.
    int steps;
    {
        Folders f;
        FailingOps ops;
        ReplaceDataFolderFiles(f.source, f.data, f.backup, ops);
        steps = ops.calls;
    }
    // More than six steps shows that the count really passed through the FileOps.
    ASSERT_GT(steps, 6);
    for (int failAt = 0; failAt < steps; ++failAt) {
        SCOPED_TRACE(failAt);
        Folders f;
        const Picture data = folderPicture(f.data), backup = folderPicture(f.backup);
        FailingOps ops;
        ops.failAt = failAt;
        try {
            ReplaceDataFolderFiles(f.source, f.data, f.backup, ops);
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_TRUE(e.message().contains("Datele curente au ramas neschimbate")) << e.what();
        }
        // After any failure, the data folder, DataBAK, and the list of folders beside them are all
        // as they were.
        EXPECT_EQ(folderPicture(f.data), data);
        EXPECT_EQ(folderPicture(f.backup), backup);
        EXPECT_EQ(
            QDir(f.dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList({"Data", "DataBAK", "Temp"}));
    }
}

TEST(Restore, EmptyFileUnderANewNameIsReplaced) {
    Folders f;
    // The old table exists only as an empty file under a name in a different case.
    writeAll(f.data + "/log.dbf", ""); // the empty twin of an incoming table
    QFile::remove(f.data + "/LOG.DBF");
    ReplaceDataFolderFiles(f.source, f.data, f.backup);
    EXPECT_EQ(test::readAll(f.data + "/Log.dbf"), "new log");
    const QStringList names = QDir(f.data).entryList(QDir::Files);
    EXPECT_TRUE(names.contains("Log.dbf"));
    // The incoming spelling wins, and the differently cased empty twin does not survive beside it.
    EXPECT_FALSE(names.contains("log.dbf"));
}

TEST(Restore, NothingToRestoreIsAnErrorAndChangesNothing) {
    Folders f;
    QDir(f.source).removeRecursively();
    QDir().mkpath(f.source);
    // A source whose only file is empty is treated as having nothing to restore.
    writeAll(f.source + "/empty.dbf", "");
    const Picture data = folderPicture(f.data);
    EXPECT_THROW(ReplaceDataFolderFiles(f.source, f.data, f.backup), Error);
    EXPECT_EQ(folderPicture(f.data), data);
}

} // namespace
} // namespace corvalis
