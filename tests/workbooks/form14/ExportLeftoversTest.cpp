// Temporary files that a killed export left beside a report are removed by
// the next export to that report; other files stay.
#include "core/Progress.h"
#include "tests/support/TestSupport.h"
#include "tests/workbooks/form14/Form14TestSupport.h"
#include "workbooks/form14/Form14.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace corvalis;

TEST(ExportLeftovers, TheNextExportRemovesWhatAKilledOneLeft) {
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("Data"));
    const QString out = dir.filePath(QStringLiteral("Raport.xlsx"));
    // Leftovers carry the report's base name, a dot, digits and .tmp.xlsx; the second one has one
    // more suffix after that.
    const QStringList left = {QStringLiteral("Raport.1234567.tmp.xlsx"),
                              QStringLiteral("Raport.1234567.tmp.xlsx.aB3dE9")};
    // These must survive: an ordinary file, and a temporary-looking name built on another base
    // name.
    const QStringList others = {QStringLiteral("Raport vechi.xlsx"),
                                QStringLiteral("Alt.1234567.tmp.xlsx")};
    for (const QString& name : left + others)
        test::writeAll(dir.filePath(name), "partial");
    NullProgress progress;
    const TInvestitieList one = {
        test::position(26, QStringLiteral("Drum"), QStringLiteral("P"), 1)};
    // A single position is enough. The sweep happens as part of this export, and the report itself
    // must still be written.
    form14::ExportPositions(one, data, out, 2026, test::sampleUnit(), progress);
    for (const QString& name : left)
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(name))) << name.toStdString();
    for (const QString& name : others)
        EXPECT_TRUE(QFileInfo::exists(dir.filePath(name))) << name.toStdString();
    // The cleanup must not remove or block the report that the same call writes.
    EXPECT_TRUE(QFileInfo::exists(out));
}
