/*
 * Tests the zip layer on its own. Entries are written and read back, including a part produced
 * piece by piece by a PartPieces maker while the archive is written. Limits on entry and total
 * size turn an archive of zeros into TooLarge. Input that is not a zip, or a zip cut short, is
 * NotZip, and a missing file is Io.
 */
#include "workbooks/xlsx/Zip.h"
#include "workbooks/xlsx/Workbook.h"
#include "workbooks/xlsx/XlsxError.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace corvalis::xlsx;

namespace {

// Returns the kind of the XlsxError that f throws. If f throws nothing, it records a test failure
// and returns Io, so the caller's own comparison can still fail too.
ErrorKind kindOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const XlsxError& e) {
        return e.kind();
    }
    ADD_FAILURE() << "no error";
    return ErrorKind::Io;
}

} // namespace

TEST(Zip, WritesAndReadsEntries) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("a.zip").toStdString();
    // A 100000-byte entry checks that large content survives compression intact.
    writeZip(path, {{"a.txt", "alpha"}, {"x/b.xml", std::string(100000, 'b')}});
    auto entries = readZip(path);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "a.txt");
    EXPECT_EQ(entries[0].data, "alpha");
    EXPECT_EQ(entries[1].data.size(), 100000u);
}

// A part made piece by piece while the archive is written: the same bytes as
// the part held whole, whatever the piece sizes; a maker that fails half-way
// fails the write with its own error.
TEST(Zip, PartsMadePieceByPiece) {
    QTemporaryDir dir;
    std::string whole;
    for (int i = 0; i < 20000; ++i)
        whole += "<row r=\"" + std::to_string(i) + "\"/>";
    // Returns a factory. Each call makes a fresh shared position, so every maker starts at byte 0.
    // A maker appends up to size bytes from that position, returns false once past the end, and
    // throws once the position reaches failAt. With size 7 the last piece is shorter, since append
    // stops at the end of whole.
    auto piecesOf = [&](size_t size, size_t failAt) {
        return [&whole, size, failAt] {
            auto at = std::make_shared<size_t>(0);
            return PartPieces([&whole, size, failAt, at](std::string& out) {
                if (*at >= failAt)
                    throw XlsxError(ErrorKind::Io, "maker failed");
                if (*at >= whole.size())
                    return false;
                out.append(whole, *at, size);
                *at += size;
                return true;
            });
        };
    };
    // Piece sizes range from 1 byte up to 1 MiB, the last larger than the whole part, so it
    // arrives as a single piece.
    for (size_t size : {size_t(1), size_t(7), size_t(4096), size_t(1) << 20}) {
        SCOPED_TRACE(size);
        const std::string path = dir.filePath("p.zip").toStdString();
        // The streamed part sits between two plain ones, so the entries after it must still be
        // read back whole.
        writeZip(path, {{"a.txt", "alpha"},
                        {"x/sheet.xml", {}, piecesOf(size, std::string::npos)},
                        {"b.txt", "beta"}});
        const auto entries = readZip(path);
        ASSERT_EQ(entries.size(), 3u);
        EXPECT_EQ(entries[1].name, "x/sheet.xml");
        EXPECT_EQ(entries[1].data, whole);
        EXPECT_EQ(entries[2].data, "beta");
    }
    const std::string path = dir.filePath("f.zip").toStdString();
    try {
        // 1000-byte pieces with failure at 50000: 50 pieces succeed and the 51st call throws. The
        // write must pass that error out with its message unchanged.
        writeZip(path, {{"x/sheet.xml", {}, piecesOf(1000, 50000)}});
        ADD_FAILURE() << "no error";
    } catch (const XlsxError& e) {
        EXPECT_STREQ(e.what(), "maker failed");
    }
}

TEST(Zip, HostileArchivesFailCleanly) {
    QTemporaryDir dir;
    const std::string bomb = dir.filePath("bomb.zip").toStdString();
    // 8 MB of zeros deflate to a few kilobytes.
    writeZip(bomb, {{"xl/worksheets/sheet1.xml", std::string(8 << 20, '\0')}});
    ZipLimits small;
    small.maxEntrySize = 1 << 20;
    // The single 8 MiB entry is over a 1 MiB limit for each entry and also over a 1 MiB limit for
    // the total.
    EXPECT_EQ(kindOf([&] { readZip(bomb, small); }), ErrorKind::TooLarge);
    ZipLimits total;
    total.maxTotalSize = 1 << 20;
    EXPECT_EQ(kindOf([&] { readZip(bomb, total); }), ErrorKind::TooLarge);

    EXPECT_EQ(kindOf([&] { readZipBuffer("not a zip at all"); }), ErrorKind::NotZip);
    EXPECT_EQ(kindOf([&] { readZip(dir.filePath("missing.zip").toStdString()); }), ErrorKind::Io);

    // A valid archive cut short.
    const std::string good = dir.filePath("good.zip").toStdString();
    writeZip(good, {{"a.txt", std::string(5000, 'x')}});
    FILE* f = std::fopen(good.c_str(), "rb");
    std::string bytes(100000, '\0');
    // The buffer of 100000 bytes is shrunk to what fread actually read.
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
    std::fclose(f);
    // Half an archive loses its end, and the result is reported as NotZip, not a read past the
    // buffer.
    EXPECT_EQ(kindOf([&] { readZipBuffer(bytes.substr(0, bytes.size() / 2)); }), ErrorKind::NotZip);
    // Not a workbook: a zip without [Content_Types].xml.
    EXPECT_EQ(kindOf([&] { Workbook::open(good); }), ErrorKind::MissingPart);
}
