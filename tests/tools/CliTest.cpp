// corvalis-cli export and import as a user runs them.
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

#include <iostream>
#include <sys/stat.h>
#include <sys/sysmacros.h>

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

TEST(WorkbooksCli, ExportDefaultsToTheSettingsAndImportGivesThePositionsBack) {
    if (test::toolPath(QStringLiteral("corvalis-cli")).isEmpty())
        GTEST_SKIP() << "corvalis-cli not built";
    const DataWithOneProject one;
    const QTemporaryDir& dir = one.dir;
    const QString& data = one.data;
    RunContext run;
    run.dataFolder = run.localDataFolder = run.workFolder = data;
    Settings settings(run);
    settings.WriteDataSetting(keys::CONST, keys::UNITATE, QStringLiteral("COMUNA APAHIDA"));
    settings.WriteDataNumber(keys::CONST, keys::JUDET, Amount::fromInt(12)); // CLUJ
    settings.WriteDataSetting(keys::CONST, keys::PRIMAR, QStringLiteral("PRIMAR X"));
    settings.WriteDataSetting(keys::CONST, keys::DATACHELT, QStringLiteral("30.09.2026"));

    const QString out = dir.filePath(QStringLiteral("F14.xlsx"));
    auto r =
        test::runTool(QStringLiteral("corvalis-cli"),
                      {QStringLiteral("export"), QStringLiteral("--data"), data,
                       QStringLiteral("--year"), QStringLiteral("2026"), QStringLiteral("--out"),
                       out, QStringLiteral("--accountant"), QStringLiteral("CONTABIL Y")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    {
        xlsx::Workbook book = xlsx::Workbook::open(QFile::encodeName(out).toStdString());
        xlsx::Worksheet& ws = book.sheet(0);
        EXPECT_EQ(ws.text(1, 1), "JUDETUL CLUJ");
        EXPECT_EQ(ws.text(2, 1), "Unitatea administrativ-teritoriala: COMUNA APAHIDA");
        EXPECT_EQ(ws.text(15, 4), "46295"); // 30.09.2026
        EXPECT_EQ(ws.text(531, 1), "PRIMAR X");
        EXPECT_EQ(ws.text(531, 6), "CONTABIL Y");
        EXPECT_EQ(ws.text(487, 1), "Canalizare");
    }

    const QString other = dir.filePath(QStringLiteral("Other"));
    r = test::runTool(QStringLiteral("corvalis-cli"),
                      {QStringLiteral("import"), QStringLiteral("--data"), other,
                       QStringLiteral("--year"), QStringLiteral("2026"), out});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const TInvestitieList back = store::LoadYear(other, 2026);
    EXPECT_EQ(r.out.trimmed().toInt(), back.size());
    ASSERT_FALSE(back.isEmpty());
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
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.trimmed().endsWith("Preluarea nu poate suprascrie datele."))
        << r.err.toStdString();
    r = test::runTool(QStringLiteral("corvalis-cli"),
                      {QStringLiteral("export"), QStringLiteral("--data"), data,
                       QStringLiteral("--year"), QStringLiteral("2026"), QStringLiteral("--out"),
                       out, QStringLiteral("--expenses-date"), QStringLiteral("31.02.2026")});
    EXPECT_EQ(r.exitCode, 2);
}

TEST(SqlCli, AParameterTakesTheTypeOfTheColumnItMeets) {
    if (test::toolPath(QStringLiteral("corvalis-cli")).isEmpty())
        GTEST_SKIP() << "corvalis-cli not built";
    QTemporaryDir dir;
    auto sql = [&](const QString& statement, const QStringList& params) {
        QStringList args{QStringLiteral("sql"), QStringLiteral("--data"), dir.path(), statement};
        for (const QString& p : params)
            args << QStringLiteral("--param") << p;
        const auto r = test::runTool(QStringLiteral("corvalis-cli"), args);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return QString::fromUtf8(r.out);
    };
    sql(QStringLiteral("CREATE TABLE \"t\" (SU CHAR(2), NR DECIMAL(5,0), ZI DATE)"), {});
    sql(QStringLiteral("INSERT INTO \"t\" (SU, NR, ZI) VALUES (:SU, :NR, :ZI)"),
        {QStringLiteral("SU=02"), QStringLiteral("NR=07"), QStringLiteral("ZI=31.12.2026")});
    EXPECT_EQ(sql(QStringLiteral("SELECT * FROM \"t\""), {}),
              QStringLiteral("SU\tNR\tZI\n02\t7\t31.12.2026\n"));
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
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(QFile::exists(xlsx));
    EXPECT_TRUE(r.err.contains("Atentie: Clasificarea 3 ("));
    EXPECT_TRUE(r.err.contains("Incepeti numele proiectului cu \"56 \"."));
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.read(5) == "%PDF-");

    // The command-line tool loads Qt Core only (each command starts without
    // the drawing libraries); its PDF helper beside it draws with Qt Gui, and
    // neither has the widgets library.
    auto libraries = [](const QString& program) {
        return QString::fromUtf8(test::runProgram(QStringLiteral("ldd"), {program}, 30000).out);
    };
    const QString cliLibs = libraries(cli);
    const QString helperLibs =
        libraries(QFileInfo(cli).absolutePath() + QStringLiteral("/corvalis-cli-pdf"));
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
    r = test::runProgram(alone,
                         {QStringLiteral("export"), QStringLiteral("--data"), data,
                          QStringLiteral("--year"), QStringLiteral("2026"), QStringLiteral("--pdf"),
                          dir.filePath(QStringLiteral("none.pdf"))});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("Lipseste programul corvalis-cli-pdf"));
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
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0666), 0);
    const QString node = dir.filePath(QStringLiteral("node"));
    const bool haveNode =
        ::mknod(QFile::encodeName(node).constData(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    if (!haveNode)
        std::cout << "[ skipped  ] device node: mknod not permitted here" << std::endl;
    const QString folder = dir.filePath(QStringLiteral("folder.crv"));
    QDir().mkpath(folder);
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
        EXPECT_TRUE(r.err.trimmed().split('\n').last().contains(c.message)) << r.err.toStdString();
    }
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(fifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    if (haveNode) {
        ASSERT_EQ(::lstat(QFile::encodeName(node).constData(), &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode));
    }
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_TRUE(IniFile::read(data + u'/' + kDataSettingsFile, QStringLiteral("INDEX"),
                              QStringLiteral("IDLOG"))
                    .isEmpty());
}
