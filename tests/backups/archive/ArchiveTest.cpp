// Packing and unpacking folders: round trips, what a data-folder archive
// holds, and the bytes of the format pinned by archives built in the test.
#include "backups/archive/Archive.h"
#include "backups/archive/ArchiveStream.h"
#include "core/Codec1250.h"
#include "core/Error.h"
#include "tests/backups/archive/ArchiveTestUtil.h"
#include "tests/support/TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <QtEndian>
#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>

namespace corvalis {
namespace {

using test::entryOf;
using test::folderPicture;
using test::le32;
using test::readAll;
using test::writeAll;
using test::zlibOf;

// Each case writes its files to Data, packs them into a.crv, unpacks into Out and compares both
// folders by path and bytes.
TEST(ArchiveRoundTrip, FoldersComeBackAsTheyWere) {
    // 3 MiB plus 17 bytes, so the last chunk is a short one.
    QByteArray large = test::tableLikeBytes(3 * 1024 * 1024 + 17); // spans many chunks
    struct Case {
        const char* what;
        QList<QPair<QString, QByteArray>> files;
    };
    // The other .dbf files here are 1 to 3 bytes long and have no byte 28, so only the large table
    // needs its expected copy changed.
    const QList<Case> cases = {
        {"one file", {{"Corvalis.dbf", QByteArray("\x03\x7e\x0c", 3)}}},
        {"many files",
         {{"Log.dbf", "log"},
          {"Corvalis.set", "[CONST]\r\n"},
          {"a.txt", "a"},
          {"B.TXT", "bb"},
          {"ModelCorvalis.xlsx", QByteArray(1000, 'x')}}},
        {"Romanian letters",
         {{QString::fromUtf8("Situaţie şcoală ÎÂĂ.txt"), "1"},
          {QString::fromUtf8("întâi.dbf"), "2"}}},
        {"large file", {{"Mare.dbf", large}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString data = dir.filePath("Data"), out = dir.filePath("Out");
        QDir().mkpath(data);
        for (const auto& [name, bytes] : c.files)
            writeAll(data + u'/' + name, bytes);
        NullProgress progress;
        ASSERT_TRUE(PackDataFolder(data, dir.filePath("a.crv"), progress));
        const QStringList names = UnpackArchive(dir.filePath("a.crv"), out, progress);
        // Every file is non-empty and at the top of Data, so each one must come back.
        EXPECT_EQ(names.size(), c.files.size());
        auto expected = folderPicture(data);
        if (c.files.first().first == "Mare.dbf") // a table: the stored copy has byte 28 cleared
            expected["Mare.dbf"][28] = 0;
        EXPECT_EQ(folderPicture(out), expected);
    }
}

// The only files are an empty one at the top and one inside a subfolder, neither of which is
// packed, so PackDataFolder returns false and writes no archive.
TEST(ArchiveRoundTrip, EmptyFolderPacksNothing) {
    QTemporaryDir dir;
    const QString data = dir.filePath("Data");
    QDir().mkpath(data + "/Sub");
    writeAll(data + "/empty.dbf", {});
    writeAll(data + "/Sub/inside.dbf", "x");
    NullProgress progress;
    EXPECT_FALSE(PackDataFolder(data, dir.filePath("a.crv"), progress));
    EXPECT_FALSE(QFile::exists(dir.filePath("a.crv")));
}

// Of the seven files only the table and Orfan.mdx are packed: corvalis.mdx goes with the table's
// name in another case, lock files go even when not empty, and the empty file and the subfolder
// are left out.
TEST(ArchiveRoundTrip, DataFolderArchiveLeavesOutIndexesLocksEmptyFilesAndSubfolders) {
    QTemporaryDir dir;
    const QString data = dir.filePath("Data");
    QDir().mkpath(data + "/Sub");
    QByteArray table(40, 'T');
    table[28] = 1; // production index announced
    writeAll(data + "/Corvalis.DBF", table);
    writeAll(data + "/corvalis.mdx", "index");
    writeAll(data + "/Orfan.mdx", "kept");
    writeAll(data + "/.Corvalis.DBF.lock", "");
    writeAll(data + "/.Log.dbf.lock", "not empty either");
    writeAll(data + "/zero.txt", {});
    writeAll(data + "/Sub/x.txt", "x");
    const auto before = folderPicture(data);

    NullProgress progress;
    ASSERT_TRUE(PackDataFolder(data, dir.filePath("a.crv"), progress));
    // The two entries come in this order: the table first, then the kept index.
    const QList<ArchiveEntry> entries = ListArchive(dir.filePath("a.crv"));
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].name, "Corvalis.DBF");
    EXPECT_EQ(entries[1].name, "Orfan.mdx");

    UnpackArchive(dir.filePath("a.crv"), dir.filePath("Out"), progress);
    QByteArray stored = table;
    // The archive holds the table with byte 28 cleared, while the data folder keeps the 1 it had.
    stored[28] = 0;
    EXPECT_EQ(readAll(dir.filePath("Out/Corvalis.DBF")), stored);
    EXPECT_EQ(folderPicture(data), before); // the data folder itself is never changed
}

// The count, name length, name and size take 4 + 4 + 5 + 4 = 17 bytes, so the zlib stream starts
// at offset 17.
TEST(ArchiveFormat, OneByteFileIsPinnedByteForByte) {
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("Data"));
    writeAll(dir.filePath("Data/a.txt"), "x");
    NullProgress progress;
    ASSERT_TRUE(PackDataFolder(dir.filePath("Data"), dir.filePath("a.crv"), progress));
    const QByteArray bytes = readAll(dir.filePath("a.crv"));
    // count, name length, name, size, zlib stream at the default level.
    const QByteArray expected = le32(1) + le32(5) + "a.txt" + le32(1) + zlibOf("x", 6);
    EXPECT_EQ(bytes.toHex(), expected.toHex());
    // The stream opens with the two zlib header bytes of the default level.
    EXPECT_EQ(bytes.mid(17, 2).toHex(), "789c");
}

// The name is written in Windows-1250 with a 4-byte length of 8 (one byte per letter), so bytes 4
// to 15 hold length and name; read back, the comma-below letter comes out as its cedilla form, not
// as written.
TEST(ArchiveFormat, NamesAreWindows1250AndCommaBelowBecomesCedilla) {
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("Data"));
    writeAll(dir.filePath("Data") + QString::fromUtf8("/țară.txt"), "1");
    NullProgress progress;
    ASSERT_TRUE(PackDataFolder(dir.filePath("Data"), dir.filePath("a.crv"), progress));
    const QByteArray bytes = readAll(dir.filePath("a.crv"));
    EXPECT_EQ(bytes.mid(4, 12).toHex(), (le32(8) + QByteArray("\xfe\x61\x72\xe3.txt")).toHex());
    EXPECT_EQ(ListArchive(dir.filePath("a.crv")).first().name, QString::fromUtf8("ţară.txt"));
}

TEST(ArchiveFormat, ArchivesOfOtherWritersOpen) {
    // Built outside the program (another zlib writer at levels 9, 1 and 0).
    QTemporaryDir dir;
    NullProgress progress;
    const QStringList names =
        UnpackArchive(test::archiveFixture("foreign_levels.crv"), dir.path(), progress);
    const QString romanian = QString::fromUtf8("Şcoală ţintă.txt");
    // The names come back in the archive's order.
    EXPECT_EQ(names, QStringList({"Log.dbf", romanian, "MIC.TXT"}));
    // Log.dbf is 1 + 4 × 63 = 253 bytes; its byte 28 is 28 and stays so, since unpacking gives
    // back the stored bytes and the clearing happens only when packing.
    QByteArray log = "\x03";
    for (int r = 0; r < 4; ++r)
        for (int b = 1; b < 64; ++b)
            log += char(b);
    EXPECT_EQ(readAll(dir.filePath("Log.dbf")), log);
    EXPECT_EQ(readAll(dir.filePath(romanian)),
              cp1250::encode(QString::fromUtf8("Investiţii în şcoală\r\n")).repeated(20));
    EXPECT_EQ(readAll(dir.filePath("MIC.TXT")), "x");
}

// The records of the table in before_parallel.crv.
QByteArray recordsOfTheOldArchive() {
    // 3000 lines, each built from i; i = 5 gives "000005 MODERNIZARE DRUM COMUNAL DC 5 185.00\r\n"
    // (5 % 97 = 5, 5 × 37 = 185).
    QByteArray out;
    for (int i = 0; i < 3000; ++i)
        out += QStringLiteral("%1 MODERNIZARE DRUM COMUNAL DC %2 %3.00\r\n")
                   .arg(i, 6, 10, QChar(u'0'))
                   .arg(i % 97)
                   .arg(i * 37 % 100000)
                   .toLatin1();
    return out;
}

TEST(ArchiveFormat, ArchivesOfTheSingleStreamWriterStillUnpack) {
    // before_parallel.crv was written by the pack of the version before
    // entries were deflated in blocks on several cores: each entry one zlib
    // stream deflated from start to end by one thread.
    QTemporaryDir dir;
    NullProgress progress;
    const QStringList names =
        UnpackArchive(test::archiveFixture("before_parallel.crv"), dir.filePath("Old"), progress);
    EXPECT_EQ(names, QStringList({"Corvalis.dbf", "Corvalis.set"}));
    QByteArray table = recordsOfTheOldArchive();
    // The archive stores the table with byte 28 cleared, so the expected bytes get the same.
    table[28] = 0;
    EXPECT_EQ(readAll(dir.filePath("Old/Corvalis.dbf")), table);
    EXPECT_EQ(readAll(dir.filePath("Old/Corvalis.set")), "[CONST]\r\nUNITATE=Comuna Floresti\r\n");

    // The same writer on an entry of many blocks' size: its stream is what
    // zlib's one-shot compress gives at the default level.
    const QByteArray large = test::tableLikeBytes(5 * archive::kDeflateBlock + 123, 3);
    // entryOf deflates with zlib's one-shot compress at the default level, the same stream the
    // older writer produced, here over five blocks and a tail.
    writeAll(dir.filePath("large.crv"), le32(1) + entryOf("Mare.dbf", large));
    UnpackArchive(dir.filePath("large.crv"), dir.filePath("Large"), progress);
    EXPECT_EQ(readAll(dir.filePath("Large/Mare.dbf")), large);
}

// Inflates the zlib stream at `pos` with plain zlib (which checks the
// Adler-32 trailer), moving `pos` past it.
QByteArray inflateWithZlib(const QByteArray& bytes, qsizetype& pos, qint64 size) {
    // The output is sized to exactly the declared size and inflated in one Z_FINISH call, so a
    // stream that gives more or fewer bytes fails the checks.
    QByteArray out(size, Qt::Uninitialized);
    z_stream z{};
    inflateInit(&z);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData() + pos));
    z.avail_in = uInt(bytes.size() - pos);
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(size + 1 > 0 ? size : 0);
    const int rc = inflate(&z, Z_FINISH);
    EXPECT_EQ(rc, Z_STREAM_END) << (z.msg ? z.msg : "");
    EXPECT_EQ(qint64(z.total_out), size);
    // total_in counts the header, the data and the Adler-32 trailer, so pos lands on the next
    // entry's name length.
    pos += qsizetype(z.total_in);
    inflateEnd(&z);
    return out;
}

// The archive is walked by hand: count, then for each entry its name length, name, size and
// stream, each stream read with zlib alone.
TEST(ArchivePack, BlocksDeflatedOnEveryCoreMakeOneStreamPlainZlibInflates) {
    // Entries of one block, of exactly two, and of many with a tail, each
    // read back with zlib alone: one stream per entry with its header, the
    // blocks joined and one Adler-32 of all the bytes.
    const qint64 block = archive::kDeflateBlock;
    QTemporaryDir dir;
    const QString data = dir.filePath("Data");
    QDir().mkpath(data);
    const QList<QPair<QString, QByteArray>> files = {
        {"a.txt", "x"},
        {"Doi.dbf", test::tableLikeBytes(2 * block, 5)},
        {"Mare.dbf", test::tableLikeBytes(6 * block + 4321, 6)},
        {"Zgomot.bin", QByteArray(block + 7, '\0').replace(0, 5, "start")}};
    for (const auto& [name, bytes] : files)
        writeAll(data + u'/' + name, bytes);
    NullProgress progress;
    ASSERT_TRUE(PackDataFolder(data, dir.filePath("a.crv"), progress));

    const QByteArray bytes = readAll(dir.filePath("a.crv"));
    // pos starts after the 4-byte count; blocked sums the stream bytes the pack wrote, oneStream
    // what one-shot compress gives for the same data.
    qsizetype pos = 4, blocked = 0, oneStream = 0;
    ASSERT_EQ(bytes.left(4), le32(4));
    for (const auto& [name, original] : files) {
        SCOPED_TRACE(name.toStdString());
        // Lengths and sizes are little-endian 32-bit values, as le32 writes them.
        const qint32 length = qFromLittleEndian<qint32>(bytes.constData() + pos);
        EXPECT_EQ(bytes.mid(pos + 4, length), name.toLatin1());
        pos += 4 + length;
        const qint32 size = qFromLittleEndian<qint32>(bytes.constData() + pos);
        pos += 4;
        EXPECT_EQ(bytes.mid(pos, 2).toHex(), "789c");
        QByteArray expected = original;
        // Both .dbf files here are at least one block long, so byte 28 exists and is cleared in
        // the stored copy.
        if (name.endsWith(".dbf"))
            expected[28] = 0;
        const qsizetype start = pos;
        EXPECT_EQ(inflateWithZlib(bytes, pos, size), expected);
        blocked += pos - start;
        oneStream += test::zlibOf(expected, 6).size();
    }
    // The last stream must end exactly at the end of the file, with no bytes left over.
    EXPECT_EQ(pos, bytes.size());
    // Deflating in primed blocks costs next to nothing against one stream.
    EXPECT_LT(double(blocked), 1.01 * double(oneStream) + 100);
}

// An archive whose count is 0 unpacks to an empty list of names.
TEST(ArchiveFormat, CountZeroWritesNothingAndSucceeds) {
    QTemporaryDir dir;
    writeAll(dir.filePath("zero.crv"), le32(0));
    NullProgress progress;
    EXPECT_TRUE(UnpackArchive(dir.filePath("zero.crv"), dir.filePath("Out"), progress).isEmpty());
}

// An existing file whose name differs only in case is replaced under the archive's spelling; the
// expected picture holds Log.dbf and not LOG.DBF, and other files stay.
TEST(ArchiveUnpack, ReplacesFilesOfTheSameNameInAnyCase) {
    QTemporaryDir dir;
    const QString out = dir.filePath("Out");
    QDir().mkpath(out);
    writeAll(out + "/LOG.DBF", "old");
    writeAll(out + "/other.txt", "stays");
    writeAll(dir.filePath("a.crv"), le32(1) + entryOf("Log.dbf", "new"));
    NullProgress progress;
    UnpackArchive(dir.filePath("a.crv"), out, progress);
    QMap<QString, QByteArray> expected{{"Log.dbf", "new"}, {"other.txt", "stays"}};
    EXPECT_EQ(folderPicture(out), expected);
}

// A sink that runs a step when packing reaches a given file.
class HookProgress : public ProgressSink {
public:
    std::function<void(int)> onValue;
    void describe(const QString&) override {}
    void setMaximum(int) override {}
    void setValue(int v) override {
        if (onValue)
            onValue(v);
    }
};

// a.dbf is packed first; when the progress reaches 1, b.dbf is removed, reading it fails with an
// Error, and Out must still hold only the old a.crv with its old bytes.
TEST(ArchivePack, FailureHalfWayLeavesTheTargetAsItWas) {
    QTemporaryDir dir;
    const QString data = dir.filePath("Data"), target = dir.filePath("Out/a.crv");
    QDir().mkpath(data);
    QDir().mkpath(dir.filePath("Out"));
    writeAll(data + "/a.dbf", QByteArray(500000, 'a'));
    writeAll(data + "/b.dbf", QByteArray(5000, 'b'));
    writeAll(target, "the previous archive");
    HookProgress progress;
    // Once the first file is packed the second vanishes under our feet.
    progress.onValue = [&](int v) {
        if (v == 1)
            QFile::remove(data + "/b.dbf");
    };
    try {
        PackDataFolder(data, target, progress);
        // Reaching this line means the pack did not throw.
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().startsWith("Nu pot citi fisierul")) << e.what();
    }
    EXPECT_EQ(folderPicture(dir.filePath("Out")),
              (QMap<QString, QByteArray>{{"a.crv", "the previous archive"}}));
}

TEST(ArchiveWriter, SourceThatDisagreesWithItsSizeIsRefused) {
    // Each case pairs the bytes really in the source with a declared size; "many" is three blocks
    // and 5 bytes, so the mismatches fall within one block, in the last block or on a block
    // boundary.
    const qint64 block = archive::kDeflateBlock, many = 3 * block + 5;
    const QList<QPair<qint64, qint64>> cases = {
        {1000, 999},      {1000, 1001},          {1000, 0}, // within one block
        {many, many - 1}, {many, many + 1},                 // the last of several blocks
        {many, block},    {many, 2 * block + 1},            // a block boundary
    };
    for (const auto& [real, declared] : cases) {
        SCOPED_TRACE(QStringLiteral("%1 declared as %2").arg(real).arg(declared).toStdString());
        QByteArray bytes(real, 'z');
        // The source reads from bytes; the sink writes into its own internal buffer.
        QBuffer source(&bytes), sink;
        source.open(QIODevice::ReadOnly);
        sink.open(QIODevice::WriteOnly);
        archive::ArchiveWriter writer(sink, "a.crv");
        try {
            writer.writeEntry("a.txt", source, declared, false);
            ADD_FAILURE() << "accepted";
        } catch (const Error& e) {
            EXPECT_TRUE(e.message().contains("s-a modificat")) << e.what();
        }
    }
}

// A device that accepts `room` bytes and then fails.
class FullDevice : public QIODevice {
public:
    // The device opens itself for writing, so writes reach writeData.
    explicit FullDevice(qint64 room) : room_(room) { open(WriteOnly); }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    // A write larger than the room left fails whole with -1 and writes nothing; otherwise the room
    // shrinks by n.
    qint64 writeData(const char*, qint64 n) override {
        if (room_ < n) {
            setErrorString("disc plin");
            return -1;
        }
        room_ -= n;
        return n;
    }

private:
    qint64 room_;
};

TEST(ArchiveWriter, DeviceFailingAfterNBytesIsAnError) {
    // Rooms of 0 and 3 are too small for the 4-byte count; an entry header alone takes 17 bytes
    // here, so 10 ends inside it and 100 inside the stream.
    for (qint64 room : {0, 3, 10, 100}) {
        SCOPED_TRACE(room);
        QByteArray bytes = test::tableLikeBytes(300000);
        QBuffer source(&bytes);
        source.open(QIODevice::ReadOnly);
        FullDevice sink(room);
        archive::ArchiveWriter writer(sink, "a.crv");
        EXPECT_THROW(
            {
                writer.writeCount(1);
                writer.writeEntry("a.txt", source, bytes.size(), false);
            },
            Error);
    }
}

// Two targets that cannot be written: one whose parent folder is missing and one that is a folder;
// both throw.
TEST(ArchivePack, UnwritableTargetIsAnError) {
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("Data"));
    writeAll(dir.filePath("Data/a.txt"), "a");
    NullProgress progress;
    EXPECT_THROW(PackDataFolder(dir.filePath("Data"), dir.filePath("missing/a.crv"), progress),
                 Error);
    QDir().mkpath(dir.filePath("isdir.crv"));
    EXPECT_THROW(PackDataFolder(dir.filePath("Data"), dir.filePath("isdir.crv"), progress), Error);
}

// EmptyFolder removes the files at the top, hidden ones too, and leaves subfolders and their
// contents.
TEST(ArchiveFolders, EmptyFolderDeletesFilesOnly) {
    QTemporaryDir dir;
    writeAll(dir.filePath("a"), "1");
    writeAll(dir.filePath(".hidden"), "1");
    QDir().mkpath(dir.filePath("Sub"));
    writeAll(dir.filePath("Sub/b"), "2");
    EmptyFolder(dir.path());
    // folderPicture lists a folder as its path with a trailing slash and empty bytes.
    EXPECT_EQ(folderPicture(dir.path()), (QMap<QString, QByteArray>{{"Sub/", {}}, {"Sub/b", "2"}}));
}

} // namespace
} // namespace corvalis

namespace corvalis {
namespace {

// Runs the command-line tool: pack then unpack must round-trip, the unpack prints the names one
// per line, a damaged archive exits with 1 and creates no output folder, and unpack without
// arguments exits with 2.
TEST(ArchiveCli, PackAndUnpackRoundTrip) {
    if (test::toolPath("corvalis-cli").isEmpty())
        GTEST_SKIP() << "corvalis-cli not built";
    QTemporaryDir dir;
    const QString data = dir.filePath("Data");
    QDir().mkpath(data);
    writeAll(data + "/Corvalis.dbf", test::tableLikeBytes(70000));
    writeAll(data + QString::fromUtf8("/Învăţământ.txt"), "da");
    auto r =
        test::runTool("corvalis-cli", {"pack", "--data", data, "--out", dir.filePath("a.crv")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    r = test::runTool("corvalis-cli",
                      {"unpack", dir.filePath("a.crv"), "--out", dir.filePath("Out")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(QString::fromUtf8(r.out), QString::fromUtf8("Corvalis.dbf\nÎnvăţământ.txt\n"));
    auto expected = folderPicture(data);
    // The packed table comes back with byte 28 cleared.
    expected["Corvalis.dbf"][28] = 0;
    EXPECT_EQ(folderPicture(dir.filePath("Out")), expected);

    r = test::runTool("corvalis-cli", {"unpack", test::archiveFixture("truncated_stream.crv"),
                                       "--out", dir.filePath("Bad")});
    EXPECT_EQ(r.exitCode, 1);
    // The last line of the error output names the archive as damaged.
    EXPECT_TRUE(r.err.trimmed().split('\n').last().contains("este deteriorata"))
        << r.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("Bad")));
    EXPECT_EQ(test::runTool("corvalis-cli", {"unpack"}).exitCode, 2);
}

} // namespace
} // namespace corvalis
