// An unpack over an existing folder killed at any step: the next recovery
// (run by the next unpack, restore or start) leaves the whole old set or the
// whole new one, and no staging folder.
#include "backups/archive/Archive.h"
#include "core/Progress.h"
#include "tests/support/Faults.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <iostream>

using namespace corvalis;

namespace {

// The three names that make up one set. An unpack must replace all of them together.
const QStringList kNames = {QStringLiteral("Corvalis.dbf"), QStringLiteral("Corvalis.set"),
                            QStringLiteral("Log.dbf")};

void writeSet(const QString& folder, const QByteArray& tag) {
    QDir().mkpath(folder);
    // Each file starts with its tag and its name, followed by 3,000 copies of the tag's first
    // byte.
    for (const QString& name : kNames)
        test::writeAll(folder + u'/' + name, tag + name.toUtf8() + QByteArray(3000, tag[0]));
}

// "old", "new", or "mixed" when the three files disagree.
QString stateOf(const QString& folder) {
    // The first file fixes the state, and the first file that disagrees returns "mixed". If all
    // three files are absent, the result is "missing", which the test rejects like "mixed".
    QString state;
    for (const QString& name : kNames) {
        const QByteArray bytes = test::readAll(folder + u'/' + name);
        const QString one = bytes.startsWith("old")   ? QStringLiteral("old")
                            : bytes.startsWith("new") ? QStringLiteral("new")
                                                      : QStringLiteral("missing");
        if (state.isEmpty())
            state = one;
        else if (state != one)
            return QStringLiteral("mixed");
    }
    return state;
}

QStringList staging(const QString& folder) {
    // Only folders are listed, and Hidden is needed for the dotted names.
    return QDir(folder).entryList({QStringLiteral(".unpack-*"), QStringLiteral(".replaced-*")},
                                  QDir::Dirs | QDir::Hidden);
}

} // namespace

// Kill points are tried in rising order until a run finishes unharmed. Before each run, the target
// is reset to the old set plus keep.txt.
TEST(UnpackRecovery, AKilledUnpackIsFinishedOrUndoneAsAWhole) {
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("source"));
    const QString target = dir.filePath(QStringLiteral("target"));
    const QString archive = dir.filePath(QStringLiteral("new.crv"));
    writeSet(source, "new");
    NullProgress progress;
    ASSERT_TRUE(PackDataFolder(source, archive, progress));

    test::KillFigures figures;
    int sawNew = 0;
    for (int killAt = 0;; ++killAt) {
        QDir(target).removeRecursively();
        writeSet(target, "old");
        test::writeAll(target + QStringLiteral("/keep.txt"), "mine");
        // The unpack runs under RunKilledAt, which reports whether it was killed, finished or
        // failed at the given kill point.
        const test::ChildEnd end = test::RunKilledAt(killAt, [&] {
            NullProgress quiet;
            UnpackArchive(archive, target, quiet);
        });
        // A failed run means something other than the kill went wrong, so it is not counted as a
        // kill.
        ASSERT_NE(end, test::ChildEnd::Failed) << "kill point " << killAt;
        ++figures.runs;
        // The recovery that the next start would run. It must settle the killed unpack either
        // forward or back.
        RecoverUnpack(target);
        const QString state = stateOf(target);
        EXPECT_TRUE(state == u"old" || state == u"new")
            << "kill point " << killAt << ": " << state.toStdString();
        EXPECT_TRUE(staging(target).isEmpty()) << "kill point " << killAt;
        EXPECT_EQ(test::readAll(target + QStringLiteral("/keep.txt")), QByteArray("mine"));
        // The run finished, so the kill point lay beyond the unpack's last step: the set must be
        // new, and the loop ends here.
        if (end == test::ChildEnd::Finished) {
            EXPECT_EQ(state, QStringLiteral("new"));
            break;
        }
        ++figures.killed;
        // A kill that left the old set counts as none of the unpack applied; a new set counts as
        // all of it.
        figures.sawNone += state == u"old";
        figures.sawAll += state == u"new";
        sawNew += state == u"new";
    }
    std::cout << "[ kills    ] unpack over a folder: " << figures.summary().toStdString()
              << std::endl;
    // At least one kill came early enough for the old set to be kept.
    EXPECT_GT(figures.sawNone, 0);
    EXPECT_GT(sawNew, 0); // killed after the commit mark: finished by the recovery
}

TEST(UnpackRecovery, TheNextUnpackCleansWhatAKilledOneLeft) {
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("source"));
    const QString target = dir.filePath(QStringLiteral("target"));
    const QString archive = dir.filePath(QStringLiteral("new.crv"));
    writeSet(source, "new");
    NullProgress progress;
    ASSERT_TRUE(PackDataFolder(source, archive, progress));
    writeSet(target, "old");
    ASSERT_EQ(test::RunKilledAt(2,
                                [&] {
                                    NullProgress quiet;
                                    UnpackArchive(archive, target, quiet);
                                }),
              test::ChildEnd::Killed);
    EXPECT_FALSE(staging(target).isEmpty());
    // This unpack in the same process must clear the leftovers before it does its own work.
    UnpackArchive(archive, target, progress);
    EXPECT_EQ(stateOf(target), QStringLiteral("new"));
    EXPECT_TRUE(staging(target).isEmpty());
}
