#include "workbooks/xlsx/Zip.h"
#include "workbooks/xlsx/Workbook.h"
#include "workbooks/xlsx/XlsxError.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace corvalis::xlsx;

namespace {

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
    writeZip(path, {{"a.txt", "alpha"}, {"x/b.xml", std::string(100000, 'b')}});
    auto entries = readZip(path);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "a.txt");
    EXPECT_EQ(entries[0].data, "alpha");
    EXPECT_EQ(entries[1].data.size(), 100000u);
}

TEST(Zip, HostileArchivesFailCleanly) {
    QTemporaryDir dir;
    const std::string bomb = dir.filePath("bomb.zip").toStdString();
    // 8 MB of zeros deflate to a few kilobytes.
    writeZip(bomb, {{"xl/worksheets/sheet1.xml", std::string(8 << 20, '\0')}});
    ZipLimits small;
    small.maxEntrySize = 1 << 20;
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
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
    std::fclose(f);
    EXPECT_EQ(kindOf([&] { readZipBuffer(bytes.substr(0, bytes.size() / 2)); }), ErrorKind::NotZip);
    // Not a workbook: a zip without [Content_Types].xml.
    EXPECT_EQ(kindOf([&] { Workbook::open(good); }), ErrorKind::MissingPart);
}
