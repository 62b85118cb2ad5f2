/*
 * Tests check how Settings stores and reads values in the folders of a RunContext, and how the
 * picker helpers keep a starting folder for each use. Each test points a RunContext at temporary
 * directories, builds Settings on it, and writes through one accessor. It then reads the value
 * back through another accessor or inspects the file on disk. A fresh Settings built on the same
 * RunContext sees what RememberPickerFolder stored, so the values persist in files rather than in
 * one object. One test runs two copies of the command-line tool on one data folder to check that
 * NextCounter hands out distinct ids.
 */
#include "core/Settings.h"
#include "core/PickerFolders.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace corvalis;

namespace {
// Points every folder of the context at one root, so all writes land in a single temporary
// directory that is removed with it.
RunContext contextIn(const QString& root) {
    RunContext run;
    run.systemFolder = root;
    run.programFolder = run.workFolder = root;
    run.dataFolder = run.localDataFolder = root;
    return run;
}
} // namespace

TEST(Settings, FreshInstallationDefaults) {
    QTemporaryDir dir;
    RunContext run = contextIn(dir.path());
    Settings s(run);
    // With nothing written yet, a text read returns an empty QString and a numeric read returns a
    // zero raw amount.
    EXPECT_EQ(s.ReadDataSetting(keys::CONST, keys::UNITATE), QString());
    EXPECT_EQ(s.ReadDataNumber(keys::CONST, keys::JUDET).raw(), 0);
    EXPECT_EQ(s.readExpensesDate(), QDate(2025, 12, 31));
    // NextCounter returns the stored value and saves the next one: the first call gives 1 and
    // leaves "2" under the INDEX section, so the second call gives 2.
    EXPECT_EQ(s.NextCounter(keys::IDLOG), 1);
    EXPECT_EQ(s.ReadDataSetting(keys::INDEX, keys::IDLOG), QStringLiteral("2"));
    EXPECT_EQ(s.NextCounter(keys::IDLOG), 2);
}

TEST(Settings, NumbersAndDates) {
    QTemporaryDir dir;
    RunContext run = contextIn(dir.path());
    Settings s(run);
    // Amount::fromRaw(10001) is written as "1.0001", so a raw amount carries four decimal places.
    s.WriteDataNumber(keys::S108, keys::VER, Amount::fromRaw(10001));
    EXPECT_EQ(s.ReadDataSetting(keys::S108, keys::VER), QStringLiteral("1.0001"));
    s.WriteDataSetting(keys::CONST, keys::JUDET, QStringLiteral("abc"));
    // Text that is not a number reads as zero rather than failing; surrounding blanks are
    // tolerated, as the next pair shows.
    EXPECT_EQ(s.ReadDataNumber(keys::CONST, keys::JUDET).raw(), 0);
    s.WriteDataSetting(keys::CONST, keys::JUDET, QStringLiteral(" 12 "));
    EXPECT_EQ(s.ReadDataNumber(keys::CONST, keys::JUDET), Amount::fromInt(12));
    // An impossible day and a year-first date both fall back to the same default as a fresh
    // folder, while day.month.year without leading zeros is accepted.
    for (auto [text, date] :
         {std::pair{"31.02.2026", QDate(2025, 12, 31)}, std::pair{"1.3.2026", QDate(2026, 3, 1)},
          std::pair{"2026-03-01", QDate(2025, 12, 31)}}) {
        s.WriteDataSetting(keys::CONST, keys::DATACHELT, QString::fromLatin1(text));
        EXPECT_EQ(s.readExpensesDate(), date) << text;
    }
    // dayNumber is pinned at both ends of its range, so any shift of its starting day changes both
    // results.
    EXPECT_EQ(dayNumber(QDate(1899, 12, 31)), 1);
    EXPECT_EQ(dayNumber(QDate(2026, 1, 1)), 46023);
}

// Machine, data and local settings each go to their own folder of the context.
TEST(Settings, FilesLiveInTheirFolders) {
    QTemporaryDir sys, data, work;
    RunContext run;
    run.systemFolder = sys.path();
    run.dataFolder = run.localDataFolder = data.path();
    run.workFolder = work.path();
    Settings s(run);
    s.WriteMachineSetting(keys::SERVER, QStringLiteral("/srv/date"));
    s.WriteDataSetting(keys::CONST, keys::UNITATE, QStringLiteral("X"));
    s.WriteLocalSetting(keys::CONST, keys::EM, QStringLiteral("Y"));
    // The machine file is compared byte for byte, which pins its section header and CRLF line
    // ends.
    EXPECT_EQ(test::readAll(sys.filePath("ZOR.dII")), QByteArray("[108]\r\nSERVER=/srv/date\r\n"));
    EXPECT_TRUE(QFile::exists(data.filePath("Corvalis.set")));
    EXPECT_EQ(s.ReadLocalSetting(keys::CONST, keys::EM), QStringLiteral("Y"));
    // The machine key is written upper case and read back lower case, so lookup ignores case.
    EXPECT_EQ(s.ReadMachineSetting(QStringLiteral("server")), QStringLiteral("/srv/date"));
}

// Two processes drawing ids from one data settings file never get the same id.
TEST(Settings, NextCounterIsSafeAcrossProcesses) {
    // toolPath yields an empty path when the tool is not built, and the test is then skipped
    // rather than failed.
    const QString cli = test::toolPath("corvalis-cli");
    if (cli.isEmpty())
        GTEST_SKIP() << "corvalis-cli not built";
    QTemporaryDir dir;
    const int perProcess = 150;
    QProcess a, b;
    const QStringList args = {"next-counter",
                              "--data",
                              dir.path(),
                              "--key",
                              "IDLOG",
                              "--count",
                              QString::number(perProcess)};
    // Both processes start before either is awaited, so their draws on the same settings file can
    // interleave.
    a.start(cli, args);
    b.start(cli, args);
    ASSERT_TRUE(a.waitForFinished(60000));
    ASSERT_TRUE(b.waitForFinished(60000));
    ASSERT_EQ(a.exitCode(), 0) << a.readAllStandardError().toStdString();
    ASSERT_EQ(b.exitCode(), 0) << b.readAllStandardError().toStdString();
    QSet<int> ids;
    for (const QByteArray& out : {a.readAllStandardOutput(), b.readAllStandardOutput()})
        for (const QByteArray& line : out.split('\n'))
            if (!line.isEmpty())
                ids.insert(line.toInt());
    // The set holds 300 entries only if no id was handed out twice; 1 and 300 check that the draws
    // start and end where 300 draws from a fresh counter would.
    EXPECT_EQ(ids.size(), 2 * perProcess);
    EXPECT_TRUE(ids.contains(1));
    EXPECT_TRUE(ids.contains(2 * perProcess));
}

// Each use keeps its own remembered folder in the local settings, and the documents folder passed
// in is the fallback.
TEST(PickerFolders, LastFolderPerUseDocumentsFirstNeverTheDataFolder) {
    QTemporaryDir dir;
    RunContext run;
    run.programFolder = run.workFolder = dir.path();
    run.systemFolder = dir.filePath(QStringLiteral("sys"));
    run.dataFolder = run.localDataFolder = dir.filePath(QStringLiteral("Data"));
    const QString docs = dir.filePath(QStringLiteral("Documente"));
    const QString reports = dir.filePath(QStringLiteral("Rapoarte"));
    // The folders must exist, because a remembered folder that is gone is ignored.
    for (const QString& d : {run.systemFolder, run.dataFolder, docs, reports})
        QDir().mkpath(d);

    // The first time: the documents folder, for every use.
    for (const QString& use : {keys::CALEEXPORT, keys::CALEPDF, keys::CALEIMPORT})
        EXPECT_EQ(PickerStartFolder(run, use, docs), docs);
    // The folder of the chosen file, for that use only.
    RememberPickerFolder(run, keys::CALEEXPORT, reports + QStringLiteral("/Corvalis_2026.xlsx"));
    EXPECT_EQ(PickerStartFolder(run, keys::CALEEXPORT, docs), reports);
    EXPECT_EQ(PickerStartFolder(run, keys::CALEPDF, docs), docs);
    // The folder is stored under the use's own key in the CONST section of the local settings.
    EXPECT_EQ(Settings(run).ReadLocalSetting(keys::CONST, keys::CALEEXPORT), reports);
    // Never the data folder, and never a folder that is gone.
    RememberPickerFolder(run, keys::CALEIMPORT, run.dataFolder + QStringLiteral("/x.xlsx"));
    // A file chosen inside the data folder is not offered as a start folder, so the fallback is
    // returned.
    EXPECT_EQ(PickerStartFolder(run, keys::CALEIMPORT, docs), docs);
    QDir(reports).removeRecursively();
    // Once the remembered folder is deleted, the fallback is used again.
    EXPECT_EQ(PickerStartFolder(run, keys::CALEEXPORT, docs), docs);
    // When the fallback is itself the data folder, the home directory is returned instead.
    EXPECT_EQ(PickerStartFolder(run, keys::CALEEXPORT, run.dataFolder), QDir::homePath());
}
