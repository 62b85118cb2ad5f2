// The service as a program: started on 127.0.0.1, an account created, a copy
// uploaded, listed and fetched back, a suggestion stored.
#include "remote/client/RemoteSession.h"
#include "remote/client/StocList.h"
#include "remote/client/SuggestionSender.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace corvalis;
using namespace corvalis::test;

// Bad command lines end with exit code 2: no arguments, a non-numeric port, or zero for any of the
// three limits listed; zero for the port itself is accepted.
TEST(BackupdTool, UsageErrors) {
    // Skips instead of failing when the tool binary is not found.
    if (toolPath("corvalis-backupd").isEmpty())
        GTEST_SKIP() << "corvalis-backupd not built";
    EXPECT_EQ(runTool("corvalis-backupd", {}).exitCode, 2);
    EXPECT_EQ(runTool("corvalis-backupd", {"--root", "/tmp/x", "--port", "abc"}).exitCode, 2);
    for (const char* bad : {"--login-timeout", "--max-per-address", "--max-upload-bytes"})
        EXPECT_EQ(
            runTool("corvalis-backupd", {"--root", "/tmp/x", "--port", "0", bad, "0"}).exitCode, 2)
            << bad;
}

TEST(BackupdTool, WholeRoundTrip) {
    const QString tool = toolPath("corvalis-backupd");
    if (tool.isEmpty())
        GTEST_SKIP() << "corvalis-backupd not built";
    QTemporaryDir dir;
    QProcess p;
    // Port zero for both listeners lets the system choose free ports; the tool prints them on its
    // first output line, parsed below.
    p.start(tool, {"--root", dir.filePath("srv"), "--port", "0", "--http-port", "0", "--bind",
                   "127.0.0.1", "--login-timeout", "3000", "--max-per-address", "4",
                   "--max-login-packet", "1024", "--max-upload-bytes", "10000000"});
    ASSERT_TRUE(p.waitForStarted());
    // Waits up to ten seconds for that line, since the ports are unknown until it appears.
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.canReadLine(); }, 10000));
    const QString banner = QString::fromUtf8(p.readLine());
    auto m = QRegularExpression(QStringLiteral("port (\\d+), http port (\\d+)")).match(banner);
    ASSERT_TRUE(m.hasMatch()) << banner.toStdString();

    RunContext run;
    run.programFolder = dir.filePath("client");
    run.workFolder = run.programFolder;
    run.programTempFolder = run.programFolder + QStringLiteral("/Temp");
    QDir().mkpath(run.programTempFolder);
    remote::RemoteHosts hosts;
    hosts.webHost = QStringLiteral("127.0.0.1");
    // Capture 2 is the HTTP port and capture 1 the stream port, in the order the banner prints
    // them.
    hosts.webPort = quint16(m.captured(2).toInt());
    hosts.servicePort = quint16(m.captured(1).toInt());
    remote::RemoteSession s(run, hosts);
    s.setIdentity(QStringLiteral("test@comuna.ro"), QStringLiteral("PAROLA"), QStringLiteral("X"),
                  QStringLiteral("Y"));
    // The first /INFO for an unknown identity leaves exactly one mail in the outbox and a reply
    // asking for the code.
    ASSERT_TRUE(s.exchange({QStringLiteral("/INFO")})) << s.reason().toStdString();
    ASSERT_TRUE(s.processReply().codeButton.value_or(false));
    QDir outbox(dir.filePath("srv/outbox"));
    const QStringList mails = outbox.entryList(QDir::Files);
    ASSERT_EQ(mails.size(), 1);
    // The code is the first run of six digits in the mailed text.
    const QString code = QRegularExpression(QStringLiteral("(\\d{6})"))
                             .match(QString::fromUtf8(readAll(outbox.filePath(mails[0]))))
                             .captured(1);
    // With /CHECKCOD in the same command file as /INFO, the reply no longer asks for a code.
    ASSERT_TRUE(s.exchange({QStringLiteral("/CHECKCOD ") + code, QStringLiteral("/INFO")}));
    ASSERT_FALSE(s.processReply().codeButton.value_or(true));

    const QString srv = run.programTempFolder + QStringLiteral("/Srv");
    writeAll(srv, QByteArray(300000, 'q'));
    // The file at srv goes with the /PUT_FILE command; processReply finishes the exchange before
    // the next one starts.
    ASSERT_TRUE(s.exchange({QStringLiteral("/PUT_FILE Prima")}, {srv}));
    s.processReply();
    // /GET_STOC brings back one file, the table readStocList then reads from the program temp
    // folder.
    ASSERT_TRUE(s.exchange({QStringLiteral("/GET_STOC")}));
    ASSERT_EQ(s.processReply().files.size(), 1);
    auto rows = remote::readStocList(run.programTempFolder + QStringLiteral("/Stoc.dbf"));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].obs, QStringLiteral("Prima"));
    // The copy is fetched by the id from that table, and its bytes must match what was uploaded.
    ASSERT_TRUE(s.exchange({QStringLiteral("/GET_FILE %1").arg(rows[0].id)}));
    auto files = s.processReply().files;
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(readAll(files[0]), QByteArray(300000, 'q'));

    EXPECT_TRUE(remote::sendSuggestion(hosts, run.workFolder,
                                       QStringLiteral("nume=Ion&produs=CORVALIS:+bine")));
    EXPECT_TRUE(
        readAll(dir.filePath("srv/sugestii.txt")).contains("nume=Ion&produs=CORVALIS:+bine"));
    // The tool is killed and waited for before stderr is read, so every log line is there.
    p.kill();
    p.waitForFinished();
    // One line per connection and per HTTP request on stderr; the password
    // and the code never appear.
    const QString log = QString::fromUtf8(p.readAllStandardError());
    // The five exchange calls above each opened a connection, hence five lines naming this
    // identity.
    EXPECT_EQ(log.count(QStringLiteral("from 127.0.0.1 (test@comuna.ro)")), 5) << log.toStdString();
    EXPECT_EQ(log.count(QStringLiteral("http: 127.0.0.1 /sugestii.php 200")), 1);
    EXPECT_FALSE(log.contains(QStringLiteral("PAROLA")));
    EXPECT_FALSE(log.contains(code));
}
