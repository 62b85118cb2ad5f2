/*
 * Tests the history log against a table on disk. EnsureLogTable creates the log table in the data
 * folder, and AppendLogEntry adds a row with the next id and the time from a supplied clock.
 * LoadLog reads the rows back in id order, and TrimLog drops old ids. Each test builds a fresh
 * temporary folder with contextIn and calls EnsureLogTable before anything else, so the table on
 * disk is the only shared state. insertIds writes rows straight through the SQL engine to set up
 * ids the helpers did not make.
 */
#include "history/HistoryLog.h"
#include "core/Error.h"
#include "core/Settings.h"
#include "dbf/Query.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace corvalis;
using namespace corvalis::history;

namespace {

// Points every folder at the temporary one, and both data folders at its Data subfolder, where the
// log lives.
RunContext contextIn(const QString& folder) {
    RunContext run;
    run.programFolder = run.workFolder = run.systemFolder = folder;
    run.dataFolder = run.localDataFolder = folder + QStringLiteral("/Data");
    run.operatorName = QStringLiteral("PC-PRIMARIE - ion");
    return run;
}

// A fixed clock, so the date and time in each entry are known.
QDateTime fixedNow() {
    return QDateTime(QDate(2026, 3, 9), QTime(14, 5, 7));
}

void insertIds(const RunContext& run, int from, int to) {
    // The statement is built once and re-executed with a new ID each time. It names Log.dbf while
    // EnsureLogTable creates Log.DBF, so the lookup must not depend on case.
    engine::Query q(QStringLiteral("INSERT INTO \"%1/Log.dbf\" (IDLOG, DATAL, ORA, ACTIUNE, "
                                   "UTILIZATOR) VALUES (:ID, \"01.01.2026\", \"10:00:00\", "
                                   "\"x\", \"y\")")
                        .arg(run.dataFolder));
    for (int id = from; id <= to; ++id) {
        q.setInteger(QStringLiteral("ID"), id);
        q.execute();
    }
}

} // namespace

TEST(HistoryLog, NewFolderGetsTheTableAndTheFirstEntryHasIdOne) {
    QTemporaryDir dir;
    RunContext run = contextIn(dir.path());
    EnsureLogTable(run);
    EXPECT_TRUE(QDir(run.dataFolder).entryList(QDir::Files).contains(QStringLiteral("Log.DBF")));
    AppendLogEntry(run, QStringLiteral("Pornire program"), fixedNow);
    const QVector<LogEntry> entries = LoadLog(run);
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].IDLOG, 1);
    EXPECT_EQ(entries[0].DATAL, QDate(2026, 3, 9));
    EXPECT_EQ(entries[0].ORA, QStringLiteral("14:05:07"));
    EXPECT_EQ(entries[0].ACTIUNE, QStringLiteral("Pornire program"));
    // The 17-character operator name is cut to 16, dropping the final n.
    EXPECT_EQ(entries[0].UTILIZATOR, QStringLiteral("PC-PRIMARIE - io"));
    // A second call finds the table whatever the case of its name.
    const QByteArray before = test::readAll(run.dataFolder + QStringLiteral("/Log.DBF"));
    // Running it again must leave the file byte for byte as it was.
    EnsureLogTable(run);
    EXPECT_EQ(test::readAll(run.dataFolder + QStringLiteral("/Log.DBF")), before);
}

TEST(HistoryLog, TextsWithDoubleQuotesAreStoredAsTheyAre) {
    QTemporaryDir dir;
    RunContext run = contextIn(dir.path());
    run.operatorName = QStringLiteral("SRV\"01 - a\"b), (\"x");
    EnsureLogTable(run);
    AppendLogEntry(run, QStringLiteral("Stergere \"12\" pozitii"), fixedNow);
    AppendLogEntry(run, QStringLiteral("Copiere investitii 2026 in 2027"), fixedNow);
    const QVector<LogEntry> entries = LoadLog(run);
    ASSERT_EQ(entries.size(), 2);
    // Quotes and brackets in the name are kept; only its length is cut to 16.
    EXPECT_EQ(entries[0].UTILIZATOR, run.operatorName.left(16));
    EXPECT_EQ(entries[0].ACTIUNE, QStringLiteral("Stergere \"12\" pozitii"));
    EXPECT_EQ(entries[1].IDLOG, 2);
}

TEST(HistoryLog, FailedInsertLeavesAGapInTheIds) {
    QTemporaryDir dir;
    RunContext run = contextIn(dir.path());
    EnsureLogTable(run);
    // The character cannot be stored, so the append throws. Its id is still used up, and the next
    // entry gets 2.
    EXPECT_THROW(AppendLogEntry(run, QStringLiteral("pod \u4e2d"), fixedNow), Error);
    AppendLogEntry(run, QStringLiteral("Inchidere Program."), fixedNow);
    const QVector<LogEntry> entries = LoadLog(run);
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].IDLOG, 2);
}

TEST(HistoryLog, TrimKeepsTheLastThousandIds) {
    struct Case {
        int last;
        qint64 firstKept;
        int kept;
    };
    // Trimming keeps ids from the last one minus 1000 upward. With 1500 that is 500 to 1500, 1001
    // rows; with 1000 or fewer, nothing goes.
    const Case cases[] = {{999, 1, 999}, {1000, 1, 1000}, {1500, 500, 1001}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.last);
        QTemporaryDir dir;
        RunContext run = contextIn(dir.path());
        EnsureLogTable(run);
        insertIds(run, 1, c.last);
        TrimLog(run);
        const QVector<LogEntry> entries = LoadLog(run);
        ASSERT_EQ(entries.size(), c.kept);
        EXPECT_EQ(entries.front().IDLOG, c.firstKept);
        EXPECT_EQ(entries.back().IDLOG, c.last);
    }
}

TEST(HistoryLog, ViewerOrderFollowsTheIds) {
    QTemporaryDir dir;
    RunContext run = contextIn(dir.path());
    EnsureLogTable(run);
    // The rows are inserted as 7, then 3, yet LoadLog returns them by id.
    insertIds(run, 7, 7);
    insertIds(run, 3, 3);
    const QVector<LogEntry> entries = LoadLog(run);
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].IDLOG, 3);
    EXPECT_EQ(entries[1].IDLOG, 7);
}
