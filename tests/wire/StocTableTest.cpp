/*
 * Exercises the Stoc table file functions end to end. writeStocTable writes rows of id, date-time
 * value and note; readStocTable reads them back, and deleteStocRows removes the row with id 1 and
 * returns 1. The date-time can be given through toDataOra or as a plain number. The second test
 * corrupts a valid file in four ways and expects each read to throw corvalis::Error.
 */
#include "remote/wire/StocTable.h"
#include "app/core/Error.h"
#include "tests/support/TestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace corvalis::wire;

TEST(StocTable, RoundTripAndDelete) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Stoc.dbf");
    const QDateTime when(QDate(2026, 3, 14), QTime(9, 26, 53));
    writeStocTable(path, {{1, toDataOra(when), QStringLiteral("Salvare lunară")},
                          {2, 46000.5, QStringLiteral("***")}});
    QByteArray bytes = corvalis::test::readAll(path);
    // Pins three bytes of the written file to fixed values: the first byte, the byte at offset 29
    // and the last byte.
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0x03);
    EXPECT_EQ(static_cast<unsigned char>(bytes[29]), 0xC8);
    EXPECT_EQ(bytes.back(), char(0x1A));
    auto rows = readStocTable(path);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].id, 1);
    EXPECT_EQ(rows[0].obs, QStringLiteral("Salvare lunară"));
    EXPECT_EQ(datas(rows[0].dataOra), QStringLiteral("14.03.2026"));
    EXPECT_EQ(oras(rows[0].dataOra), QStringLiteral("09:26:53"));
    // 46000.5 carries half a day after the point, which reads back as 12:00:00.
    EXPECT_EQ(oras(rows[1].dataOra), QStringLiteral("12:00:00"));
    EXPECT_EQ(deleteStocRows(path, 1), 1);
    rows = readStocTable(path);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].id, 2);
}

TEST(StocTable, BrokenFilesAreRefused) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Stoc.dbf");
    writeStocTable(path, {{1, 46000.25, QStringLiteral("a")}});
    const QByteArray good = corvalis::test::readAll(path);
    QByteArray manyRows = good;
    // Only bytes 4 and 5 differ from the readable file, so this case is refused for those two
    // header bytes alone.
    manyRows[4] = char(0xFF);
    manyRows[5] = char(0x7F);
    // The cases are the first 20 bytes only, the file without its last 20 bytes, the altered
    // header, and text that is not a table.
    const QByteArray cases[] = {good.left(20), good.left(good.size() - 20), manyRows,
                                QByteArray("not a table at all, just text.....................")};
    for (const QByteArray& c : cases) {
        corvalis::test::writeAll(path, c);
        EXPECT_THROW(readStocTable(path), corvalis::Error);
    }
}
