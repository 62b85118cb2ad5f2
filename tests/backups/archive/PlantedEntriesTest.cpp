// What already lies in a folder is not trusted either: links planted under the
// names of an unpack's staging folders, a restore's backup folder, long lists
// of names, the program's own file names, and archives larger than the disk.
#include "backups/archive/Archive.h"
#include "backups/archive/Restore.h"
#include "core/Error.h"
#include "tests/backups/archive/ArchiveTestUtil.h"
#include "tests/support/Faults.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace corvalis {
namespace {

using test::entryBytes;
using test::entryOf;
using test::folderPicture;
using test::le32;
using test::writeAll;
using test::zlibOf;

// A folder outside the data folder that a planted link points at.
struct Victim {
    // The folder the planted links point at. precious.dbf at the top and inner/deep.txt below it
    // make both a shallow and a recursive delete through a link show up in its picture.
    QString path;
    explicit Victim(const QString& p) : path(p) {
        QDir().mkpath(path + "/inner");
        writeAll(path + "/precious.dbf", "someone else's table");
        writeAll(path + "/inner/deep.txt", "someone else's file");
    }
};

// Each plant is tried twice: once through the start-up recovery and once through an ordinary
// unpack. Both times the victim must be unchanged, no .unpack-* or .replaced-* entry may remain,
// and precious.dbf must not appear in the data folder as a link.
TEST(PlantedLinks, RecoveryAndUnpackNeverFollowALink) {
    // One way of planting a link in the data folder, labelled for the trace.
    struct Plant {
        const char* what;
        std::function<void(const QString& data, const QString& victim)> plant;
    } plants[] = {
        {"staging folder as a link",
         [](const QString& data, const QString& victim) {
             // A link that carries a staging-folder name. Removing it must not empty the folder it
             // points at.
             QFile::link(victim, data + "/.unpack-anything");
         }},
        {"set-aside folder as a link",
         [](const QString& data, const QString& victim) {
             QFile::link(victim, data + "/.replaced-anything");
         }},
        {"committed staging folder whose set-aside folder is a link",
         [](const QString& data, const QString& victim) {
             QDir().mkpath(data + "/.unpack-abc123");
             writeAll(data + "/.unpack-abc123/.commit", "/names 1\nCorvalis.dbf\n");
             writeAll(data + "/.unpack-abc123/Corvalis.dbf", "new table");
             // The staging folder's commit mark names Corvalis.dbf, as if that unpack had
             // committed. Its matching set-aside folder, however, is a link to the victim.
             QFile::link(victim, data + "/.replaced-abc123");
         }},
        {"committed staging folder holding a link",
         [](const QString& data, const QString& victim) {
             QDir().mkpath(data + "/.unpack-def456");
             writeAll(data + "/.unpack-def456/.commit", "/names 1\nprecious.dbf\n");
             QFile::link(victim + "/precious.dbf", data + "/.unpack-def456/precious.dbf");
         }},
        {"commit mark as a link",
         [](const QString& data, const QString& victim) {
             QDir().mkpath(data + "/.unpack-ghi789");
             // Here the commit mark itself is the link, so reading it would read the victim's
             // table.
             QFile::link(victim + "/precious.dbf", data + "/.unpack-ghi789/.commit");
         }},
    };
    for (const Plant& p : plants) {
        SCOPED_TRACE(p.what);
        // Way 0 runs recovery alone; way 1 runs a full unpack, which also meets the planted
        // entries.
        for (int way = 0; way < 2; ++way) {
            // A new root and victim for each way, so the first way's clean-up cannot hide a fault
            // in the second.
            QTemporaryDir root;
            const Victim victim(root.filePath("elsewhere"));
            const auto victimBefore = folderPicture(victim.path);
            const QString data = root.filePath("Data");
            QDir().mkpath(data);
            writeAll(data + "/Corvalis.dbf", "old table");
            p.plant(data, victim.path);
            NullProgress progress;
            if (way == 0) {
                RecoverUnpack(data); // what the program's start does
            } else {
                // The entry name does not collide with Corvalis.dbf. Reading it back shows that
                // the unpack finished despite the planted entries.
                writeAll(root.filePath("a.crv"), le32(1) + entryOf("Log.dbf", "log"));
                UnpackArchive(root.filePath("a.crv"), data, progress);
                EXPECT_EQ(test::readAll(data + "/Log.dbf"), QByteArray("log"));
            }
            EXPECT_EQ(folderPicture(victim.path), victimBefore);
            const QStringList left = QDir(data).entryList(
                {".unpack-*", ".replaced-*"}, QDir::AllEntries | QDir::Hidden | QDir::System);
            EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
            EXPECT_FALSE(QFileInfo(data + "/precious.dbf").isSymLink());
        }
    }
}

// DataBAK is a link to the victim. The restore must leave the victim intact and end with DataBAK
// as a real folder that holds the old table.
TEST(PlantedLinks, RestoreNeverEmptiesTheFolderABackupLinkPointsAt) {
    QTemporaryDir root;
    const Victim victim(root.filePath("elsewhere"));
    const auto victimBefore = folderPicture(victim.path);
    const QString source = root.filePath("Temp/ZOR0"), data = root.filePath("Data");
    QDir().mkpath(source);
    QDir().mkpath(data);
    writeAll(source + "/Corvalis.dbf", "new");
    writeAll(data + "/Corvalis.dbf", "old");
    QFile::link(victim.path, root.filePath("DataBAK"));
    ReplaceDataFolderFiles(source, data, root.filePath("DataBAK"));
    EXPECT_EQ(folderPicture(victim.path), victimBefore);
    EXPECT_FALSE(QFileInfo(root.filePath("DataBAK")).isSymLink());
    // The replaced table moved into the new real folder rather than into the victim.
    EXPECT_EQ(test::readAll(root.filePath("DataBAK/Corvalis.dbf")), QByteArray("old"));
    EXPECT_EQ(test::readAll(data + "/Corvalis.dbf"), QByteArray("new"));
}

// 5,000 names of 240 characters: their list is larger than 1 MiB, and every
// file must arrive before the unpack says it succeeded.
TEST(UnpackHonesty, EveryNameOfALongListArrives) {
    QTemporaryDir root;
    const int count = 5000;
    QByteArray bytes = le32(count);
    const QByteArray stream = zlibOf("x");
    for (int i = 0; i < count; ++i)
        bytes += entryBytes(QByteArray::number(i).rightJustified(240, 'n'), 1, stream);
    writeAll(root.filePath("long.crv"), bytes);
    NullProgress progress;
    const QString target = root.filePath("Out");
    const QStringList names = UnpackArchive(root.filePath("long.crv"), target, progress);
    EXPECT_EQ(names.size(), count);
    // The folder must hold exactly 5,000 files, so neither a missing file nor a leftover hidden
    // mark is tolerated.
    EXPECT_EQ(QDir(target).entryList(QDir::Files | QDir::Hidden).size(), count);
}

// The program's own files beside the data never travel in an archive.
TEST(UnpackHonesty, PackLeavesTheReservedNamesOut) {
    // ListFolderFiles returns full paths, and of the six files only the table may be listed.
    QTemporaryDir root;
    const QString data = root.filePath("Data");
    QDir().mkpath(data);
    writeAll(data + "/Corvalis.dbf", "table");
    for (const char* name : {".commit", ".Corvalis.dbf.journal", ".Corvalis.dbf.lock",
                             ".Corvalis.set.tmp-Ab12Cd", ".restore-0.tmp"})
        writeAll(data + '/' + name, "ours");
    EXPECT_EQ(ListFolderFiles(data), QStringList{data + "/Corvalis.dbf"});
}

// An archive of a few kilobytes that declares more than the target's disk
// holds is refused before its data is written.
TEST(UnpackRoom, DeclaredSizesBeyondTheFreeSpaceAreRefused) {
    QTemporaryDir root;
    const QString disk = root.filePath("disk");
    QDir().mkpath(disk);
    // The small disk may not be available on the machine, and the test is then skipped with the
    // reason.
    test::SmallDisk small(disk, 2048);
    if (!small.mounted())
        GTEST_SKIP() << "no small disk: " << small.why().toStdString();
    const QString target = disk + "/Data";
    QDir().mkpath(target);
    writeAll(target + "/Corvalis.dbf", "old table");
    const auto before = folderPicture(disk);
    // 8 MiB of zeros at level 9. The declared size 8 << 20 = 8,388,608 is the true size, so the
    // archive is honest, and only the lack of room can cause its refusal.
    static const QByteArray zeros = zlibOf(QByteArray(8 * 1024 * 1024, 0), 9);
    writeAll(root.filePath("big.crv"),
             le32(2) + entryOf("Log.dbf", "log") + entryBytes("Corvalis.dbf", 8 << 20, zeros));
    NullProgress progress;
    try {
        UnpackArchive(root.filePath("big.crv"), target, progress);
        ADD_FAILURE() << "accepted";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains("Nu este loc pe disc")) << e.what();
    }
    // The whole disk is pictured, so a partly written table or a staging folder would also fail
    // the test.
    EXPECT_EQ(folderPicture(disk), before);
}

} // namespace
} // namespace corvalis
