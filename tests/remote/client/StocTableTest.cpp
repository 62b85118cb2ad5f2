/*
 * Checks the stock-list helpers: a date-time turned into a day number and back into date and time
 * texts, a file that is not a table refused with Error, and the three-column model showing each
 * row's date, time and note.
 */
#include "core/Error.h"
#include "remote/client/StocList.h"
#include "tests/support/TestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace corvalis;
using namespace corvalis::wire;

TEST(StocTable, DateNumbers) {
    const QDateTime when(QDate(2026, 3, 14), QTime(9, 26, 53));
    // The fraction of the number is the time of day, so 2.5 gives noon on the format's earliest
    // day.
    const double d = toDataOra(when);
    EXPECT_EQ(datas(d), QStringLiteral("14.03.2026"));
    EXPECT_EQ(oras(d), QStringLiteral("09:26:53"));
    EXPECT_EQ(datas(2.5), QStringLiteral("01.01.1900"));
    EXPECT_EQ(oras(2.5), QStringLiteral("12:00:00"));
    EXPECT_EQ(oras(1.0 - 1e-9), QStringLiteral("00:00:00")); // rounds into the next day
    // A number beyond any representable date gives an empty date text rather than an error.
    EXPECT_EQ(datas(1e300), QString());
}

TEST(StocTable, BrokenListIsRefused) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Stoc.dbf");
    corvalis::test::writeAll(path, "not a table at all, just text.....................");
    EXPECT_THROW(remote::readStocList(path), Error);
}

TEST(StocModel, Columns) {
    remote::StocModel m;
    m.setRows({{7, toDataOra(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5))), QStringLiteral("x")}});
    ASSERT_EQ(m.rowCount(), 1);
    ASSERT_EQ(m.columnCount(), 3);
    EXPECT_EQ(m.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Data"));
    EXPECT_EQ(m.headerData(2, Qt::Horizontal).toString(), QStringLiteral("Observatii"));
    EXPECT_EQ(m.data(m.index(0, 0)).toString(), QStringLiteral("02.01.2026"));
    EXPECT_EQ(m.data(m.index(0, 1)).toString(), QStringLiteral("03:04:05"));
    EXPECT_EQ(m.data(m.index(0, 2)).toString(), QStringLiteral("x"));
}
