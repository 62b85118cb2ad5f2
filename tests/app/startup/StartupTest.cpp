// The start-up sequence in each working mode, on temporary folders, with the
// scripted prompter and recorded services.
#include "app/startup/Startup.h"
#include "core/Error.h"
#include "core/IniFile.h"
#include "core/Settings.h"
#include "tests/app/startup/StartupFixture.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace corvalis {
namespace {

using test::ScriptedPrompter;
using test::TestEnv;

class StartupTest : public ::testing::Test {
protected:
    // A fresh StartupSequence is built with new service copies on each call, while run, prompter
    // and te persist. Repeated starts therefore see the settings and messages left by earlier
    // ones. The sequence is kept so a test can call cleanup afterwards.
    StartupSequence::Outcome start(const QStringList& args = {}) {
        te.env.arguments = args;
        seq = std::make_unique<StartupSequence>(run, prompter, te.fakeServices());
        auto outcome = seq->run(te.env);
        status = seq->statusText();
        packed = seq->packed();
        return outcome;
    }
    // Writes each table as a small file and records the folder in sys/ZOR.dII under 108 / SERVER,
    // which makes the next start try network mode.
    void makeServer(const QString& folder, const QStringList& tables) {
        QDir().mkpath(folder);
        for (const QString& t : tables)
            test::writeAll(folder + u'/' + t, "x");
        IniFile::write(te.path(QStringLiteral("sys/ZOR.dII")), QStringLiteral("108"),
                       QStringLiteral("SERVER"), folder);
    }

    TestEnv te;
    RunContext run;
    ScriptedPrompter prompter;
    QString status;
    bool packed = false;
    std::unique_ptr<StartupSequence> seq;
};

// A first local start with an empty sys folder and no arguments.
TEST_F(StartupTest, LocalModeMakesFoldersSettingsAndPacksOnce) {
    QDir().mkpath(te.path(QStringLiteral("sys")));
    ASSERT_EQ(start(), StartupSequence::Outcome::RunMain);
    const QString prog = te.path(QStringLiteral("prog"));
    EXPECT_EQ(run.mode(), WorkingMode::Local);
    EXPECT_EQ(run.programFolder, prog);
    EXPECT_EQ(run.workFolder, prog);
    EXPECT_EQ(run.dataFolder, prog + QStringLiteral("/Data"));
    EXPECT_EQ(run.localDataFolder, run.dataFolder);
    // The host "statie-primarie-01" appears as "statie-primarie", joined to the user with " - ".
    EXPECT_EQ(run.operatorName, QStringLiteral("statie-primarie - ion"));
    EXPECT_FALSE(run.adminAccess);
    EXPECT_TRUE(QFileInfo(run.dataFolder).isDir());
    EXPECT_TRUE(QFileInfo(prog + QStringLiteral("/Temp")).isDir());
    EXPECT_TRUE(QFileInfo(prog + QStringLiteral("/TEMPORAR")).isDir());
    EXPECT_EQ(status, QStringLiteral("Lucru local."));
    EXPECT_TRUE(prompter.messages.isEmpty());

    const Settings settings(run);
    EXPECT_EQ(settings.ReadMachineSetting(keys::CALE), prog);
    EXPECT_EQ(settings.ReadMachineSetting(keys::VER), QStringLiteral("1.0001"));
    EXPECT_EQ(settings.ReadDataSetting(QStringLiteral("108"), keys::VER), QStringLiteral("1.0001"));
    // LASTPACK holds today's day number, which the next start compares with its own date to decide
    // whether to pack again.
    EXPECT_EQ(settings.ReadDataSetting(keys::CONST, keys::LASTPACK),
              QString::number(dayNumber(QDate(2026, 11, 8))));

    // The log table is ensured before the investments table, both in the data folder, and Log.dbf
    // is packed before Corvalis.dbf.
    EXPECT_EQ(te.calls->ensured, QStringList({QStringLiteral("log:") + run.dataFolder,
                                              QStringLiteral("inv:") + run.dataFolder}));
    EXPECT_EQ(te.calls->packed, QStringList({run.dataFolder + QStringLiteral("/Log.dbf"),
                                             run.dataFolder + QStringLiteral("/Corvalis.dbf")}));
    // The archive icon beside the program, and the file type registered.
    EXPECT_TRUE(
        test::readAll(prog + QStringLiteral("/ico1.ico")).startsWith(QByteArray("\0\0\1\0", 4)));
    EXPECT_TRUE(QFileInfo::exists(te.path(QStringLiteral("share/mime/packages/corvalis-crv.xml"))));
    const QByteArray desktop =
        test::readAll(te.path(QStringLiteral("share/applications/corvalis.desktop")));
    EXPECT_TRUE(desktop.contains("MimeType=application/x-corvalis-archive;"));
    EXPECT_TRUE(desktop.contains("ico1.ico"));

    // cleanup removes the Temp and TEMPORAR folders but keeps Data.
    seq->cleanup();
    EXPECT_FALSE(QFileInfo::exists(prog + QStringLiteral("/Temp")));
    EXPECT_FALSE(QFileInfo::exists(prog + QStringLiteral("/TEMPORAR")));
    EXPECT_TRUE(QFileInfo(run.dataFolder).isDir());
}

// The pack runs on the first start of a day and is skipped on a second start that day. It runs
// again both for a later day and for an earlier one, so any date other than the stored one
// triggers it. Each pack touches the two tables.
TEST_F(StartupTest, DailyPackRunsOncePerDayAndAgainAfterTheClockWentBack) {
    struct Step {
        QDate day;
        bool packs;
    };
    const Step steps[] = {{QDate(2026, 11, 8), true},
                          {QDate(2026, 11, 8), false},
                          {QDate(2026, 11, 9), true},
                          {QDate(2026, 11, 7), true}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.day.toString(Qt::ISODate).toStdString());
        te.calls->packed.clear();
        te.calls->today = s.day;
        ASSERT_EQ(start(), StartupSequence::Outcome::RunMain);
        EXPECT_EQ(packed, s.packs);
        EXPECT_EQ(te.calls->packed.size(), s.packs ? 2 : 0);
    }
}

// The server holds "LOG.DBF" in capitals and still counts as having the Log table.
TEST_F(StartupTest, NetworkModeWithEveryTableOnTheServer) {
    const QString server = te.path(QStringLiteral("server/baza"));
    QDir().mkpath(te.path(QStringLiteral("sys")));
    makeServer(server, {QStringLiteral("LOG.DBF"), QStringLiteral("Corvalis.dbf")});
    ASSERT_EQ(start(), StartupSequence::Outcome::RunMain);
    EXPECT_EQ(run.mode(), WorkingMode::Network);
    EXPECT_EQ(run.dataFolder, server);
    EXPECT_EQ(status, QStringLiteral("Lucru in retea: ") + server);
    EXPECT_TRUE(prompter.messages.isEmpty());
    // Nothing is created, trimmed or packed on the server, nothing deployed.
    EXPECT_TRUE(te.calls->ensured.isEmpty());
    EXPECT_TRUE(te.calls->packed.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(te.path(QStringLiteral("prog/ico1.ico"))));
}

// With Log missing on the server, the start falls back to local mode after one error message and
// still reaches the main window.
TEST_F(StartupTest, NetworkModeWithATableMissingFallsBackToLocal) {
    const QString server = te.path(QStringLiteral("server/baza"));
    QDir().mkpath(te.path(QStringLiteral("sys")));
    makeServer(server, {QStringLiteral("Corvalis.dbf")});
    ASSERT_EQ(start(), StartupSequence::Outcome::RunMain);
    EXPECT_EQ(run.mode(), WorkingMode::Local);
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_EQ(prompter.messages[0].title, QStringLiteral("Conectare server"));
    EXPECT_EQ(prompter.messages[0].text,
              QStringLiteral("Baza de date ") + server +
                  QStringLiteral("\nNU este accesibila sau este incompleta!\n"
                                 "Verificati conexiunea si baza si reporniti programul!"));
    EXPECT_EQ(prompter.messages[0].kind, int(KindError));
    EXPECT_EQ(status, QStringLiteral("Lucru local."));
    // The setting stays for the next start.
    EXPECT_EQ(Settings(run).ReadMachineSetting(keys::SERVER), server);
}

// The extension check accepts ".CRV" in capitals, and the status shows the file name in capitals.
// DIR1 is emptied and reused: its old file is gone, and the archive unpacks into DIR1/Data.
TEST_F(StartupTest, ArchiveArgumentUnpacksIntoTheFirstFreeDirFolder) {
    const QString archive = te.path(QStringLiteral("salvari/copie.CRV"));
    QDir().mkpath(te.path(QStringLiteral("salvari")));
    test::writeAll(archive, "archive");
    // DIR1 is left from an earlier run and can be deleted: it is taken again.
    QDir().mkpath(te.path(QStringLiteral("sys/TEMP/DIR1/Data")));
    test::writeAll(te.path(QStringLiteral("sys/TEMP/DIR1/Data/old.txt")), "old");

    ASSERT_EQ(start({archive}), StartupSequence::Outcome::RunMain);
    const QString dir1 = te.path(QStringLiteral("sys/TEMP/DIR1"));
    EXPECT_EQ(run.mode(), WorkingMode::Archive);
    EXPECT_EQ(run.openedArchive, archive);
    EXPECT_EQ(run.workFolder, dir1);
    EXPECT_EQ(run.dataFolder, dir1 + QStringLiteral("/Data"));
    EXPECT_EQ(run.localDataFolder, run.dataFolder);
    EXPECT_FALSE(QFileInfo::exists(dir1 + QStringLiteral("/Data/old.txt")));
    EXPECT_EQ(te.calls->unpacked, QStringList(archive + QStringLiteral(" -> ") + run.dataFolder));
    EXPECT_EQ(status, QStringLiteral("Lucru in salvarea: COPIE.CRV."));
    // The unpacked database is packed like a local one, and the icon goes into the archive's work
    // folder.
    EXPECT_EQ(te.calls->packed.size(), 2);
    EXPECT_TRUE(QFileInfo::exists(dir1 + QStringLiteral("/ico1.ico")));
    // An archive start does not register the file type.
    EXPECT_FALSE(
        QFileInfo::exists(te.path(QStringLiteral("share/mime/packages/corvalis-crv.xml"))));
}

// sys/TEMP is a file, so no DIR folder can be made. The run ends with a message naming sys/TEMP,
// and nothing is unpacked.
TEST_F(StartupTest, ArchiveWithoutAWritableTempFolderEndsWithTheMessage) {
    const QString archive = te.path(QStringLiteral("x.crv"));
    test::writeAll(archive, "archive");
    QDir().mkpath(te.path(QStringLiteral("sys")));
    test::writeAll(te.path(QStringLiteral("sys/TEMP")), "a file where the folder should be");
    ASSERT_EQ(start({archive}), StartupSequence::Outcome::End);
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_EQ(prompter.messages[0].title, QStringLiteral("Deschidere Salvare"));
    EXPECT_EQ(prompter.messages[0].text, QStringLiteral("\nNu pot scrie in ") +
                                             te.path(QStringLiteral("sys")) +
                                             QStringLiteral("/TEMP !"));
    EXPECT_TRUE(te.calls->unpacked.isEmpty());
}

// A damaged archive ends the run: no empty database is started in its place,
// so the exit backup can never write one over the user's archive.
TEST_F(StartupTest, ADamagedArchiveEndsTheRunWithItsMessage) {
    const QString archive = te.path(QStringLiteral("stricat.crv"));
    test::writeAll(archive, "archive");
    QDir().mkpath(te.path(QStringLiteral("sys")));
    Services services = te.fakeServices();
    // The stub throws instead of returning false, so the run goes through the sequence's error
    // handling.
    services.openArchive = [](const QString&, const QString&) -> bool {
        throw Error(QStringLiteral("Salvarea este deteriorată."));
    };
    te.env.arguments = {archive};
    StartupSequence failing(run, prompter, services);
    ASSERT_EQ(failing.run(te.env), StartupSequence::Outcome::End);
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_EQ(prompter.messages[0].title, QStringLiteral("Deschidere Salvare"));
    // The message shows the thrown text with its "ă" written as a plain "a".
    EXPECT_EQ(prompter.messages[0].text, QStringLiteral("Salvarea este deteriorata."));
    // The DIR1 folder made for the unpacking does not remain after the failure.
    EXPECT_FALSE(QFileInfo::exists(te.path(QStringLiteral("sys/TEMP/DIR1"))));
    EXPECT_TRUE(te.calls->packed.isEmpty()) << "no table work on a database that is not there";
}

// An existing non-.crv file and a missing .crv file both leave the start in local mode with no
// archive opened. The file type is registered for the missing file but not for the existing text
// file.
TEST_F(StartupTest, ArgumentsThatAreNotArchives) {
    struct Case {
        const char* name;
        QString argument;
        bool registers;
    };
    QDir().mkpath(te.path(QStringLiteral("docs")));
    test::writeAll(te.path(QStringLiteral("docs/nota.txt")), "text");
    const Case cases[] = {
        {"existing non-crv file", te.path(QStringLiteral("docs/nota.txt")), false},
        {"missing file", te.path(QStringLiteral("docs/lipsa.crv")), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // share and run are reset on each case, so both the registration and the mode come from
        // this start alone.
        QDir(te.path(QStringLiteral("share"))).removeRecursively();
        run = RunContext();
        ASSERT_EQ(start({c.argument}), StartupSequence::Outcome::RunMain);
        EXPECT_EQ(run.mode(), WorkingMode::Local);
        EXPECT_TRUE(run.openedArchive.isEmpty());
        EXPECT_EQ(status, QStringLiteral("Lucru local."));
        EXPECT_EQ(
            QFileInfo::exists(te.path(QStringLiteral("share/mime/packages/corvalis-crv.xml"))),
            c.registers);
    }
}

// An existing registration file is kept byte for byte, and no desktop entry is written beside it.
TEST_F(StartupTest, AnExistingFileTypeRegistrationIsLeftAlone) {
    QDir().mkpath(te.path(QStringLiteral("share/mime/packages")));
    test::writeAll(te.path(QStringLiteral("share/mime/packages/corvalis-crv.xml")), "other");
    ASSERT_EQ(start(), StartupSequence::Outcome::RunMain);
    EXPECT_EQ(test::readAll(te.path(QStringLiteral("share/mime/packages/corvalis-crv.xml"))),
              QByteArray("other"));
    EXPECT_FALSE(QFileInfo::exists(te.path(QStringLiteral("share/applications/corvalis.desktop"))));
}

// A file named "corvalis" in the program folder, while the running executable is
// bin/corvalis-under-test, makes the start hand over. It starts that file with the current
// executable's path as its argument and does no table work.
TEST_F(StartupTest, ACopyUnderAnotherNameHandsOverToTheProgramFile) {
    const QString own = te.path(QStringLiteral("prog/corvalis"));
    test::writeAll(own, "#!/bin/sh\n");
    ASSERT_EQ(start(), StartupSequence::Outcome::HandOver);
    EXPECT_EQ(te.calls->started, QStringList(own + u' ' + te.env.executablePath));
    EXPECT_TRUE(te.calls->packed.isEmpty());
}

// sys is a file, so ZOR.dII cannot be written. The run ends with one message naming it, before the
// Temp folders are made.
TEST_F(StartupTest, AnUnwritableSystemFolderEndsTheRunCleanly) {
    test::writeAll(te.path(QStringLiteral("sys")), "a file where the folder should be");
    ASSERT_EQ(start(), StartupSequence::Outcome::End);
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_EQ(prompter.messages[0].title, QStringLiteral("Pornire program"));
    EXPECT_TRUE(prompter.messages[0].text.contains(QStringLiteral("ZOR.dII")));
    EXPECT_FALSE(QFileInfo::exists(te.path(QStringLiteral("prog/Temp"))));
    EXPECT_FALSE(QFileInfo::exists(te.path(QStringLiteral("prog/TEMPORAR"))));
}

// An Error thrown by a table service ends the run with the error's text as the only message, and
// Temp is not left behind.
TEST_F(StartupTest, ATableErrorEndsTheRunWithItsMessage) {
    Services services = te.fakeServices();
    services.packTable = [](const QString&) {
        throw Error(QStringLiteral("Tabela Log.dbf este folosita de alt calculator."));
    };
    StartupSequence failing(run, prompter, services);
    ASSERT_EQ(failing.run(te.env), StartupSequence::Outcome::End);
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_EQ(prompter.messages[0].text,
              QStringLiteral("Tabela Log.dbf este folosita de alt calculator."));
    EXPECT_FALSE(QFileInfo::exists(te.path(QStringLiteral("prog/Temp"))));
}

// The overrides decide both folders when set. Without them, the program folder is the executable's
// folder and the system folder is config/corvalis. When that program folder is not writable,
// appdata is used instead.
TEST(StartupFolders, ProgramAndSystemFolders) {
    TestEnv te;
    Environment env = te.env;
    EXPECT_EQ(DecideProgramFolder(env), te.path(QStringLiteral("prog")));
    EXPECT_EQ(DecideSystemFolder(env), te.path(QStringLiteral("sys")));
    env.homeOverride.clear();
    env.systemOverride.clear();
    QDir().mkpath(te.path(QStringLiteral("bin")));
    EXPECT_EQ(DecideProgramFolder(env), te.path(QStringLiteral("bin")));
    EXPECT_EQ(DecideSystemFolder(env), te.path(QStringLiteral("config/corvalis")));
    QFile::setPermissions(te.path(QStringLiteral("bin")),
                          QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // Checked only when the permission change really made bin unwritable; write permission is
    // restored afterwards so the temporary root can be removed.
    if (!QFileInfo(te.path(QStringLiteral("bin"))).isWritable()) { // root writes anywhere
        EXPECT_EQ(DecideProgramFolder(env), te.path(QStringLiteral("appdata")));
    }
    QFile::setPermissions(te.path(QStringLiteral("bin")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST(StartupTexts, CaptionsAndNames) {
    EXPECT_EQ(VersionLabel(), QStringLiteral("ver. 1.0001"));
    EXPECT_EQ(MainCaption(), QStringLiteral("CORVALIS  ver.1.0001"));
    // An empty user name is shown as "Unknown".
    EXPECT_EQ(OperatorName(QStringLiteral("pc"), QString()), QStringLiteral("pc - Unknown"));
    EXPECT_EQ(ShortDateText(QDate(2026, 3, 7)), QStringLiteral("07.03.2026"));
    // Table names come without extension, Log first, matching the packing order above.
    EXPECT_EQ(TableNames(), QStringList({QStringLiteral("Log"), QStringLiteral("Corvalis")}));
}

} // namespace
} // namespace corvalis
