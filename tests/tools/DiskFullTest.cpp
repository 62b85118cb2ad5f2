// A full disk fails honestly: the command reports the error, exits non-zero
// and the old file is still there, whole (a small tmpfs; needs root).
#include "core/Error.h"
#include "core/SafeWrite.h"
#include "core/Settings.h"
#include "register/store/InvestmentStore.h"
#include "remote/service/AccountStore.h"
#include "remote/service/CommandProcessor.h"
#include "remote/service/Mailer.h"
#include "tests/support/Faults.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace corvalis;

namespace {

// Runs corvalis-cli with the default timeout; each caller checks first that it is built.
test::ProcessResult cli(const QStringList& args) {
    return test::runTool(QStringLiteral("corvalis-cli"), args);
}

} // namespace

TEST(DiskFull, SettingsCounterAndArchiveKeepTheirOldFile) {
    if (test::toolPath(QStringLiteral("corvalis-cli")).isEmpty())
        GTEST_SKIP() << "corvalis-cli not built";
    QTemporaryDir dir;
    // A 64 KiB tmpfs mounted over the temporary folder, so every file below lives on it.
    test::SmallDisk disk(dir.path(), 64);
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a 64 KiB tmpfs here (needs root): "
                     << disk.why().toStdString();
    const QString data = dir.filePath(QStringLiteral("Data"));
    QDir().mkpath(data);
    const QString set = data + QStringLiteral("/Corvalis.set");
    // CRLF lines in the settings file, with the IDLOG counter at 45.
    test::writeAll(set, "[CONST]\r\nUNITATE=PRIMARIA\r\n[INDEX]\r\nIDLOG=45\r\n");
    const QString archive = dir.filePath(QStringLiteral("old.crv"));
    // The first archive is packed while there is room; the later pack must leave it whole.
    ASSERT_EQ(cli({QStringLiteral("pack"), QStringLiteral("--data"), data, QStringLiteral("--out"),
                   archive})
                  .exitCode,
              0);
    // The byte-for-byte contents each case must leave unchanged.
    const QByteArray oldSet = test::readAll(set), oldArchive = test::readAll(archive);
    // Something new to pack, so the new archive would differ.
    test::writeAll(data + QStringLiteral("/Local.set"), QByteArray(2000, 'L'));
    // From here every write that needs space fails.
    disk.fill();

    // Each case names the command, the file it would rewrite and that file's old bytes; the
    // setting value is over 200 characters, so rewriting the file needs more room than it now
    // takes.
    struct Case {
        const char* what;
        QStringList args;
        QString file;
        QByteArray old;
    } cases[] = {
        {"setting --set",
         {QStringLiteral("setting"), QStringLiteral("--data"), data, QStringLiteral("--section"),
          QStringLiteral("CONST"), QStringLiteral("--key"), QStringLiteral("UNITATE"),
          QStringLiteral("--set"), QStringLiteral("PRIMARIA COMUNEI ") + QString(200, u'X')},
         set,
         oldSet},
        {"next-counter",
         {QStringLiteral("next-counter"), QStringLiteral("--data"), data, QStringLiteral("--key"),
          QStringLiteral("IDLOG")},
         set,
         oldSet},
        {"pack over an earlier archive",
         {QStringLiteral("pack"), QStringLiteral("--data"), data, QStringLiteral("--out"), archive},
         archive,
         oldArchive},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto r = cli(c.args);
        // Any nonzero exit counts; the message must name the full disk.
        EXPECT_NE(r.exitCode, 0);
        EXPECT_TRUE(QString::fromUtf8(r.err).contains(QStringLiteral("discul este plin")))
            << r.err.toStdString();
        // Compared whole, so a truncated or partly written file fails too.
        EXPECT_EQ(test::readAll(c.file), c.old);
    }
    // Once there is room again the counter goes on from where it was.
    disk.unfill();
    const auto r = cli({QStringLiteral("next-counter"), QStringLiteral("--data"), data,
                        QStringLiteral("--key"), QStringLiteral("IDLOG")});
    // The failed next-counter left IDLOG at 45, so the first call with room prints 45.
    EXPECT_EQ(r.out.trimmed(), QByteArray("45"));
    // Hidden files are listed too, so any leftover of a failed safe write is caught.
    for (const QString& name : QDir(data).entryList(QDir::Files | QDir::Hidden))
        EXPECT_FALSE(IsSafeFileLeftover(name)) << name.toStdString();
}

TEST(DiskFull, ServicePasswordChangeFailsAndKeepsTheAccount) {
    QTemporaryDir dir, scratch;
    test::SmallDisk disk(dir.path(), 64);
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a 64 KiB tmpfs here (needs root): "
                     << disk.why().toStdString();
    service::AccountStore store(dir.path(), true);
    service::Account account = store.create(QStringLiteral("a@b.ro"), QStringLiteral("VECHE"));
    account.verified = true; // a confirmed account may change its password
    store.save(account);
    // The account's stored file, compared byte for byte after the failed change.
    const QString file = account.folder + QStringLiteral("/account.json");
    const QByteArray old = test::readAll(file);
    ASSERT_FALSE(old.isEmpty());
    disk.fill();

    // The mailer and the command file use a second temporary folder off the small disk, so only
    // the account save meets the full disk.
    service::Mailer mailer(scratch.path(), QString());
    service::ServiceConfig config;
    config.root = dir.path();
    service::CommandProcessor processor(store, mailer, config);
    const QString command = scratch.filePath(QStringLiteral("cmd.txt"));
    wire::writeCommandFile(command, {QStringLiteral("/SET_PASS NOUA")}, QStringList());
    // The request carries the account's address and current password.
    const service::ReplyPlan reply = processor.process(
        {QStringLiteral("a@b.ro"), QStringLiteral("VECHE")}, command, scratch.path());
    const QString text = reply.lines.join(u'|');
    // The reply must not claim the change and must name the full disk.
    EXPECT_FALSE(text.contains(QStringLiteral("Parola a fost schimbata"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("discul este plin"))) << text.toStdString();
    EXPECT_EQ(test::readAll(file), old);
    disk.unfill();
    // Read back once room returns, the account still takes the old password.
    std::optional<service::Account> again = store.find(QStringLiteral("a@b.ro"));
    ASSERT_TRUE(again);
    EXPECT_TRUE(store.checkPassword(*again, QStringLiteral("VECHE")));
}

TEST(DiskFull, AReadOnlyFolderSaysItCannotBeWritten) {
    QTemporaryDir dir;
    test::SmallDisk disk(dir.path(), 256);
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here (needs root): " << disk.why().toStdString();
    TInvestitie p;
    p.ANUL = 2026;
    p.GRUP = 1;
    p.TIP = QStringLiteral("P");
    p.NUME = QStringLiteral("Drum");
    store::SavePosition(dir.path(), p);
    RunContext run;
    run.dataFolder = run.localDataFolder = run.workFolder = dir.path();
    const Settings settings(run);
    settings.WriteDataSetting(keys::CONST, keys::UNITATE, QStringLiteral("PRIMARIA"));
    // After the remount writes fail for a reason other than space.
    if (!disk.makeReadOnly())
        GTEST_SKIP() << "cannot remount the tmpfs read-only";
    // Three kinds of write: a save of a changed position, a year delete and a setting.
    const std::function<void()> writes[] = {
        [&] {
            TInvestitie q = p;
            q.NUME = QStringLiteral("Alt drum");
            store::SavePosition(dir.path(), q);
        },
        [&] { store::DeleteYear(dir.path(), 2026); },
        [&] { settings.WriteDataSetting(keys::CONST, keys::UNITATE, QStringLiteral("X")); },
    };
    // Each write must throw Error; reaching the line after it is a failure.
    for (const auto& write : writes) {
        try {
            write();
            ADD_FAILURE() << "a write on a read-only folder succeeded";
        } catch (const Error& e) {
            // The message must say the file cannot be written, not that it cannot be opened.
            EXPECT_TRUE(e.message().contains(QStringLiteral("nu poate fi scris")))
                << e.message().toStdString();
            EXPECT_FALSE(e.message().contains(QStringLiteral("Nu pot deschide")))
                << e.message().toStdString();
        }
    }
    // Neither the save nor the delete changed the year: it still holds the one position.
    EXPECT_EQ(store::LoadYear(dir.path(), 2026).size(), 1);
}
