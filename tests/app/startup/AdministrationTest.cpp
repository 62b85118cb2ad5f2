// The administration's checks without its window: the folder checks of the
// two paths and the access check of the "Administrare" button.
#include "app/startup/Administration.h"
#include "core/Prompter.h"
#include "core/Settings.h"
#include "tests/app/startup/StartupFixture.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

namespace corvalis {
namespace {

using test::ScriptedPrompter;

// A folder counts as a database folder only once Corvalis.dbf is in it; Log.dbf alone is not
// enough, and a missing folder is false.
TEST(FolderChecks, DatabaseAndWritableFolders) {
    test::TestEnv te;
    const QString db = te.path(QStringLiteral("db"));
    QDir().mkpath(db);
    test::writeAll(db + QStringLiteral("/Log.dbf"), "x");
    EXPECT_FALSE(IsDatabaseFolder(db));
    test::writeAll(db + QStringLiteral("/Corvalis.dbf"), "x");
    EXPECT_TRUE(IsDatabaseFolder(db));
    EXPECT_FALSE(IsDatabaseFolder(te.path(QStringLiteral("lipsa"))));

    // The probe leaves the folder as it was, even a file of the user's named like a probe.
    test::writeAll(db + QStringLiteral("/test.txt"), "the clerk's notes");
    EXPECT_TRUE(CanWriteIn(db));
    EXPECT_EQ(test::readAll(db + QStringLiteral("/test.txt")), QByteArray("the clerk's notes"));
    // Log.dbf, Corvalis.dbf and test.txt are the only files, so the write probe left no file of
    // its own behind.
    EXPECT_EQ(QDir(db).entryList(QDir::Files).size(), 3);
    EXPECT_FALSE(CanWriteIn(te.path(QStringLiteral("lipsa/adanc"))));
    EXPECT_FALSE(CanWriteIn(db + QStringLiteral("/Log.dbf"))); // a file, not a folder
    // Skipped as root, since the permission change would not stop the write.
    if (::geteuid() != 0) {                                    // root writes anywhere
        const QString locked = te.path(QStringLiteral("locked"));
        QDir().mkpath(locked);
        QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        EXPECT_FALSE(CanWriteIn(locked));
        // Write permission is restored so the temporary folder can be removed at the end.
        QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner);
    }
}

// Settings built from run read their data settings from the fresh temporary folder, so each test
// starts without a stored password.
class AccessTest : public ::testing::Test {
protected:
    AccessTest() { run.dataFolder = dir.path(); }
    QTemporaryDir dir;
    RunContext run;
    ScriptedPrompter prompter;
};

TEST_F(AccessTest, NoPasswordWarnsAndGrants) {
    // With no password stored, access is granted after a single warning, and no prompt answer is
    // needed.
    EXPECT_TRUE(CheckAdminAccess(Settings(run), prompter, nullptr));
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_EQ(prompter.messages[0].title, QStringLiteral("Administrare"));
    EXPECT_EQ(prompter.messages[0].text, QStringLiteral("\n    ATENTIE!\nNu aveti nici o parola!"));
    EXPECT_EQ(prompter.messages[0].kind, int(KindWarning));
}

TEST_F(AccessTest, StoredPassword) {
    // The password is stored in its CodeazaStr form, under INIT/WIN of the data settings.
    Settings(run).WriteDataSetting(keys::INIT, keys::WIN,
                                   unit::CodeazaStr(QStringLiteral("secret")));
    // The comparison is case-sensitive ("Secret" fails), and an empty confirmed answer counts as
    // wrong. A closed prompt refuses access without any message.
    const struct {
        const char* name;
        QString answer; // null: the prompt was closed
        bool grants;
        bool wrongMessage;
    } cases[] = {
        {"right", QStringLiteral("secret"), true, false},
        {"wrong", QStringLiteral("Secret"), false, true},
        {"confirmed empty", QStringLiteral(""), false, true},
        {"closed", QString(), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prompter.messages.clear();
        // One answer is queued per case; each CheckAdminAccess consumes it through the input
        // prompt.
        prompter.inputAnswers.enqueue(c.answer);
        EXPECT_EQ(CheckAdminAccess(Settings(run), prompter, nullptr), c.grants);
        if (c.wrongMessage) {
            ASSERT_EQ(prompter.messages.size(), 1);
            EXPECT_EQ(prompter.messages[0].title, QStringLiteral("Greseala!"));
            EXPECT_EQ(prompter.messages[0].text, QStringLiteral("PAROLA INCORECTA !"));
            EXPECT_EQ(prompter.messages[0].kind, int(KindError));
        } else {
            EXPECT_TRUE(prompter.messages.isEmpty());
        }
    }
}

} // namespace
} // namespace corvalis
