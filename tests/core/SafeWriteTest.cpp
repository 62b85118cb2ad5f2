// Whole-file writes: on a full disk, at any byte, the old file stays and the
// temporary file goes; the error says why in Romanian.
#include "core/SafeWrite.h"
#include "core/Error.h"
#include "core/IniFile.h"
#include "core/Settings.h"
#include "tests/support/Faults.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <iostream>
#include <sys/stat.h>
#include <sys/sysmacros.h>

using namespace corvalis;

namespace {

// Gathers only the names the library recognises as safe-write leftovers, hidden files included, so
// each test can check that no temporary file remains after success or failure.
QStringList leftovers(const QString& folder) {
    QStringList names;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        if (IsSafeFileLeftover(name))
            names << name;
    return names;
}

} // namespace

TEST(SafeWrite, AFullDiskAtAnyByteKeepsTheOldFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Corvalis.set"));
    const QByteArray old = "[INDEX]\r\nIDLOG=45\r\n";
    test::writeAll(path, old);
    RunContext run;
    // All three folders point at the temporary directory, so Settings works on the Corvalis.set
    // just written; the final counter read of 45 shows this.
    run.dataFolder = run.localDataFolder = run.workFolder = dir.path();
    const Settings settings(run);
    struct Case {
        const char* what;
        // Each case reaches a whole-file write by a different path: a direct WriteFileSafely, a
        // setting write, and a counter step.
        std::function<void()> write;
    } cases[] = {
        {"safe file", [&] { WriteFileSafely(path, QByteArray(300, 'x')); }},
        {"setting", [&] { settings.WriteDataSetting(QStringLiteral("CONST"), "UNITATE", "X"); }},
        {"counter", [&] { settings.NextCounter(QStringLiteral("IDLOG")); }},
    };
    for (const Case& c : cases) {
        int failures = 0;
        // A disk that fills up at every byte, until there is room enough.
        for (qint64 budget = 0;; ++budget) {
            SCOPED_TRACE(std::string(c.what) + " after " + std::to_string(budget) + " bytes");
            QString message;
            {
                // DiskFullAfter sits inside braces so the limit is lifted before the checks and
                // the restore below touch the disk.
                test::DiskFullAfter full(budget);
                try {
                    c.write();
                } catch (const Error& e) {
                    message = e.message();
                }
            }
            // Checked after success and failure alike, so neither outcome may leave a temporary
            // file behind.
            EXPECT_TRUE(leftovers(dir.path()).isEmpty());
            if (message.isEmpty()) { // it fitted: put the old file back for the next case
                test::writeAll(path, old);
                break;
            }
            ++failures;
            EXPECT_TRUE(message.contains(QStringLiteral("discul este plin")))
                << message.toStdString();
            EXPECT_EQ(test::readAll(path), old);
        }
        // The old file is 19 bytes, and every new file is at least that long, so budgets 0 to 18
        // must all fail.
        EXPECT_GE(failures, 19) << c.what; // every budget below the new file's size
    }
    // Because the old file was put back after each case, the counter still reads 45, so none of
    // the failed attempts moved it.
    EXPECT_EQ(settings.NextCounter(QStringLiteral("IDLOG")), 45);
}

TEST(SafeWrite, ASettingsFileLargerThanTheReadLimitIsNotRewritten) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Corvalis.set"));
    QByteArray big = "[INDEX]\r\nIDLOG=7\r\n[PAD]\r\n";
    const QByteArray pad = "X=" + QByteArray(1000, 'p') + "\r\n";
    // Each padding line is 1004 bytes. They are added until the file passes 17 MiB, and CONST is
    // appended after all of them.
    while (big.size() < 17 * 1024 * 1024)
        big += pad;
    big += "[CONST]\r\nUNITATE=PRIMARIA\r\n";
    test::writeAll(path, big);
    // Reading reads what is there up to the limit.
    EXPECT_EQ(IniFile::read(path, QStringLiteral("INDEX"), QStringLiteral("IDLOG")),
              QStringLiteral("7"));
    // A rewrite built from a partial read would drop the sections past the limit, such as CONST.
    // So the write must be refused and every byte left in place.
    try {
        IniFile::write(path, QStringLiteral("INDEX"), QStringLiteral("IDLOG"), QStringLiteral("8"));
        ADD_FAILURE() << "a file read only in part was rewritten";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("prea mare"))) << e.message().toStdString();
    }
    EXPECT_EQ(test::readAll(path), big);
}

TEST(SafeWrite, KeepsThePermissionsOfTheFileItReplaces) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.json"));
    test::writeAll(path, "old");
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    WriteFileSafely(path, "new");
    EXPECT_EQ(test::readAll(path), QByteArray("new"));
    // The owner-only bits of the old file carry over; Qt also reports the user bits when the test
    // runs as the file's owner.
    EXPECT_EQ(QFile::permissions(path), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ReadUser | QFileDevice::WriteUser);
    EXPECT_TRUE(leftovers(dir.path()).isEmpty());
}

// An output never replaces or writes into a folder, a device node, a FIFO or
// a socket, nor the one a link leads to: the write is refused with a clear
// message and the entry stays what it was.
TEST(SafeWrite, SpecialEntriesAreNeverTargets) {
    QTemporaryDir dir;
    const QByteArray fifo = QFile::encodeName(dir.filePath("fifo"));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0666), 0);
    QDir().mkpath(dir.filePath("folder"));
    const QByteArray node = QFile::encodeName(dir.filePath("node"));
    // Creating a character device usually needs privilege, so when mknod fails the node case is
    // skipped instead of failing.
    const bool haveNode = ::mknod(node.constData(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    if (!haveNode)
        std::cout << "[ skipped  ] device node: mknod not permitted here" << std::endl;
    // A link to the FIFO, checked below to stay a link.
    QFile::link(dir.filePath("fifo"), dir.filePath("link-to-fifo"));
    struct Case {
        const char* name;
        mode_t type;
    } cases[] = {
        {"fifo", S_IFIFO},
        {"folder", S_IFDIR},
        {"node", S_IFCHR},
        {"link-to-fifo", S_IFLNK},
    };
    for (const Case& c : cases) {
        if (c.type == S_IFCHR && !haveNode)
            continue;
        SCOPED_TRACE(c.name);
        const QString target = dir.filePath(c.name);
        // Way 0 writes through WriteFileSafely. Way 1 commits a temporary file that was written
        // beforehand, and that file must be removed even though the commit is refused.
        for (int way = 0; way < 2; ++way) {
            try {
                if (way == 0) {
                    WriteFileSafely(target, "data");
                } else {
                    const QString temp = dir.filePath("made.tmp");
                    test::writeAll(temp, "data");
                    CommitFile(temp, target, QStringLiteral("Nu pot scrie raportul"));
                    EXPECT_FALSE(QFileInfo::exists(temp)) << "the temporary file goes";
                }
                ADD_FAILURE() << "written";
            } catch (const Error& e) {
                EXPECT_TRUE(e.message().contains(QStringLiteral("nu este un fisier obisnuit")))
                    << e.what();
            }
            // lstat, not stat, so the link case sees the link itself, still present and still a
            // link.
            struct stat st {};
            ASSERT_EQ(::lstat(QFile::encodeName(target).constData(), &st), 0);
            EXPECT_EQ(st.st_mode & S_IFMT, c.type);
        }
    }
    // Neither way may leave a temporary file in the folder after a refusal.
    EXPECT_TRUE(leftovers(dir.path()).isEmpty());
}
