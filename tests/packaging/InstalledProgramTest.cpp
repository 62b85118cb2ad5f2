// The desktop program as the package installs it: under /usr/bin, whose folder
// the user (even root) must never fill with data, and with the ".crv" type
// registered for every user by the package rather than per user.
#include "app/startup/Startup.h"
#include "core/Prompter.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace corvalis {
namespace {

// Answers nothing; a start-up that asks anything fails the test through `asked`.
class SilentPrompter : public Prompter {
public:
    QStringList asked;
    int Mesaj(const QString&, const QString& text, int, int) override {
        asked << text;
        return ResultOK;
    }
    void fieldNotice(QObject*, const QString& message) override { asked << message; }
    QString openFileName(QObject*, const QString&, const QString&, const QString&,
                         const QStringList&) override {
        return {};
    }
    QString saveFileName(QObject*, const QString&, const QString&, const QString&) override {
        return {};
    }
    QString folderName(QObject*, const QString&, const QString&) override { return {}; }
    bool inputQuery(QObject*, const QString&, const QString&, QString*, bool) override {
        return false;
    }
    bool openWithDesktop(const QString&) override { return false; }
};

// A scratch system: <root>/usr/bin/corvalis (writable, as for root), the
// package's data under <root>/usr/share, and a home folder.
struct InstalledSystem {
    QTemporaryDir root;
    Environment env;

    explicit InstalledSystem(bool packageRegistersType) {
        env.executablePath = path("usr/bin/corvalis");
        env.installedBinFolder = path("usr/bin");
        env.appLocalData = path("home/.local/share/corvalis");
        env.configHome = path("home/.config");
        env.dataHome = path("home/.local/share");
        env.documentsFolder = path("home/Documents");
        env.systemDataFolders = {path("usr/local/share"), path("usr/share")};
        env.hostName = QStringLiteral("statie");
        env.userName = QStringLiteral("root");
        test::writeAll(env.executablePath, "program");
        if (packageRegistersType)
            test::writeAll(path("usr/share/mime/packages/corvalis.xml"), "<mime-info/>");
    }
    // The program's own operations on a fixed day, without telling a desktop
    // about file types.
    static Services services() {
        Services s = defaultServices();
        s.clock = [] { return QDateTime(QDate(2026, 11, 8), QTime(10, 0)); };
        s.notifyAssociations = [](const QString&) {};
        return s;
    }
    QString path(const char* relative) const {
        return root.path() + u'/' + QString::fromLatin1(relative);
    }
    QStringList filesUnder(const char* relative) const {
        QStringList names;
        const QString base = path(relative);
        for (const QFileInfo& fi :
             QDir(base).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot))
            names << fi.fileName();
        return names;
    }
};

TEST(InstalledProgram, KeepsItsFilesInTheUsersFoldersEvenWhenItsOwnFolderIsWritable) {
    InstalledSystem sys(true);
    ASSERT_TRUE(QFileInfo(sys.path("usr/bin")).isWritable());
    EXPECT_EQ(DecideProgramFolder(sys.env), sys.env.appLocalData);

    RunContext run;
    SilentPrompter prompter;
    StartupSequence sequence(run, prompter, InstalledSystem::services());
    ASSERT_EQ(sequence.run(sys.env), StartupSequence::Outcome::RunMain)
        << prompter.asked.join(u'|').toStdString();
    EXPECT_TRUE(prompter.asked.isEmpty());

    EXPECT_EQ(run.programFolder, sys.env.appLocalData);
    EXPECT_EQ(run.dataFolder, sys.env.appLocalData + QStringLiteral("/Data"));
    EXPECT_EQ(run.systemFolder, sys.path("home/.config/corvalis"));
    EXPECT_TRUE(QFileInfo(run.dataFolder).isDir());
    EXPECT_TRUE(QFileInfo::exists(sys.path("home/.config/corvalis/ZOR.dII")));
    // Nothing beside the installed program, nothing in the package's folders.
    EXPECT_EQ(sys.filesUnder("usr/bin"), QStringList{QStringLiteral("corvalis")});
    EXPECT_EQ(sys.filesUnder("usr/share/mime/packages"),
              QStringList{QStringLiteral("corvalis.xml")});
    // The package's registration serves the user; none of the user's own is made.
    EXPECT_FALSE(QFileInfo::exists(sys.path("home/.local/share/mime")));
    EXPECT_FALSE(QFileInfo::exists(sys.path("home/.local/share/applications")));
    sequence.cleanup();
}

TEST(InstalledProgram, AProgramOutsideThePackageUsesItsFolderAndRegistersTheTypeItself) {
    InstalledSystem sys(false);
    sys.env.installedBinFolder = sys.path("opt/elsewhere/bin");
    EXPECT_EQ(DecideProgramFolder(sys.env), sys.path("usr/bin"));
    EXPECT_FALSE(ArchiveTypeInstalled(sys.env.systemDataFolders));

    sys.env.installedBinFolder = sys.path("usr/bin/"); // a trailing slash changes nothing
    EXPECT_EQ(DecideProgramFolder(sys.env), sys.env.appLocalData);

    RunContext run;
    SilentPrompter prompter;
    StartupSequence sequence(run, prompter, InstalledSystem::services());
    ASSERT_EQ(sequence.run(sys.env), StartupSequence::Outcome::RunMain);
    EXPECT_TRUE(QFileInfo::exists(sys.path("home/.local/share/mime/packages/corvalis-crv.xml")));
    EXPECT_TRUE(QFileInfo::exists(sys.path("home/.local/share/applications/corvalis.desktop")));
    sequence.cleanup();
}

} // namespace
} // namespace corvalis
