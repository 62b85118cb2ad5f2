// corvalis-cli export, import, list, sql and the refused outputs as a user runs them.
#include "core/FileLock.h"
#include "core/IniFile.h"
#include "core/RunContext.h"
#include "core/Settings.h"
#include "register/store/InvestmentStore.h"
#include "tests/support/TestSupport.h"
#include "tests/workbooks/form14/Form14TestSupport.h"
#include "workbooks/xlsx/Workbook.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <iostream>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace corvalis;

namespace {

// A data folder in a temporary folder, holding one project of 2026
// ("Canalizare", classification 26).
struct DataWithOneProject {
    QTemporaryDir dir;
    QString data = dir.filePath(QStringLiteral("Data"));
    TInvestitie project = test::position(26, QStringLiteral("Canalizare"), QStringLiteral("P"), 4);
    DataWithOneProject() { store::SavePosition(data, project); }
};

} // namespace

// The test needs the built corvalis-cli; when it is missing the test is skipped rather than
// failed.
TEST(WorkbooksCli, ExportDefaultsToTheSettingsAndImportGivesThePositionsBack) {
    if (test::toolPath(QStringLiteral("corvalis-cli")).isEmpty())
        GTEST_SKIP() << "corvalis-cli not built";
    const DataWithOneProject one;
    const QTemporaryDir& dir = one.dir;
    const QString& data = one.data;
    RunContext run;
    // All three folders point at the one temporary data folder, so the settings written below land
    // where the export run reads them.
    run.dataFolder = run.localDataFolder = run.workFolder = data;
    Settings settings(run);
    // The command passes no unit, county, mayor or expenses date, so the cells checked below can
    // only have been filled from these settings.
    settings.WriteDataSetting(keys::CONST, keys::UNITATE, QStringLiteral("COMUNA APAHIDA"));
    settings.WriteDataNumber(keys::CONST, keys::JUDET, Amount::fromInt(12)); // CLUJ
    settings.WriteDataSetting(keys::CONST, keys::PRIMAR, QStringLiteral("PRIMAR X"));
    settings.WriteDataSetting(keys::CONST, keys::DATACHELT, QStringLiteral("30.09.2026"));

    const QString out = dir.filePath(QStringLiteral("F14.xlsx"));
    // The accountant is the only profile value given on the command line; the rest must be taken
    // from the settings.
    auto r =
        test::runTool(QStringLiteral("corvalis-cli"),
                      {QStringLiteral("export"), QStringLiteral("--data"), data,
                       QStringLiteral("--year"), QStringLiteral("2026"), QStringLiteral("--out"),
                       out, QStringLiteral("--accountant"), QStringLiteral("CONTABIL Y")});
    // Stderr is printed on failure so a broken export shows its reason.
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    {
        // The block ends the workbook's lifetime before the same file is imported below.
        xlsx::Workbook book = xlsx::Workbook::open(QFile::encodeName(out).toStdString());
        xlsx::Worksheet& ws = book.sheet(0);
        EXPECT_EQ(ws.text(1, 1), "JUDETUL CLUJ");
        EXPECT_EQ(ws.text(2, 1), "Unitatea administrativ-teritoriala: COMUNA APAHIDA");
        // The cell's stored text is checked, so the date appears in its numeric form, not as
        // written in the settings.
        EXPECT_EQ(ws.text(15, 4), "46295"); // 30.09.2026
        EXPECT_EQ(ws.text(531, 1), "PRIMAR X");
        EXPECT_EQ(ws.text(531, 6), "CONTABIL Y");
        EXPECT_EQ(ws.text(487, 1), "Canalizare");
    }

    // Other does not exist yet; after the import it holds the positions read from the workbook.
    const QString other = dir.filePath(QStringLiteral("Other"));
    r = test::runTool(QStringLiteral("corvalis-cli"),
                      {QStringLiteral("import"), QStringLiteral("--data"), other,
                       QStringLiteral("--year"), QStringLiteral("2026"), out});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const TInvestitieList back = store::LoadYear(other, 2026);
    // The import prints how many positions it took in, which must equal what the store now holds
    // for 2026.
    EXPECT_EQ(r.out.trimmed().toInt(), back.size());
    ASSERT_FALSE(back.isEmpty());
    // The year may come back with rows of other types beside the project; only rows typed P are
    // compared, and exactly one must exist.
    int projects = 0;
    for (const TInvestitie& q : back)
        if (q.TIP == u"P") {
            ++projects;
            EXPECT_EQ(q.NUME, one.project.NUME);
            EXPECT_EQ(q.V, one.project.V);
            EXPECT_EQ(q.GRUP, 26);
        }
    EXPECT_EQ(projects, 1);

    // Failures: exit 1 with the message on the last line; usage errors exit 2.
    r = test::runTool(QStringLiteral("corvalis-cli"),
                      {QStringLiteral("import"), QStringLiteral("--data"), other,
                       QStringLiteral("--year"), QStringLiteral("2026"), out});
    // Importing the same workbook again into the now filled folder is refused, and the reason is
    // the last stderr line.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.trimmed().endsWith("Preluarea nu poate suprascrie datele."))
        << r.err.toStdString();
    r = test::runTool(QStringLiteral("corvalis-cli"),
                      {QStringLiteral("export"), QStringLiteral("--data"), data,
                       QStringLiteral("--year"), QStringLiteral("2026"), QStringLiteral("--out"),
                       out, QStringLiteral("--expenses-date"), QStringLiteral("31.02.2026")});
    // 31 February is no date, so the option is rejected with the usage-error code.
    EXPECT_EQ(r.exitCode, 2);
}

TEST(SqlCli, AParameterTakesTheTypeOfTheColumnItMeets) {
    if (test::toolPath(QStringLiteral("corvalis-cli")).isEmpty())
        GTEST_SKIP() << "corvalis-cli not built";
    QTemporaryDir dir;
    // Each call is a separate process on the same folder, so the table created by the first call
    // is there for the later ones; a nonzero exit is reported but the output is still returned.
    auto sql = [&](const QString& statement, const QStringList& params) {
        QStringList args{QStringLiteral("sql"), QStringLiteral("--data"), dir.path(), statement};
        for (const QString& p : params)
            args << QStringLiteral("--param") << p;
        const auto r = test::runTool(QStringLiteral("corvalis-cli"), args);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return QString::fromUtf8(r.out);
    };
    sql(QStringLiteral("CREATE TABLE \"t\" (SU CHAR(2), NR DECIMAL(5,0), ZI DATE)"), {});
    // All three values go in as text parameters; the SELECT below shows NR stored as 7, so 07
    // became a number on meeting its column, while SU kept its leading zero.
    sql(QStringLiteral("INSERT INTO \"t\" (SU, NR, ZI) VALUES (:SU, :NR, :ZI)"),
        {QStringLiteral("SU=02"), QStringLiteral("NR=07"), QStringLiteral("ZI=31.12.2026")});
    // The output is a tab-separated header line, then one line per row, each ending in a newline.
    EXPECT_EQ(sql(QStringLiteral("SELECT * FROM \"t\""), {}),
              QStringLiteral("SU\tNR\tZI\n02\t7\t31.12.2026\n"));
    // Each case counts rows matching one parameter: against the CHAR column 2 does not equal 02,
    // against the DECIMAL column 007 equals 7.
    struct Case {
        const char* where;
        const char* param;
        int rows;
    } cases[] = {
        {"SU=:P", "P=02", 1},         {"SU=:P", "P=2", 0},   // text stays text
        {"NR=:P", "P=7", 1},          {"NR=:P", "P=007", 1}, // a number column compares numbers
        {"ZI=:P", "P=31.12.2026", 1},
    };
    for (const Case& c : cases) {
        // Names the failing case in the report, since all cases share one assertion.
        SCOPED_TRACE(std::string(c.where) + " " + c.param);
        const QString out = sql(QStringLiteral("SELECT COUNT(*) AS N FROM \"t\" WHERE ") +
                                    QString::fromLatin1(c.where),
                                {QString::fromLatin1(c.param)});
        EXPECT_EQ(out, QStringLiteral("N\n%1\n").arg(c.rows));
    }
}

TEST(WorkbooksCli, ExportDrawsThePdfWithoutWidgetsAndPrintsTheReadBackWarnings) {
    const QString cli = test::toolPath(QStringLiteral("corvalis-cli"));
    if (cli.isEmpty())
        GTEST_SKIP() << "corvalis-cli not built";
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("Data"));
    // A project of classification 3 without its title code: saved, but the
    // import would pass it over.
    TInvestitie p = test::position(3, QStringLiteral("Pod peste Somes"));
    store::SavePosition(data, p);
    const QString xlsx = dir.filePath(QStringLiteral("F14.xlsx"));
    const QString pdf = dir.filePath(QStringLiteral("F14.pdf"));
    auto r = test::runTool(QStringLiteral("corvalis-cli"),
                           {QStringLiteral("export"), QStringLiteral("--data"), data,
                            QStringLiteral("--year"), QStringLiteral("2026"),
                            QStringLiteral("--out"), xlsx, QStringLiteral("--pdf"), pdf});
    // The position the import would skip is only a warning: the export still succeeds and the
    // warning goes to stderr.
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(QFile::exists(xlsx));
    EXPECT_TRUE(r.err.contains("Atentie: Clasificarea 3 ("));
    EXPECT_TRUE(r.err.contains("Incepeti numele proiectului cu \"56 \"."));
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Only the first five bytes are read, enough to see the file starts with the PDF header.
    EXPECT_TRUE(f.read(5) == "%PDF-");

    // The command-line tool loads Qt Core only (each command starts without
    // the drawing libraries); its PDF helper beside it draws with Qt Gui, and
    // neither has the widgets library.
    auto libraries = [](const QString& program) {
        // ldd lists the shared libraries a binary links; it is given 30 seconds.
        return QString::fromUtf8(test::runProgram(QStringLiteral("ldd"), {program}, 30000).out);
    };
    const QString cliLibs = libraries(cli);
    // The helper is looked for in the same folder as the tool.
    const QString helperLibs =
        libraries(QFileInfo(cli).absolutePath() + QStringLiteral("/corvalis-cli-pdf"));
    // Empty output means ldd could not run; the export checks above have already passed, only the
    // library checks are skipped.
    if (cliLibs.isEmpty())
        GTEST_SKIP() << "ldd missing";
    EXPECT_TRUE(cliLibs.contains(QStringLiteral("libQt6Core")));
    EXPECT_FALSE(cliLibs.contains(QStringLiteral("libQt6Gui")));
    EXPECT_TRUE(helperLibs.contains(QStringLiteral("libQt6Gui")));
    for (const QString& libs : {cliLibs, helperLibs})
        EXPECT_FALSE(libs.contains(QStringLiteral("libQt6Widgets")));

    r = test::runTool(QStringLiteral("corvalis-cli"),
                      {QStringLiteral("export"), QStringLiteral("--data"), data,
                       QStringLiteral("--year"), QStringLiteral("2026")});
    EXPECT_EQ(r.exitCode, 2); // neither --out nor --pdf

    // Without its helper the tool says so and writes no PDF.
    const QString alone = dir.filePath(QStringLiteral("alone/corvalis-cli"));
    QDir().mkpath(QFileInfo(alone).absolutePath());
    ASSERT_TRUE(QFile::copy(cli, alone));
    // runProgram is used because the copy is not one of the built tools that runTool finds.
    r = test::runProgram(alone,
                         {QStringLiteral("export"), QStringLiteral("--data"), data,
                          QStringLiteral("--year"), QStringLiteral("2026"), QStringLiteral("--pdf"),
                          dir.filePath(QStringLiteral("none.pdf"))});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("Lipseste programul corvalis-cli-pdf"));
    // The failed export leaves no PDF behind.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("none.pdf"))));
}

// Outputs onto a device node, a FIFO or a folder, and settings that would
// steer the file they land in: exit 1 with the reason, nothing replaced.
TEST(TrustCli, SpecialOutputsAndSteeringSettingsAreRefused) {
    if (test::toolPath(QStringLiteral("corvalis-cli")).isEmpty())
        GTEST_SKIP() << "corvalis-cli not built";
    const DataWithOneProject one;
    const QTemporaryDir& dir = one.dir;
    const QString& data = one.data;
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    // A FIFO with no reader: a tool that opened it to write would block until the 60 second
    // timeout and fail the exit-code check.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0666), 0);
    const QString node = dir.filePath(QStringLiteral("node"));
    // A character device node; mknod needs privileges, so the cases needing a node are skipped
    // when it fails instead of failing the test.
    const bool haveNode =
        ::mknod(QFile::encodeName(node).constData(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    if (!haveNode)
        std::cout << "[ skipped  ] device node: mknod not permitted here" << std::endl;
    const QString folder = dir.filePath(QStringLiteral("folder.crv"));
    QDir().mkpath(folder);
    // Each case pairs a command with a word expected on the last stderr line; needsNode marks the
    // ones aimed at the device node.
    struct Case {
        const char* what;
        QStringList args;
        const char* message;
        bool needsNode = false;
    } cases[] = {
        {"pack onto a device node",
         {"pack", "--data", data, "--out", node},
         "fisier obisnuit",
         true},
        {"pack onto a FIFO", {"pack", "--data", data, "--out", fifo}, "fisier obisnuit"},
        {"pack onto a folder", {"pack", "--data", data, "--out", folder}, "fisier obisnuit"},
        {"export onto a device node",
         {"export", "--data", data, "--year", "2026", "--out", node},
         "fisier obisnuit",
         true},
        {"export onto a FIFO",
         {"export", "--data", data, "--year", "2026", "--out", fifo},
         "fisier obisnuit"},
        {"setting value with a line feed",
         {"setting", "--data", data, "--section", "CONST", "--key", "UNITATE", "--set",
          "X\n[INDEX]\nIDLOG=1"},
         "sfarsit de rand"},
        {"setting key with =",
         {"setting", "--data", data, "--section", "CONST", "--key", "A=B", "--set", "1"},
         "nu poate fi scrisa"},
        {"setting key with [",
         {"setting", "--data", data, "--section", "CONST", "--key", "[INDEX]", "--set", "1"},
         "nu poate fi scrisa"},
    };
    for (const Case& c : cases) {
        if (c.needsNode && !haveNode)
            continue;
        SCOPED_TRACE(c.what);
        const auto r = test::runTool(QStringLiteral("corvalis-cli"), c.args);
        EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
        // Only the last stderr line is matched, where the tool puts its reason.
        EXPECT_TRUE(r.err.trimmed().split('\n').last().contains(c.message)) << r.err.toStdString();
    }
    // lstat does not follow links, so each special file is checked as itself: still a FIFO, still
    // a device, still a folder, none replaced by a written file.
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(fifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    if (haveNode) {
        ASSERT_EQ(::lstat(QFile::encodeName(node).constData(), &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode));
    }
    EXPECT_TRUE(QFileInfo(folder).isDir());
    // The line-feed case tried to add an [INDEX] section with IDLOG=1 to the data settings file;
    // the keys with = or [ would break the key=value and section syntax the same way. No such key
    // may be found.
    EXPECT_TRUE(IniFile::read(data + u'/' + kDataSettingsFile, QStringLiteral("INDEX"),
                              QStringLiteral("IDLOG"))
                    .isEmpty());
}

TEST(DataCli, ListWritesTheYearAsJsonInIdOrder) {
    if (test::toolPath(QStringLiteral("corvalis-cli")).isEmpty())
        GTEST_SKIP() << "corvalis-cli not built";
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("Data"));
    // The name carries a quote, a backslash, a tab, a newline and non-ASCII letters, which the
    // JSON output must escape or keep.
    TInvestitie a =
        test::position(3, QStringLiteral("Pod \"Mare\" \\ \u0219coal\u0103\tnou\u0103\n"),
                       QStringLiteral("P"), 1.5);
    // Saved second, b takes id 2 but belongs to 2027, so the 2026 list goes from id 1 straight to
    // id 3.
    TInvestitie b = test::position(14, QStringLiteral("Alt an"), QStringLiteral("S"), 2, 2027);
    // A name of over 300 characters checks that the list does not cut long names.
    TInvestitie c = test::position(30, QString(300, u'x') + QStringLiteral(" capat"));
    // Raw 12345678900 prints as 1234567.89, as checked further down, so the raw value counts
    // ten-thousandths.
    c.V[1][5] = Amount::fromRaw(12345678900);
    for (TInvestitie* p : {&a, &b, &c})
        store::SavePosition(data, *p);
    auto list = [&](const char* year) {
        return test::runTool(QStringLiteral("corvalis-cli"),
                             {QStringLiteral("list"), QStringLiteral("--data"), data,
                              QStringLiteral("--year"), QString::fromLatin1(year)});
    };
    const auto r = list("2026");
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Builds the expected V array: two rows of six amounts, each a quoted plain-formatted string,
    // rows joined by commas.
    auto amounts = [](const TInvestitie& p) {
        QStringList rows;
        for (int row = 0; row < 2; ++row) {
            QStringList v;
            for (int col = 0; col < 6; ++col)
                v << u'"' + p.V[row][col].formatPlain() + u'"';
            rows << u'[' + v.join(u',') + u']';
        }
        return rows.join(u',');
    };
    // The saved U+0219 letter comes back as U+015F, while quote, backslash, tab and newline come
    // back as JSON escapes; the whole list is one array on one line ended by a newline.
    const QString expected =
        QStringLiteral("[{\"IDINV\":1,\"ANUL\":2026,\"GRUP\":3,\"LINIE\":0,\"TIP\":\"P\","
                       "\"NUME\":\"Pod \\\"Mare\\\" \\\\ \u015Fcoal\u0103\\tnou\u0103\\n\","
                       "\"V\":[") +
        amounts(a) +
        QStringLiteral("]},{\"IDINV\":3,\"ANUL\":2026,\"GRUP\":30,\"LINIE\":0,\"TIP\":\"P\","
                       "\"NUME\":\"") +
        QString(300, u'x') + QStringLiteral(" capat\",\"V\":[") + amounts(c) +
        QStringLiteral("]}]\n");
    EXPECT_EQ(QString::fromUtf8(r.out), expected);
    EXPECT_TRUE(amounts(c).endsWith(QStringLiteral("\"1234567.89\"]")));
    // A year without positions gives an empty array, not an error.
    EXPECT_EQ(list("2030").out, QByteArray("[]\n"));
}

namespace {

// Runs corvalis-cli with `args`, its output into `outFile`: its exit status
// and peak resident memory in KiB ({-1, 0} when it could not be measured).
std::pair<int, long> runMeasured(const QStringList& args, const QString& outFile) {
    // The measuring tool takes the output file first, then the program and its arguments, and
    // prints two words separated by a space.
    const auto r =
        test::runTool(QStringLiteral("corvalis-peak-memory"),
                      QStringList{outFile, test::toolPath(QStringLiteral("corvalis-cli"))} + args);
    const QList<QByteArray> words = r.out.trimmed().split(' ');
    // A failed measurement, or output that is not exactly two words, gives {-1, 0}.
    if (r.exitCode != 0 || words.size() != 2)
        return {-1, 0};
    // The first word is the peak and the second the exit code, swapped here into the pair's
    // exit-first order.
    return {words[1].toInt(), words[0].toLong()};
}

// A table in `folder` holding `rows` positions of 2026 with ids 1..rows:
// one saved position's record written `rows` times, each with its id.
void writeYear(const QString& folder, int rows) {
    TInvestitie p = test::position(7, QStringLiteral("Modernizare drum comunal DC 12, etapa 3"));
    // One real save gives a table with a valid header and one record to copy.
    store::SavePosition(folder, p);
    const QByteArray table = test::readAll(store::TablePath(folder));
    // Two little-endian bytes: for example 0xC1 then 0x00 give 193.
    const int headerLength = uchar(table[8]) | uchar(table[9]) << 8;
    const int recordLength = uchar(table[10]) | uchar(table[11]) << 8;
    // The copying below assumes IDINV is the first field, described from offset 32; a failed
    // ASSERT only returns from writeYear, so callers check HasFatalFailure.
    ASSERT_EQ(table.mid(32, 5), QByteArray("IDINV"));
    // Width of the id field, read from byte 16 of its description.
    const int idWidth = uchar(table[32 + 16]);
    QByteArray out = table.left(headerLength);
    // Room for the header, rows records and the end byte; qsizetype keeps rows times the record
    // length from overflowing int.
    out.reserve(headerLength + qsizetype(rows) * recordLength + 1);
    // Each record keeps its first byte, gets id i right-aligned in the id width (with a width of
    // 5, id 7 becomes four spaces then 7) and then the rest of the saved record unchanged.
    for (int i = 1; i <= rows; ++i)
        out += table.mid(headerLength, 1) + QByteArray::number(i).rightJustified(idWidth, ' ') +
               table.mid(headerLength + 1 + idWidth, recordLength - 1 - idWidth);
    // The table ends with a 0x1A byte after its last record.
    out += char(0x1A);
    // The record count goes in bytes 4 to 7, little-endian: 20000 is 0x4E20, giving 0x20, 0x4E, 0,
    // 0.
    for (int i = 0; i < 4; ++i)
        out[4 + i] = char((rows >> (8 * i)) & 0xFF);
    test::writeAll(store::TablePath(folder), out);
}

} // namespace

// A year of 20,000 positions is listed in the memory a year of one takes
// (give or take what the engine keeps while it reads): the rows are written as
// they are read, never gathered.
TEST(DataCli, ListMemoryDoesNotGrowWithTheYear) {
    if (test::toolPath(QStringLiteral("corvalis-cli")).isEmpty() ||
        test::toolPath(QStringLiteral("corvalis-peak-memory")).isEmpty())
        GTEST_SKIP() << "corvalis-cli or corvalis-peak-memory not built";
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer holds every freed block in its quarantine, so the peak
    // follows what was ever allocated, not what is kept; the plain build checks it.
    GTEST_SKIP() << "peak memory means nothing under AddressSanitizer";
#endif
    QTemporaryDir dir;
    const QString small = dir.filePath(QStringLiteral("Small"));
    const QString large = dir.filePath(QStringLiteral("Large"));
    writeYear(small, 1);
    constexpr int kRows = 20000;
    writeYear(large, kRows);
    // writeYear's assertions only return from it, so a failed one is caught here before anything
    // is measured.
    ASSERT_FALSE(testing::Test::HasFatalFailure());

    // Both runs write the same file; the large run comes second, so the file holds its output when
    // read.
    const QString out = dir.filePath(QStringLiteral("out.json"));
    auto list = [&](const QString& data) {
        return runMeasured({QStringLiteral("list"), QStringLiteral("--data"), data,
                            QStringLiteral("--year"), QStringLiteral("2026")},
                           out);
    };
    const auto [smallExit, smallPeak] = list(small);
    ASSERT_EQ(smallExit, 0);
    const auto [largeExit, largePeak] = list(large);
    ASSERT_EQ(largeExit, 0);
    const QByteArray listed = test::readAll(out);
    // Every one of the 20,000 rows is written.
    EXPECT_EQ(listed.count("{\"IDINV\":"), kRows);
    EXPECT_TRUE(listed.startsWith("[{\"IDINV\":1,\"ANUL\":2026,"));
    EXPECT_TRUE(listed.contains(",{\"IDINV\":20000,\"ANUL\":2026,"));
    // Gathered, the rows took over 2 KiB each (about 44 MiB more here); streamed,
    // what the engine keeps while it reads (2 MiB) and one piece of output.
    EXPECT_LT(largePeak - smallPeak, 8 * 1024)
        << "peak " << smallPeak << " KiB for one row, " << largePeak << " KiB for " << kRows;
}

// A reader that stops reading (a pager left open) must not keep the table
// held: by the time the first byte reaches it the table is free for a save.
TEST(DataCli, ListLetsTheTableGoBeforeItsReaderTakesTheRows) {
    if (test::toolPath(QStringLiteral("corvalis-cli")).isEmpty())
        GTEST_SKIP() << "corvalis-cli not built";
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("Data"));
    writeYear(data, 20000); // about 5 MB of output, far more than a pipe holds
    ASSERT_FALSE(testing::Test::HasFatalFailure());
    int pipe[2];
    // O_CLOEXEC keeps both pipe ends out of the executed program; the copy dup2 makes on stdout
    // does not carry the flag, so only stdout reaches it.
    ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
    std::vector<QByteArray> words{QFile::encodeName(test::toolPath(QStringLiteral("corvalis-cli"))),
                                  "list",
                                  "--data",
                                  QFile::encodeName(data),
                                  "--year",
                                  "2026"};
    // execv needs a null-terminated array of mutable char pointers; the QByteArrays in words own
    // those bytes and stay alive until the exec.
    std::vector<char*> argv;
    for (QByteArray& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    // In the child stdout becomes the pipe's write end; if exec fails, _exit(127) leaves without
    // running the parent's destructors or the test framework.
    if (pid == 0) {
        ::dup2(pipe[1], STDOUT_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipe[1]);
    char first = 0;
    // Blocks until the child writes; its output is far larger than the pipe holds, so once the
    // pipe fills, the child is stuck writing while nothing more is read.
    EXPECT_EQ(::read(pipe[0], &first, 1), 1);
    EXPECT_EQ(first, '[');
    // The list is still writing (the pipe is full) and the table is free.
    const QByteArray lockPath = QFile::encodeName(FileLock::sidecarFor(store::TablePath(data)));
    const int lock = ::open(lockPath.constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    // A non-blocking exclusive flock succeeds only when no one else holds that file, so the list
    // must have let go while still writing; afterwards SIGKILL ends the stuck writer and waitpid
    // reaps it.
    EXPECT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0) << "the table is still held";
    ::close(lock);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    ::close(pipe[0]);
}
