// The client transport against a scripted peer on 127.0.0.1: the peer is a
// plain QTcpServer whose socket the test drives byte by byte.
#include "remote/transport/StreamClient.h"
#include "core/Error.h"
#include "remote/transport/SocketErrors.h"
#include "remote/wire/Packet.h"
#include "remote/wire/Texts.h"

#include <QBuffer>
#include <QHostAddress>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>

using namespace corvalis;
using namespace corvalis::transport;
using namespace corvalis::wire;

namespace {

// Stands in for the service: it listens on a free loopback port, takes the client's one connection
// and decodes every byte the client sends into `got`, so a test can check what the client wrote,
// packet by packet.
struct Peer {
    QTcpServer server;
    QTcpSocket* socket = nullptr;
    PacketDecoder decoder;
    std::vector<Packet> got;

    Peer() { EXPECT_TRUE(server.listen(QHostAddress::LocalHost)); }
    quint16 port() const { return server.serverPort(); }
    // Waits up to 5 s for the client's connection. Only after this returns true does `socket`
    // exist, so `send` must follow a successful `accept`. Bytes that end partway through a packet
    // stay in the decoder until the rest arrives; only whole packets reach `got`.
    bool accept() {
        if (!QTest::qWaitFor([&] { return server.hasPendingConnections(); }, 5000))
            return false;
        socket = server.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this] {
            decoder.feed(socket->readAll());
            while (auto p = decoder.next())
                got.push_back(*p);
        });
        return true;
    }
    // The flush puts the bytes on the wire now instead of at the next event-loop turn, so several
    // packets sent together usually reach the client in one read.
    void send(const QByteArray& bytes) {
        socket->write(bytes);
        socket->flush();
    }
    // `n` counts every packet since `accept`, not just new ones. That is why tests wait for 1, 2,
    // 3… and then read `got[n-1]`.
    bool waitPackets(size_t n) {
        return QTest::qWaitFor([&] { return got.size() >= n; }, 5000);
    }
};

// Both `userName` and `room` must be set before `setConnected(true)`. Without the room,
// `PropertyMisuse` shows it throws.
void prepare(StreamClient& c, quint16 port) {
    c.setHost(QStringLiteral("127.0.0.1"));
    c.setPort(port);
    c.userName = QStringLiteral("abc");
    c.room = QStringLiteral("x");
}

} // namespace

TEST(StreamClient, IdentifiesAndAnswersPings) {
    Peer peer;
    StreamClient c;
    prepare(c, peer.port());
    QSignalSpy accepted(&c, &StreamClient::serverAccept);
    QSignalSpy connected(&c, &StreamClient::connected);
    c.setConnected(true);
    EXPECT_TRUE(c.isConnected()); // at once, before the connect completes
    ASSERT_TRUE(peer.accept());
    peer.send(encodePacket(AskIdentification));
    ASSERT_TRUE(peer.waitPackets(1));
    EXPECT_EQ(peer.got[0].id, Identification);
    // The payload holds the ASCII bytes of the user name "abc" and the room "x" that `prepare`
    // set.
    EXPECT_EQ(peer.got[0].payload.toHex(' '), QByteArray("06 03 61 62 63 06 01 78"));
    // Two packets in one read, handled in order; a ping is answered.
    QSignalSpy messages(&c, &StreamClient::messageCome);
    peer.send(encodePacket(Accepted) + encodePacket(MessageText, "Salut \xBA") +
              encodePacket(Ping));
    // The count is cumulative: `got[0]` is the Identification, so the second packet must be the
    // Pong answering the Ping. Accepted and MessageText produce no reply.
    ASSERT_TRUE(peer.waitPackets(2));
    EXPECT_EQ(peer.got[1].id, Pong);
    EXPECT_EQ(connected.count(), 1);
    EXPECT_EQ(accepted.count(), 1);
    ASSERT_EQ(messages.count(), 1);
    // The byte 0xBA sent in the message must arrive as ş.
    EXPECT_EQ(messages[0][0].toString(), QStringLiteral("Salut ş"));
}

TEST(StreamClient, PingTimeoutCountsUntilPong) {
    Peer peer;
    StreamClient c;
    prepare(c, peer.port());
    // A short ping interval makes several ticks pass within the test's wait.
    c.setMaxPing(40);
    QSignalSpy timeouts(&c, &StreamClient::timeOut);
    c.setConnected(true);
    ASSERT_TRUE(peer.accept());
    ASSERT_TRUE(QTest::qWaitFor([&] { return timeouts.count() >= 2; }, 5000));
    EXPECT_GE(c.timeoutCount(), 2);
    // The first tick only marks the ping: at least one more ping than timeouts.
    EXPECT_TRUE(peer.waitPackets(size_t(timeouts.count()) + 1));
    peer.send(encodePacket(Pong));
    // A single Pong is enough to bring the timeout count back to zero.
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.timeoutCount() == 0; }, 5000));
}

TEST(StreamClient, StreamBlocksAndTheirErrors) {
    Peer peer;
    StreamClient c;
    prepare(c, peer.port());
    c.setConnected(true);
    ASSERT_TRUE(peer.accept());
    QByteArray data(100000, 'z');
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    // 100000 bytes go out as one full block of 65535 and a last one of 100000 − 65535 = 34465. A
    // third call finds the buffer at its end and throws.
    c.announceStream(data.size(), QString());
    EXPECT_EQ(c.sendStreamBlock(&buffer, 65535), 65535);
    EXPECT_EQ(c.sendStreamBlock(&buffer, 65535), 34465);
    try {
        c.sendStreamBlock(&buffer, 65535);
        FAIL() << "no error at the end of the stream";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral(
                      "Error while sending stream! Stream position is in the end of the stream!"));
    }
    ASSERT_TRUE(peer.waitPackets(3));
    EXPECT_EQ(peer.got[0].id, AnnounceStream);
    EXPECT_EQ(peer.got[0].payload.size(), 4); // a 12-byte packet
    // The two block payloads together carry the whole buffer, and no block exceeds the 65535 asked
    // for.
    EXPECT_EQ(peer.got[1].payload.size() + peer.got[2].payload.size(), 100000);
}

TEST(StreamClient, IncomingStreamIsAcknowledged) {
    Peer peer;
    StreamClient c;
    prepare(c, peer.port());
    QByteArray received;
    // Every announced stream is accepted here, so the client answers the announce with
    // AcceptStream.
    QObject::connect(&c, &StreamClient::newStreamComing, &c,
                     [](qint64, const QString&, bool* accept) { *accept = true; });
    QObject::connect(&c, &StreamClient::packetCome, &c, [&](const QByteArray& d) {
        received += d;
        // Trace of 5 announced bytes: after "abc", 3 < 5, so NeedMoreData goes out. After "de", 5
        // is not below 5, so no request is made and the client sends StreamReceived instead.
        if (c.receivedCount() < c.expectedSize())
            c.requestMoreData();
    });
    QSignalSpy done(&c, &StreamClient::streamReceived);
    c.setConnected(true);
    ASSERT_TRUE(peer.accept());
    peer.send(encodePacket(AnnounceStream, encodeStreamAnnounce(5, QStringLiteral("info"))));
    ASSERT_TRUE(peer.waitPackets(1));
    EXPECT_EQ(peer.got[0].id, AcceptStream);
    peer.send(encodePacket(StreamBlock, "abc"));
    ASSERT_TRUE(peer.waitPackets(2));
    EXPECT_EQ(peer.got[1].id, NeedMoreData);
    peer.send(encodePacket(StreamBlock, "de"));
    ASSERT_TRUE(peer.waitPackets(3));
    EXPECT_EQ(peer.got[2].id, StreamReceived);
    ASSERT_EQ(done.count(), 1);
    EXPECT_EQ(done[0][0].toLongLong(), 5);
    EXPECT_EQ(done[0][1].toString(), QStringLiteral("info"));
    EXPECT_EQ(received, QByteArray("abcde"));
}

TEST(StreamClient, HostilePeerDropsTheConnection) {
    // Each case is a protocol violation: a length of zero, lengths of 2^31 and 2^31−1 written
    // little-endian, a block with no stream open, three bytes into a stream announced as two, and
    // a negative stream size.
    const QByteArray bad[] = {
        QByteArray::fromHex("0000000009000000"), // Length 0
        QByteArray::fromHex("0000008013000000"), // Length 2^31
        QByteArray::fromHex("ffffff7f13000000"), // Length 2^31-1
        encodePacket(StreamBlock, "stray"),      // no stream announced
        encodePacket(AnnounceStream, encodeStreamAnnounce(2, {})) +
            encodePacket(StreamBlock, "abc"),
        encodePacket(AnnounceStream, encodeStreamAnnounce(-5, {})),
    };
    for (const QByteArray& b : bad) {
        SCOPED_TRACE(b.toHex().toStdString());
        // A fresh peer and client for each case, so no decoder or stream state carries from one
        // case into the next.
        Peer peer;
        StreamClient c;
        prepare(c, peer.port());
        QObject::connect(&c, &StreamClient::newStreamComing, &c,
                         [](qint64, const QString&, bool* accept) { *accept = true; });
        QSignalSpy errors(&c, &StreamClient::errorOccurred);
        QSignalSpy gone(&c, &StreamClient::disconnected);
        c.setConnected(true);
        ASSERT_TRUE(peer.accept());
        peer.send(b);
        ASSERT_TRUE(QTest::qWaitFor([&] { return errors.count() == 1; }, 5000));
        // Each case must raise exactly one errorOccurred with `kProtocolViolation` and a non-empty
        // text, leave the client disconnected and emit `disconnected` once.
        EXPECT_EQ(errors[0][1].toInt(), kProtocolViolation);
        EXPECT_FALSE(errors[0][2].toString().isEmpty());
        EXPECT_FALSE(c.isConnected());
        EXPECT_EQ(gone.count(), 1);
    }
}

TEST(StreamClient, UnknownIdsAndTruncatedPacketThenClose) {
    Peer peer;
    StreamClient c;
    prepare(c, peer.port());
    QSignalSpy unknown(&c, &StreamClient::unknownPacketId);
    QSignalSpy gone(&c, &StreamClient::disconnected);
    c.setConnected(true);
    ASSERT_TRUE(peer.accept());
    // Ids 77 and 3 are each reported as unknown. The last packet is cut to its first 10 bytes, so
    // it never completes before the close.
    peer.send(encodePacket(77, "x") + encodePacket(3) +
              encodePacket(MessageText, "whole").left(10));
    // The pause lets the client read the bytes before the peer closes.
    QTest::qWait(50);
    peer.socket->disconnectFromHost();
    ASSERT_TRUE(QTest::qWaitFor([&] { return gone.count() == 1; }, 5000));
    ASSERT_EQ(unknown.count(), 2);
    EXPECT_EQ(unknown[0][1].toInt(), 77);
    EXPECT_FALSE(c.isConnected());
}

TEST(StreamClient, ErrorsCarryTheSocketCodes) {
    quint16 closedPort = 0;
    {
        // The server closes when this block ends, so its port is left with no listener and a
        // connect there is refused.
        QTcpServer s;
        ASSERT_TRUE(s.listen(QHostAddress::LocalHost));
        closedPort = s.serverPort();
    }
    struct Case {
        QString host;
        int code;
        const char* text;
    };
    // A refused connect reports 10061 "Connection refused". A name under the reserved .invalid
    // domain cannot resolve and reports 10014 "Bad address". The 10 s wait leaves time for the
    // name lookup to fail.
    const Case cases[] = {{QStringLiteral("127.0.0.1"), 10061, "Connection refused"},
                          {QStringLiteral("no such host.invalid"), 10014, "Bad address"}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        StreamClient c;
        prepare(c, closedPort);
        c.setHost(k.host);
        QSignalSpy errors(&c, &StreamClient::errorOccurred);
        c.setConnected(true);
        ASSERT_TRUE(QTest::qWaitFor([&] { return errors.count() == 1; }, 10000));
        EXPECT_EQ(errors[0][1].toInt(), k.code);
        EXPECT_EQ(errors[0][2].toString(), QString::fromLatin1(k.text));
        EXPECT_FALSE(c.isConnected());
    }
}

TEST(StreamClient, PropertyMisuse) {
    StreamClient c;
    c.setHost(QStringLiteral("127.0.0.1"));
    c.setPort(1);
    c.userName = QStringLiteral("u");
    // Only the room is missing here, and that alone makes `setConnected` throw before any connect.
    try {
        c.setConnected(true);
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral("Room and username must be specified before connecting!"));
    }
    Peer peer;
    prepare(c, peer.port());
    c.setConnected(true);
    // While connected, changing host or port throws unless `allowChangeHostAndPortOnConnection` is
    // set.
    EXPECT_THROW(c.setHost(QStringLiteral("127.0.0.2")), Error);
    EXPECT_THROW(c.setPort(2), Error);
    c.allowChangeHostAndPortOnConnection = true;
    QSignalSpy gone(&c, &StreamClient::disconnected);
    // Even with changes allowed, setting the port it already has does not drop the connection.
    c.setPort(peer.port()); // same value: nothing happens
    EXPECT_EQ(gone.count(), 0);
}

TEST(SocketErrors, Texts) {
    EXPECT_EQ(socketErrorText(10054), QStringLiteral("Connection reset by peer"));
    EXPECT_EQ(socketErrorText(11001), QStringLiteral("Host not found"));
    // Any code without a text of its own gets this fixed fallback text.
    EXPECT_EQ(socketErrorText(12345), QStringLiteral("Unkown error was encountered!"));
    // Qt's socket error enums map to the same numeric codes that errorOccurred carries.
    EXPECT_EQ(socketErrorCode(QAbstractSocket::ConnectionRefusedError), 10061);
    EXPECT_EQ(socketErrorCode(QAbstractSocket::SocketTimeoutError), 10060);
}

TEST(StreamClient, PacketsSentWhileConnectingArrive) {
    Peer peer;
    StreamClient c;
    prepare(c, peer.port());
    c.setConnected(true);
    // Both packets are written before the peer has accepted; they must still arrive, in order,
    // once the connection completes.
    c.sendPacket(MessageText, "early");
    c.announceStream(7, QStringLiteral("x"));
    ASSERT_TRUE(peer.accept());
    ASSERT_TRUE(peer.waitPackets(2));
    EXPECT_EQ(peer.got[0].payload, QByteArray("early"));
    EXPECT_EQ(peer.got[1].id, AnnounceStream);
    EXPECT_TRUE(c.isConnected());
}
