// The calls the remote backup window makes, against the real service on
// 127.0.0.1: each one's outcome, and the files of the exchange it keeps or
// removes.
#include "core/Clock.h"
#include "core/Error.h"
#include "tests/remote/RemoteFixture.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace corvalis;
using namespace corvalis::test;
using remote::CallResult;
using Outcome = remote::CallResult::Outcome;

namespace {
const QString kEmail = QStringLiteral("primaria@comuna.ro");
const QString kPass = QStringLiteral("SECRET");
} // namespace

// A fixed clock drives the login flow: the first login asks for a code and reports the clock's
// date as the creation date, a wrong code keeps asking, the right one completes it, and a later
// login goes straight to Done.
TEST_F(RemoteTest, LoginAsksForTheCodeUntilItIsRight) {
    const FixedClock clock(QDateTime(QDate(2026, 3, 2), QTime(9, 0)));
    auto s = session(kEmail, kPass);
    CallResult r = s->login();
    ASSERT_EQ(r.outcome, Outcome::CodeNeeded) << r.reason.toStdString();
    EXPECT_EQ(r.createdDate, QStringLiteral("02.03.2026"));
    const QString code = lastCode();
    // Picks a guess that cannot match: the mailed code is compared with one candidate, and the
    // other is sent when they are equal.
    r = s->checkCode(code == u"000042" ? QStringLiteral("43") : QStringLiteral("42"));
    EXPECT_EQ(r.outcome, Outcome::CodeNeeded);
    // toInt drops any leading zeros of the mailed code, so Done here shows the check accepts the
    // code typed as a plain number.
    r = s->checkCode(QString::number(code.toInt())); // typed without the leading zeros
    EXPECT_EQ(r.outcome, Outcome::Done);
    EXPECT_EQ(s->login().outcome, Outcome::Done);

    // A wrong password gives WrongPassword, yet sendPassword on that same session succeeds and
    // brings exactly one message to show.
    auto wrong = session(kEmail, QStringLiteral("GRESIT"));
    EXPECT_EQ(wrong->login().outcome, Outcome::WrongPassword);
    r = wrong->sendPassword();
    EXPECT_EQ(r.outcome, Outcome::Done);
    EXPECT_EQ(r.messages.size(), 1);

    // Resetting the fixture's service leaves nothing listening, so the session's next login fails
    // with the no-internet reason.
    svc.reset();
    r = s->login();
    EXPECT_EQ(r.outcome, Outcome::Failed);
    EXPECT_EQ(r.reason, QStringLiteral("Nu aveti internet!"));
}

TEST_F(RemoteTest, UploadListDeleteAndFetchLeaveNoExchangeFiles) {
    makeAccount(kEmail, kPass);
    auto s = session(kEmail, kPass);
    const QString srv = run.programTempFolder + QStringLiteral("/Srv");

    // Nothing to send: no exchange at all, and no reason to show.
    CallResult r = s->upload(QStringLiteral("x"), [](const QString&) { return false; });
    EXPECT_EQ(r.outcome, Outcome::Failed);
    EXPECT_TRUE(r.reason.isEmpty());
    // A failing pack reaches the caller; the upload file is gone.
    EXPECT_THROW(s->upload(QStringLiteral("x"),
                           [](const QString& target) -> bool {
                               writeAll(target, "half");
                               throw Error(QStringLiteral("Nu pot citi datele!"));
                           }),
                 Error);
    EXPECT_FALSE(QFile::exists(srv));

    r = s->upload(QStringLiteral("Prima"), [](const QString& target) {
        writeAll(target, QByteArray(5000, 'a'));
        return true;
    });
    ASSERT_EQ(r.outcome, Outcome::Done) << r.reason.toStdString();
    // Even after a successful upload, the packed file in the program temp folder is removed.
    EXPECT_FALSE(QFile::exists(srv));
    const QString archive = dir.filePath("Salvare.crv");
    writeAll(archive, QByteArray(3000, 'b'));
    // uploadCopyOf sends an existing archive under the given note and, unlike upload, leaves that
    // archive where it was.
    ASSERT_EQ(s->uploadCopyOf(archive, QStringLiteral("A doua")).outcome, Outcome::Done);
    EXPECT_TRUE(QFile::exists(archive));

    r = s->listCopies();
    ASSERT_EQ(r.outcome, Outcome::Done);
    ASSERT_EQ(r.copies.size(), 2);
    EXPECT_EQ(r.copies[0].obs, QStringLiteral("Prima"));
    // listCopies keeps its downloaded list file on disk; fetchCopy below removes it.
    EXPECT_TRUE(QFile::exists(s->listFile()));

    // deleteCopy answers with the refreshed list, so the remaining copy is read from the same
    // result.
    r = s->deleteCopy(r.copies[0].id);
    ASSERT_EQ(r.outcome, Outcome::Done);
    ASSERT_EQ(r.copies.size(), 1);
    EXPECT_EQ(r.copies[0].obs, QStringLiteral("A doua"));

    r = s->fetchCopy(r.copies[0].id);
    ASSERT_EQ(r.outcome, Outcome::Done);
    EXPECT_EQ(readAll(r.archive), QByteArray(3000, 'b'));
    EXPECT_FALSE(QFile::exists(s->listFile()));
    // Only the fetched archive is left in the program temp folder.
    EXPECT_EQ(QDir(run.programTempFolder).entryList(QDir::Files),
              QStringList(QFileInfo(r.archive).fileName()));
}
