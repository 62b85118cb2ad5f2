// Strangers against the service: connections that never identify, packets
// far beyond what identification needs, one address opening many connections
// and identified peers that announce uploads and stall. The service refuses
// each with one log line and keeps serving a genuine client meanwhile.
#include "remote/wire/Packet.h"
#include "remote/wire/Texts.h"
#include "tests/remote/RemoteFixture.h"
#include "tests/support/TestSupport.h"

#include <QTcpSocket>
#include <QTest>
#include <vector>

using namespace corvalis;
using namespace corvalis::test;
using namespace corvalis::wire;

namespace {

class ServiceLimits : public RemoteTest {
protected:
    void restart(const std::function<void(service::ServiceConfig&)>& edit) {
        svc.reset();
        service::ServiceConfig config = loopbackConfig();
        edit(config);
        svc = std::make_unique<service::BackupService>(config);
        svc->start();
    }
    std::unique_ptr<QTcpSocket> connectRaw() { return connectFrom(QStringLiteral("127.0.0.1")); }
};

QByteArray identification(const QString& email) {
    return encodePacket(Identification,
                        encodeIdentification(QStringLiteral("108") + email,
                                             QStringLiteral("PAROLA").leftJustified(40)));
}

bool closedByService(QTcpSocket& s) {
    return QTest::qWaitFor([&] { return s.state() == QAbstractSocket::UnconnectedState; }, 5000);
}

} // namespace

TEST_F(ServiceLimits, StrangersDoNotKeepAGenuineClientOut) {
    restart([](service::ServiceConfig& c) {
        c.loginTimeoutMs = 1000;
        c.maxConnectionsPerAddress = 100; // the genuine client shares 127.0.0.1 with them
    });
    makeAccount(QStringLiteral("primarie@comuna.ro"), QStringLiteral("PAROLA"));
    const QString code = lastCode();

    // Sixty connections that say nothing, twenty that start a 59 MiB packet
    // before identifying and keep sending it.
    std::vector<std::unique_ptr<QTcpSocket>> silent, flooding;
    for (int i = 0; i < 60; ++i)
        silent.push_back(connectRaw());
    QByteArray header;
    putInt32(header, 59 * 1024 * 1024);
    putInt32(header, MessageText);
    const QByteArray flood = header + QByteArray(256 * 1024, 'x');
    for (int i = 0; i < 20; ++i) {
        flooding.push_back(connectRaw());
        flooding.back()->write(flood);
    }

    // Meanwhile the genuine client uploads a copy and lists it.
    auto s = session(QStringLiteral("primarie@comuna.ro"), QStringLiteral("PAROLA"));
    const QString copy = run.programTempFolder + QStringLiteral("/Srv");
    writeAll(copy, QByteArray(300000, 'q'));
    ASSERT_TRUE(s->exchange({QStringLiteral("/PUT_FILE Prima")}, {copy}))
        << s->reason().toStdString();
    s->processReply();
    ASSERT_TRUE(s->exchange({QStringLiteral("/GET_STOC")})) << s->reason().toStdString();
    EXPECT_EQ(s->processReply().files.size(), 1);

    // The flooding ones were dropped on their header, not by the timer.
    for (auto& f : flooding)
        EXPECT_TRUE(closedByService(*f));
    // The silent ones leave once their time to identify is over.
    EXPECT_TRUE(QTest::qWaitFor([&] { return svc->sessionCount() == 0; }, 5000));
    for (auto& q : silent)
        EXPECT_TRUE(closedByService(*q));
    // The 80 strangers' refusals are summarised: the first one whole, the rest
    // as one count when the interval ends (here: when the service stops).
    EXPECT_EQ(logged(QStringLiteral("(lungime 61865984)")) +
                  logged(QStringLiteral("refused: not identified within 1000 ms")),
              1);
    svc.reset();
    EXPECT_EQ(logged(QStringLiteral("refused 79 more from 127.0.0.1")), 1);
    // The account's two exchanges and these two are one line each.
    EXPECT_EQ(logged(QStringLiteral("connection ")), 5);
    EXPECT_EQ(logged(QStringLiteral("(primarie@comuna.ro)")), 4);
    EXPECT_EQ(logged(QStringLiteral("PAROLA")), 0);
    EXPECT_EQ(logged(code), 0);
}

TEST_F(ServiceLimits, AddressLimitRefusesAndLogs) {
    restart([](service::ServiceConfig& c) { c.maxConnectionsPerAddress = 3; });
    // Two identified peers announce a command of 400,000 bytes and send
    // nothing more: a command that carries no archive reserves nothing.
    auto a = connectRaw(), b = connectRaw(), c = connectRaw();
    for (QTcpSocket* s : {a.get(), b.get()}) {
        s->write(identification(QStringLiteral("tst@comuna.ro")) +
                 encodePacket(AnnounceStream, encodeStreamAnnounce(400000, {})));
        EXPECT_EQ(kindsUntil(*s, AcceptStream),
                  (QList<int32_t>{AskIdentification, Accepted, AcceptStream}));
    }
    EXPECT_EQ(svc->uploadBytesInFlight(), 0);

    // A, b, c and the fourth: the address holds its three connections already.
    auto d = connectRaw();
    EXPECT_TRUE(closedByService(*d));
    EXPECT_EQ(logged(QStringLiteral("already holds 3 connections")), 1);

    a->abort();
    b->abort();
    c->abort();
    EXPECT_TRUE(QTest::qWaitFor([&] { return svc->sessionCount() == 0; }, 5000));
    EXPECT_EQ(svc->uploadBytesInFlight(), 0);
    EXPECT_TRUE(serviceAnswersPing());
}

TEST_F(ServiceLimits, PacketsBeforeIdentificationAreSmall) {
    restart([](service::ServiceConfig& c) { c.maxPacketBeforeLogin = 256; });
    // A ping fits; a message of 300 bytes before identification does not.
    auto s = connectRaw();
    s->write(encodePacket(Ping));
    EXPECT_EQ(kindsUntil(*s, Pong), (QList<int32_t>{AskIdentification, Pong}));
    s->write(encodePacket(MessageText, QByteArray(300, 'm')));
    EXPECT_TRUE(closedByService(*s));
    EXPECT_EQ(logged(QStringLiteral("(lungime 308)")), 1);
    // Identified, a whole stream block is a packet like any other.
    auto t = connectRaw();
    t->write(identification(QStringLiteral("tst@comuna.ro")) +
             encodePacket(MessageText, QByteArray(65535, 'm')) + encodePacket(Ping));
    EXPECT_EQ(kindsUntil(*t, Pong), (QList<int32_t>{AskIdentification, Accepted, Pong}));
}
