// Archives that lie: every one is refused with a Romanian message, nothing is
// written outside the target folder, and the target folder is as it was.
#include "backups/archive/Archive.h"
#include "core/Error.h"
#include "tests/backups/archive/ArchiveTestUtil.h"
#include "tests/support/TestSupport.h"

#include <QDir>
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

// One refused archive: a label for the trace, the exact bytes written to disk, and a fragment that
// the error message must contain.
struct Hostile {
    const char* what;
    QByteArray bytes;
    // The fragment is matched with contains(), so several cases can share one, such as "alt
    // dosar", "o cale", "stricate" or "rezervat".
    const char* messagePart;
};

// The list is rebuilt on every call, and both loop tests below walk the same cases. Only the bomb
// stream is static, so it is compressed once.
QList<Hostile> hostileArchives() {
    // A well-formed entry. It is reused where the fault lies in the count or in the trailing
    // bytes, so that only that fault can cause the refusal.
    const QByteArray good = entryOf("ok.txt", "fine");
    const QByteArray stream = zlibOf("hello world");
    QByteArray flipped = stream;
    // A zlib stream opens with a two-byte header, so index 4 falls in the deflate data. Flipping
    // bits there must be reported as damaged data ("stricate").
    flipped[4] = char(flipped[4] ^ 0x55);
    QByteArray badAdler = stream;
    // The last byte of a zlib stream belongs to its Adler-32 trailer. Flipping one bit leaves the
    // data decodable but makes its checksum wrong.
    badAdler[badAdler.size() - 1] = char(badAdler[badAdler.size() - 1] ^ 1);
    // 16 MB of zeros squeezed into ~16 KB, declared as 10 bytes.
    static const QByteArray bomb = zlibOf(QByteArray(16 * 1024 * 1024, 0), 9);
    // The size cases rest on "hello world" being 11 bytes: a declared size of 12 is too large, 5
    // is too small, and 11 with the last 3 stream bytes cut off gives "incomplete". In "count
    // beyond entries", the second entry promises a 5-byte name but only "b.tx" follows. In
    // "truncated header", a 20-byte name has only 15 bytes. The duplicate names differ only in
    // case.
    return {
        {"parent folder", le32(1) + entryOf("../evil.txt", "x"), "alt dosar"},
        {"dots inside", le32(1) + entryOf("a..b", "x"), "alt dosar"},
        {"only dots", le32(1) + entryOf("..", "x"), "alt dosar"},
        {"one dot", le32(1) + entryOf(".", "x"), "alt dosar"},
        {"absolute", le32(1) + entryOf("/tmp/evil.txt", "x"), "o cale"},
        {"drive letter", le32(1) + entryOf("C:evil.txt", "x"), "o cale"},
        {"backslash", le32(1) + entryOf("sub\\evil.txt", "x"), "o cale"},
        {"slash", le32(1) + entryOf("sub/evil.txt", "x"), "o cale"},
        {"control character", le32(1) + entryOf(QByteArray("a\nb", 3), "x"), "control"},
        {"empty name", le32(1) + le32(0) + le32(1) + zlibOf("x"), "lungimea 0"},
        {"negative name length", le32(1) + le32(-5) + QByteArray(20, 'a'), "lungimea -5"},
        {"huge name length", le32(1) + le32(100000) + QByteArray(300, 'a'), "lungimea 100000"},
        {"negative count", le32(-1) + good, "numarul de fisiere"},
        {"absurd count", le32(1000000) + good, "numarul de fisiere"},
        {"count beyond entries", le32(2) + good + le32(5) + "b.tx", "prematur"},
        {"negative size", le32(1) + entryBytes("a.txt", -1, stream), "marimea -1"},
        {"size larger than stream", le32(1) + entryBytes("a.txt", 12, stream), "mai mic"},
        {"size smaller than stream", le32(1) + entryBytes("a.txt", 5, stream), "mai mare"},
        {"bomb", le32(1) + entryBytes("a.txt", 10, bomb), "mai mare"},
        {"truncated stream", le32(1) + entryBytes("a.txt", 11, stream.left(stream.size() - 3)),
         "incomplete"},
        {"truncated header", le32(1) + le32(20) + QByteArray(15, 'a'), "prematur"},
        {"corrupt stream", le32(1) + entryBytes("a.txt", 11, flipped), "stricate"},
        {"bad checksum", le32(1) + entryBytes("a.txt", 11, badAdler), "stricate"},
        {"not zlib", le32(1) + entryBytes("a.txt", 4, QByteArray::fromHex("0001020304050607")),
         "stricate"},
        {"duplicate names", le32(2) + entryOf("Log.dbf", "1") + entryOf("LOG.DBF", "2"),
         "de doua ori"},
        {"trailing bytes", le32(1) + good + "junk", "date necunoscute"},
        {"second entry damaged", le32(3) + good + entryBytes("b.txt", 11, flipped) + good,
         "stricate"},
        // The program's own files: acted upon once unpacked, they would steer it.
        {"commit mark", le32(2) + good + entryOf(".commit", "ok.txt"), "rezervat"},
        {"commit mark in capitals", le32(1) + entryOf(".COMMIT", "x"), "rezervat"},
        {"table journal", le32(1) + entryOf(".Corvalis.dbf.journal", "CVJRNL02"), "rezervat"},
        {"lock file", le32(1) + entryOf(".Corvalis.dbf.lock", "x"), "rezervat"},
        {"staging folder name", le32(1) + entryOf(".unpack-Ab12Cd", "x"), "rezervat"},
        {"set-aside folder name", le32(1) + entryOf(".replaced-Ab12Cd", "x"), "rezervat"},
        {"safe write leftover", le32(1) + entryOf(".Corvalis.set.tmp-Ab12Cd", "x"), "rezervat"},
    };
}

// Each case unpacks into a folder that already holds files. After the refusal, the whole root,
// including the archive itself, must match its earlier picture, so no partial file or staging
// folder may remain.
TEST(HostileArchive, RefusedWithMessageAndNothingWritten) {
    for (const Hostile& h : hostileArchives()) {
        SCOPED_TRACE(h.what);
        // A fresh temporary root for each case keeps one case's leftovers out of the next one's
        // picture.
        QTemporaryDir root;
        // root/evil-side/ is where a hostile name could land; root/Data is the target.
        const QString target = root.filePath("Data/Sub");
        QDir().mkpath(target);
        // These old files share names with entries in the archives (ok.txt, Log.dbf), so any write
        // made before the refusal would change the picture.
        writeAll(target + "/ok.txt", "the old one");
        writeAll(target + "/Log.dbf", "old log");
        writeAll(root.filePath("hostile.crv"), h.bytes);
        // The picture is taken after hostile.crv is written, so the archive is part of "before"
        // and must still be there afterwards.
        const auto before = folderPicture(root.path());
        // The test records whether the file exists rather than demanding that it be absent,
        // because the machine may already have one. It checks only that the file did not change.
        const bool evilBefore = QFileInfo::exists("/tmp/evil.txt");

        NullProgress progress;
        try {
            UnpackArchive(root.filePath("hostile.crv"), target, progress);
            // ADD_FAILURE is non-fatal, so the after-checks and the remaining cases still run.
            // FAIL would leave the test at once.
            ADD_FAILURE() << "accepted";
        } catch (const Error& e) {
            // Every refusal carries the common phrase, and the case-specific fragment is checked
            // as well.
            EXPECT_TRUE(e.message().contains("este deteriorata")) << e.what();
            EXPECT_TRUE(e.message().contains(h.messagePart)) << e.what();
        }
        EXPECT_EQ(folderPicture(root.path()), before);
        EXPECT_EQ(QFileInfo::exists("/tmp/evil.txt"), evilBefore);
    }
}

// Listing must refuse the same archives. Only the exception type is checked here, not the message.
TEST(HostileArchive, ListingChecksTheSameWay) {
    for (const Hostile& h : hostileArchives()) {
        SCOPED_TRACE(h.what);
        QTemporaryDir root;
        writeAll(root.filePath("hostile.crv"), h.bytes);
        EXPECT_THROW(ListArchive(root.filePath("hostile.crv")), Error);
    }
}

// The parent "New" does not exist beforehand. After the refusal it must still be absent, so the
// unpack must not leave behind parent folders it created.
TEST(HostileArchive, TruncatedFixtureLeavesAFreshTargetAbsent) {
    QTemporaryDir root;
    NullProgress progress;
    EXPECT_THROW(UnpackArchive(test::archiveFixture("truncated_stream.crv"),
                               root.filePath("New/Data"), progress),
                 Error);
    EXPECT_FALSE(QFileInfo::exists(root.filePath("New")));
}

// A missing file gets its own message prefix, distinct from the "deteriorata" wording used for
// damaged archives.
TEST(HostileArchive, MissingArchiveIsAnError) {
    QTemporaryDir root;
    NullProgress progress;
    try {
        UnpackArchive(root.filePath("nope.crv"), root.path(), progress);
        FAIL();
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().startsWith("Nu pot deschide salvarea")) << e.what();
    }
}

} // namespace
} // namespace corvalis

namespace corvalis {
namespace {

// A small valid archive of two entries, cut at every length and with every
// byte flipped: a cut archive is always refused; a flipped one is refused or,
// when the flip still makes a valid archive, unpacked whole. Never a crash,
// and a refused archive leaves the target as it was.
TEST(HostileArchive, EveryCutAndEveryFlippedByte) {
    // The 300-byte body makes the first entry long, so the cuts and flips land in the count, the
    // headers, both streams and the second name.
    const QByteArray valid = le32(2) + entryOf("Log.dbf", QByteArray(300, 'L') + "end") +
                             entryOf("Corvalis.dbf", "investitii");
    QTemporaryDir root;
    const QString target = root.filePath("Data");
    QDir().mkpath(target);
    writeAll(target + "/Log.dbf", "old");
    // Only the target is pictured, because a.crv beside it is rewritten on every iteration.
    const auto before = folderPicture(target);
    NullProgress progress;
    // The cut runs from 0 to size-1: every proper prefix, including an empty file. The full
    // archive is never written here.
    for (int cut = 0; cut < valid.size(); ++cut) {
        SCOPED_TRACE(cut);
        writeAll(root.filePath("a.crv"), valid.left(cut));
        EXPECT_THROW(UnpackArchive(root.filePath("a.crv"), target, progress), Error);
        EXPECT_EQ(folderPicture(target), before);
    }
    for (int at = 0; at < valid.size(); ++at) {
        SCOPED_TRACE(at);
        QByteArray bytes = valid;
        // XOR with 0x41 changes two bits of the chosen byte.
        bytes[at] = char(bytes[at] ^ 0x41);
        writeAll(root.filePath("a.crv"), bytes);
        try {
            // A flip inside a name can leave another valid name, and the archive is then accepted.
            // It must then be unpacked whole, with both entries.
            const QStringList names = UnpackArchive(root.filePath("a.crv"), target, progress);
            EXPECT_EQ(names.size(), 2);
            // The target is reset to its one-file state, so the next refused flip is compared with
            // the same picture.
            QDir(target).removeRecursively();
            QDir().mkpath(target);
            writeAll(target + "/Log.dbf", "old");
        } catch (const Error&) {
            // A refused flip must leave the target exactly as pictured.
            EXPECT_EQ(folderPicture(target), before);
        }
    }
}

} // namespace
} // namespace corvalis
