// Broken and hostile peers against the service: it must still answer a ping
// afterwards. (The client against a hostile service: client/HostileServiceTest.)
#include "core/Error.h"
#include "remote/transport/StreamClient.h"
#include "remote/wire/Packet.h"
#include "remote/wire/Texts.h"
#include "tests/remote/RemoteFixture.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>

using namespace corvalis;
using namespace corvalis::test;
using namespace corvalis::wire;

namespace {

// A raw socket to the service; returns true when the service closed it
// within the time allowed.
bool closedByService(QTcpSocket& s, int ms = 5000) {
    // Returns true once the socket reaches UnconnectedState within the wait, and false on timeout.
    return QTest::qWaitFor([&] { return s.state() == QAbstractSocket::UnconnectedState; }, ms);
}

// Built the way a client identifies: the email behind a fixed prefix and the password padded with
// spaces to 40 characters.
QByteArray identification(const QString& email, const QString& password) {
    return encodePacket(Identification, encodeIdentification(QStringLiteral("108") + email,
                                                             password.leftJustified(40)));
}

} // namespace

// Each case goes on a fresh connection and must make the service close it; afterwards a ping must
// still be answered.
TEST_F(RemoteTest, ServiceSurvivesBrokenFraming) {
    // Besides the bad lengths: an identification without a password or with unparsable texts, a
    // block longer than the four bytes announced, an announced size too large to take, and a block
    // with no stream before it.
    const QByteArray cases[] = {
        QByteArray::fromHex("0000000009000000"),         // Length 0
        QByteArray::fromHex("0000008013000000"),         // Length 2^31
        QByteArray::fromHex("ffffff7f13000000") + "abc", // Length 2^31 - 1
        identification(QStringLiteral("a@b.ro"), {}),    // no password
        encodePacket(Identification, "garbage"),         // not two serialised texts
        identification(QStringLiteral("x@y.ro"), QStringLiteral("P")) +
            encodePacket(AnnounceStream, encodeStreamAnnounce(4, {})) +
            encodePacket(StreamBlock, "12345"),
        identification(QStringLiteral("x@y.ro"), QStringLiteral("P")) +
            encodePacket(AnnounceStream, encodeStreamAnnounce(INT32_MAX, {})),
        encodePacket(StreamBlock, "before any stream"),
    };
    for (const QByteArray& c : cases) {
        // Tags a failure with the first 24 bytes in hex, enough to tell the cases apart.
        SCOPED_TRACE(c.left(24).toHex().toStdString());
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, svc->port());
        ASSERT_TRUE(s.waitForConnected(5000));
        s.write(c);
        EXPECT_TRUE(closedByService(s));
    }
    EXPECT_TRUE(serviceAnswersPing());
}

TEST_F(RemoteTest, ServiceIgnoresUnknownIdsAndSurvivesTruncation) {
    {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, svc->port());
        ASSERT_TRUE(s.waitForConnected(5000));
        // Three ids the service does not handle come before the ping; the first two answers are
        // the identification request and the pong, so those ids were skipped without ending the
        // connection.
        s.write(encodePacket(77, "x") + encodePacket(3) + encodePacket(21, "names") +
                encodePacket(Ping));
        ASSERT_TRUE(QTest::qWaitFor([&] { return s.bytesAvailable() >= 16; }, 5000));
        PacketDecoder d;
        d.feed(s.readAll());
        EXPECT_EQ(d.next()->id, AskIdentification);
        EXPECT_EQ(d.next()->id, Pong);
        // Only 11 bytes of a packet are sent before the abort, so the service sees a truncated
        // packet and a vanished peer; its session count must then fall to zero.
        s.write(encodePacket(MessageText, "a whole packet").left(11)); // then vanish
        s.flush();
        s.abort();
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return svc->sessionCount() == 0; }, 5000));
    EXPECT_TRUE(serviceAnswersPing());
}

// Parent-folder names in both the upload note and the attachment line must not put a file outside
// the service's account, outbox or tmp folders.
TEST_F(RemoteTest, CommandWithTraversalNamesStaysInTheAccount) {
    makeAccount(QStringLiteral("abc@comuna.ro"), QStringLiteral("P"));
    // A command file written by hand: its attachment claims a path outside.
    auto s = session(QStringLiteral("abc@comuna.ro"), QStringLiteral("P"));
    const QString evil = run.programTempFolder + QStringLiteral("/evil");
    writeAll(evil, "0123456789");
    // The file name on the wire comes from the attachment's own name; the
    // service must treat any name as data.
    QDir(run.programTempFolder).mkpath(QStringLiteral("sub"));
    const QString named = run.programTempFolder + QStringLiteral("/sub/..");
    Q_UNUSED(named);
    ASSERT_TRUE(s->exchange(
        {QStringLiteral("/PUT_FILE ../../../escape"), QStringLiteral("#ATTACH ../../x : 0")},
        {evil}));
    auto r = s->processReply();
    // The service still answers with one message, so the odd names do not end the exchange.
    ASSERT_EQ(r.messages.size(), 1);
    // Nothing was written outside the service's account folders.
    QDirIterator it(dir.filePath("service"), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        EXPECT_FALSE(f.contains(QStringLiteral("escape")));
        EXPECT_TRUE(f.startsWith(dir.filePath("service/accounts/")) ||
                    f.startsWith(dir.filePath("service/outbox/")) ||
                    f.startsWith(dir.filePath("service/tmp/")))
            << f.toStdString();
    }
    // An id with a parent-folder part fetches no file.
    ASSERT_TRUE(s->exchange({QStringLiteral("/GET_FILE ../1")}));
    EXPECT_TRUE(s->processReply().files.isEmpty());
    EXPECT_TRUE(serviceAnswersPing());
}

// Fifty raw stream clients connect at once, each pinging as soon as it is accepted; all fifty
// pongs must arrive, the service must count fifty sessions, and a full exchange must still work
// meanwhile.
TEST_F(RemoteTest, FiftyClientsAtOnce) {
    std::vector<std::unique_ptr<transport::StreamClient>> clients;
    int accepted = 0, pongs = 0;
    for (int i = 0; i < 50; ++i) {
        auto c = std::make_unique<transport::StreamClient>();
        c->setHost(QStringLiteral("127.0.0.1"));
        c->setPort(svc->port());
        c->userName = QStringLiteral("108client%1@comuna.ro").arg(i);
        c->room = QStringLiteral("PAROLA");
        // The lambda keeps the raw pointer because c is moved into the vector right after this
        // call.
        QObject::connect(c.get(), &transport::StreamClient::serverAccept, [&, p = c.get()] {
            ++accepted;
            p->sendPacket(Ping);
        });
        QObject::connect(c.get(), &transport::StreamClient::serverPong, [&] { ++pongs; });
        // setConnected(true) starts the connection; accept and pong arrive through the signals
        // above while qWaitFor runs the event loop.
        c->setConnected(true);
        clients.push_back(std::move(c));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return pongs == 50; }, 20000)) << accepted << " " << pongs;
    EXPECT_EQ(svc->sessionCount(), 50);
    // While they are all connected, a whole exchange still works.
    auto s = session(QStringLiteral("client0@comuna.ro"), QStringLiteral("PAROLA"));
    ASSERT_TRUE(s->exchange({QStringLiteral("/INFO")})) << s->reason().toStdString();
    EXPECT_TRUE(s->processReply().codeButton.value_or(false));
    // Clearing the vector destroys every client; the service must then drop all its sessions.
    clients.clear();
    EXPECT_TRUE(QTest::qWaitFor([&] { return svc->sessionCount() == 0; }, 5000));
    EXPECT_TRUE(serviceAnswersPing());
}

// A separate service with a 200 ms idle limit: a peer that sends ten bytes of a packet and then
// stays silent is closed, and its session removed.
TEST_F(RemoteTest, SilentPeerIsDroppedAfterTheIdleTime) {
    service::ServiceConfig config;
    config.root = dir.filePath("idle");
    config.port = 0;
    config.idleTimeoutMs = 200;
    config.fastHashing = true;
    service::BackupService idle(config);
    idle.start();
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, idle.port());
    ASSERT_TRUE(s.waitForConnected(5000));
    s.write(encodePacket(MessageText, "half a packet").left(10)); // and then nothing
    EXPECT_TRUE(closedByService(s));
    EXPECT_TRUE(QTest::qWaitFor([&] { return idle.sessionCount() == 0; }, 5000));
}
