// Every batch the store runs as one operation is all or nothing for the next
// opener, wherever the process was killed, and two imports racing into one
// empty year store it once.
#include "core/Error.h"
#include "dbf/Journal.h"
#include "register/store/InvestmentStore.h"
#include "tests/support/Faults.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <iostream>
#include <sys/wait.h>
#include <unistd.h>

using namespace corvalis;
using namespace corvalis::store;

namespace {

// n % 30 keeps GRUP within 1 to 30, so every row is valid. The amounts vary with n, so rows differ
// from one another.
TInvestitie position(int year, int n) {
    TInvestitie p;
    p.ANUL = year;
    p.GRUP = 1 + n % 30;
    p.NUME = QStringLiteral("Pozitia %1 a anului %2").arg(n).arg(year);
    p.V[0][1] = Amount::fromInt(100 + n);
    p.V[1][5] = Amount::fromInt(n);
    return p;
}

TInvestitieList positions(int year, int count) {
    TInvestitieList list;
    for (int i = 0; i < count; ++i)
        list.append(position(year, i));
    return list;
}

// sawNone and sawAll each read the table after a kill. They tell whether none or all of the
// batch's change is visible.
struct Batch {
    const char* name;
    std::function<void(const QString& folder)> run;
    // Given the year rows after a kill: none / all of the change?
    std::function<bool(const QString&folder)> sawNone, sawAll;
};

// 40 rows of 2026 are restored before each run. A later save's first id, kBase + 1, depends on
// this count.
constexpr int kBase = 40; // rows of 2026 before every run

// The count goes through LoadYear, which is how this process opens the table as the next opener.
bool yearIs(const QString& folder, int year, int count) {
    return LoadYear(folder, year).size() == count;
}

} // namespace

// Each batch runs over and over in a child that is killed at kill point 0, 1, 2 and on. This goes
// on until a run finishes before its kill point. After every kill the table must show either the
// whole change or none of it, with no journal left.
TEST(CrashAtomicity, EveryStoreBatchIsWholeOrNothingAfterAKillAtAnyWrite) {
    QTemporaryDir dir;
    const QString folder = dir.path();
    TInvestitieList base = positions(2026, kBase);
    SaveNewPositions(folder, base);
    const QString table = TablePath(folder);
    // These bytes restore the table before each run, so each kill point starts from the same file.
    const QByteArray baseBytes = test::readAll(table);
    // The loaded rows are the reference for the "none" outcome of the delete and update batches.
    const TInvestitieList baseRows = LoadYear(folder, 2026);

    // Row 7 is changed in its name and one amount, so a half-written update would show as a
    // difference from both baseRows and the expected rows.
    TInvestitie edited = baseRows[7];
    edited.NUME = QStringLiteral("Nume schimbat");
    edited.V[1][5] = Amount::fromInt(99);
    const Batch batches[] = {
        {"save new positions",
         [](const QString& f) {
             TInvestitieList list = positions(2027, 60);
             SaveNewPositions(f, list);
         },
         [](const QString& f) { return yearIs(f, 2027, 0); },
         [](const QString& f) { return yearIs(f, 2027, 60); }},
        {"copy year", [](const QString& f) { CopyYear(f, 2026, 2028); },
         [](const QString& f) { return yearIs(f, 2028, 0); },
         [](const QString& f) { return yearIs(f, 2028, kBase); }},
        {"delete year", [](const QString& f) { DeleteYear(f, 2026); },
         [&](const QString& f) { return LoadYear(f, 2026) == baseRows; },
         [](const QString& f) { return yearIs(f, 2026, 0); }},
        {"update",
         [&](const QString& f) {
             TInvestitie p = edited;
             SavePosition(f, p);
         },
         [&](const QString& f) { return LoadYear(f, 2026) == baseRows; },
         [&](const QString& f) {
             TInvestitieList expected = baseRows;
             expected[7] = edited;
             return LoadYear(f, 2026) == expected;
         }},
    };
    for (const Batch& batch : batches) {
        SCOPED_TRACE(batch.name);
        test::KillFigures figures;
        for (int killAt = 0;; ++killAt) {
            // The restore comes before the run, so a table left partly changed by the previous
            // kill point cannot carry over.
            test::writeAll(table, baseBytes);
            const test::ChildEnd end = test::RunKilledAt(killAt, [&] { batch.run(folder); });
            // Failed is never accepted. Only a kill (Killed) or a completed batch (Finished) may
            // end a run.
            ASSERT_NE(end, test::ChildEnd::Failed) << "kill point " << killAt;
            ++figures.runs;
            // This process is the next opener: it finds the journal, if any,
            // and plays it back before reading.
            const bool none = batch.sawNone(folder), all = batch.sawAll(folder);
            // A result that is neither none nor all means a kill exposed a partly applied batch.
            EXPECT_TRUE(none || all) << "kill point " << killAt;
            // Reading the year must have played back and removed any journal the killed child left
            // behind.
            EXPECT_FALSE(QFileInfo::exists(engine::JournalPathFor(table)));
            // The first run that finishes shows that every earlier kill point fell inside the
            // batch, so the loop stops here.
            if (end == test::ChildEnd::Finished) {
                EXPECT_TRUE(all);
                break;
            }
            ++figures.killed;
            figures.sawNone += none;
            // all is counted only when none is false. In the "update" batch, for one, the two
            // differ only by row 7, so one outcome can never satisfy both.
            figures.sawAll += all && !none;
            // Rows of the other year are never touched by a failed batch.
            if (std::string(batch.name) != "delete year" && std::string(batch.name) != "update") {
                EXPECT_EQ(LoadYear(folder, 2026), baseRows);
            }
        }
        std::cout << "[ kills    ] " << batch.name << ": " << figures.summary().toStdString()
                  << std::endl;
        // Both counts must be positive: the batch was killed at least once, and at least one kill
        // fell before its change became visible.
        EXPECT_GT(figures.killed, 0);
        EXPECT_GT(figures.sawNone, 0);
    }
    // After a kill the batch can simply be run again.
    test::writeAll(table, baseBytes);
    // A save killed at point 30 must leave room for a full rerun.
    ASSERT_EQ(test::RunKilledAt(30,
                                [&] {
                                    TInvestitieList list = positions(2027, 60);
                                    SaveNewPositions(folder, list);
                                }),
              test::ChildEnd::Killed);
    TInvestitieList again = positions(2027, 60);
    SaveNewPositions(folder, again);
    EXPECT_TRUE(yearIs(folder, 2027, 60));
    // The rerun gets id 41, kBase + 1, so the killed attempt used up no ids.
    EXPECT_EQ(again.first().IDINV, kBase + 1);
}

// Each batch runs under a disk that runs out of space after budget bytes. The budget grows by 997
// until the batch succeeds. Every failure must carry the disk-full message and leave the table
// byte for byte as it was, with no journal.
TEST(CrashAtomicity, AFailedWriteLeavesTheTableAsItWas) {
    QTemporaryDir dir;
    const QString folder = dir.path();
    TInvestitieList base = positions(2026, 10);
    SaveNewPositions(folder, base);
    const QByteArray before = test::readAll(TablePath(folder));
    const std::function<void()> batches[] = {
        [&] {
            TInvestitieList list = positions(2027, 100);
            SaveNewPositions(folder, list);
        },
        [&] { DeleteYear(folder, 2026); },
        [&] { CopyYear(folder, 2026, 2027); },
    };
    int failures = 0;
    for (const auto& batch : batches) {
        // A disk that fills up at every step of the way, up to enough room.
        for (qint64 budget = 0;; budget += 997) {
            SCOPED_TRACE(budget);
            test::writeAll(TablePath(folder), before);
            bool failed = false;
            {
                // The limit lasts only for this block, so reading the table afterwards is not held
                // back by it.
                test::DiskFullAfter full(budget);
                try {
                    batch();
                } catch (const Error& e) {
                    failed = true;
                    EXPECT_TRUE(e.message().contains(QStringLiteral("discul este plin")))
                        << e.message().toStdString();
                }
            }
            // The first budget that lets the batch finish ends that batch's loop.
            if (!failed)
                break;
            ++failures;
            EXPECT_EQ(test::readAll(TablePath(folder)), before);
            EXPECT_FALSE(QFileInfo::exists(engine::JournalPathFor(TablePath(folder))));
        }
    }
    // At least 90 failing budgets are expected across the three batches, each failure checked
    // above.
    EXPECT_GE(failures, 90); // every budget below what the batch needs
}

// In each round two forked children try to fill one empty year with 30 rows. Exit 0 means stored,
// 1 means refused and 3 means an exception. Exactly one must store, and the year must hold 30
// rows, not 60.
TEST(CrashAtomicity, TwoImportsIntoOneEmptyYearStoreItOnce) {
    // Many rounds of two processes racing to fill the same empty year.
    QTemporaryDir dir;
    const QString folder = dir.path();
    // The table exists before any child starts, so each round's race is only over the year.
    EnsureTable(folder);
    for (int round = 0; round < 20; ++round) {
        const int year = 2030 + round;
        // Both children are forked before either is waited for, so their saves can overlap.
        pid_t children[2];
        for (pid_t& child : children) {
            child = ::fork();
            if (child == 0) {
                TInvestitieList list = positions(year, 30);
                bool stored = false;
                try {
                    stored = SaveNewPositionsIntoEmptyYear(folder, year, list);
                } catch (...) {
                    ::_exit(3);
                }
                ::_exit(stored ? 0 : 1);
            }
        }
        int stored = 0;
        for (pid_t child : children) {
            int status = 0;
            ::waitpid(child, &status, 0);
            ASSERT_TRUE(WIFEXITED(status));
            // Status 3 means the save threw instead of answering true or false, and that fails the
            // test.
            ASSERT_NE(WEXITSTATUS(status), 3);
            stored += WEXITSTATUS(status) == 0;
        }
        EXPECT_EQ(stored, 1) << "round " << round;
        EXPECT_EQ(LoadYear(folder, year).size(), 30) << "round " << round;
    }
}

// Two children copy the 20 rows of 2026 into one empty target year at once. Exactly one may
// succeed, and the target must end with 20 rows. A copy that checked the target before taking the
// write lock could let both succeed and leave 40.
TEST(CrashAtomicity, CopyYearChecksTheTargetUnderTheWriteLock) {
    QTemporaryDir dir;
    const QString folder = dir.path();
    TInvestitieList base = positions(2026, 20);
    SaveNewPositions(folder, base);
    for (int round = 0; round < 10; ++round) {
        const int target = 2040 + round;
        pid_t children[2];
        for (pid_t& child : children) {
            child = ::fork();
            if (child == 0) {
                try {
                    CopyYear(folder, 2026, target);
                } catch (const Error&) {
                    ::_exit(1);
                }
                ::_exit(0);
            }
        }
        int copied = 0;
        for (pid_t child : children) {
            int status = 0;
            ::waitpid(child, &status, 0);
            // A child killed by a signal, or exiting through the Error path, counts as not copied.
            copied += WIFEXITED(status) && WEXITSTATUS(status) == 0;
        }
        EXPECT_EQ(copied, 1);
        EXPECT_EQ(LoadYear(folder, target).size(), 20);
    }
}
