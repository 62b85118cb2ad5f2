/*
 * Test scaffolding for the remote backup code. RemoteTest starts a real BackupService on loopback,
 * using free ports and a temporary folder, and hands out client sessions pointed at it.
 * ScriptedPeer, replyingPeer, exchangeFrom and FakeHttp speak the packet transport or HTTP by hand
 * instead. Incoming bytes go into a wire::PacketDecoder, which is drained with next() until no
 * whole packet is left, so a partial packet waits for the next read. SetUp must run before any
 * helper that reads svc; tests learn codes from the service's outbox and events from its log.
 * Every wait polls through QTest::qWaitFor, so Qt events keep flowing meanwhile.
 */
#include "tests/remote/RemoteFixture.h"

#include "remote/transport/StreamClient.h"
#include "remote/wire/Packet.h"
#include "remote/wire/Texts.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <algorithm>

namespace corvalis::test {

// Port 0 lets the system pick free ports, which are read back through svc->port() and
// svc->httpPort(). The log callback captures this, so the config must not outlive the fixture.
service::ServiceConfig RemoteTest::loopbackConfig() {
    service::ServiceConfig config;
    config.root = dir.filePath("service");
    config.port = 0;
    config.httpPort = 0;
    config.fastHashing = true;
    config.log = [this](const QString& line) { log << line; };
    return config;
}

// Counts lines, not occurrences: a line that contains part twice counts once.
qsizetype RemoteTest::logged(const QString& part) const {
    return std::count_if(log.begin(), log.end(),
                         [&](const QString& line) { return line.contains(part); });
}

std::unique_ptr<QTcpSocket> RemoteTest::connectFrom(const QString& from, quint16 port) {
    auto s = std::make_unique<QTcpSocket>();
    EXPECT_TRUE(s->bind(QHostAddress(from)));
    s->connectToHost(QHostAddress::LocalHost, port ? port : svc->port());
    EXPECT_TRUE(s->waitForConnected(5000));
    // Only on the service's port does it wait up to five seconds, until 8 bytes are readable or
    // the socket is unconnected; a scripted peer on another port may never speak first.
    if (port == 0) {
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return s->bytesAvailable() >= 8 || s->state() == QAbstractSocket::UnconnectedState;
            },
            5000));
    }
    return s;
}

// Each poll feeds every readable byte into d and appends the id of each whole packet. A packet cut
// off at the end stays in d for the caller's next call. The wait's result is ignored: on timeout
// the list holds what came, and packets after last in the same read are included too.
QList<int32_t> kindsUntil(QTcpSocket& s, int32_t last, wire::PacketDecoder& d, int ms) {
    QList<int32_t> kinds;
    (void)QTest::qWaitFor(
        [&] {
            d.feed(s.readAll());
            while (auto p = d.next())
                kinds << p->id;
            return kinds.contains(last) || s.state() == QAbstractSocket::UnconnectedState;
        },
        ms);
    return kinds;
}

// Uses a fresh decoder, so a partial packet left at the end is dropped with it.
QList<int32_t> kindsUntil(QTcpSocket& s, int32_t last) {
    wire::PacketDecoder d;
    return kindsUntil(s, last, d);
}

void RemoteTest::SetUp() {
    // The temporary directory must exist before any path inside it is handed to the service or the
    // client.
    ASSERT_TRUE(dir.isValid());
    service::ServiceConfig config = loopbackConfig();
    config.maxConnectionsPerAddress = 64; // every test client comes from 127.0.0.1
    config.backoffFirstMs = 20;           // wrong passwords here are about the replies
    svc = std::make_unique<service::BackupService>(config);
    svc->start();
    // All client folders sit under dir/client, apart from the service root dir/service. Data and
    // Temp are created here because the tests expect reply and scratch files under
    // programTempFolder.
    run.programFolder = dir.filePath("client");
    run.workFolder = run.programFolder;
    run.dataFolder = run.programFolder + QStringLiteral("/Data");
    run.localDataFolder = run.dataFolder;
    run.programTempFolder = run.programFolder + QStringLiteral("/Temp");
    QDir().mkpath(run.dataFolder);
    QDir().mkpath(run.programTempFolder);
}

void RemoteTest::TearDown() {
    // Destroys the service while dir still exists; the directory itself goes later, with the
    // fixture.
    svc.reset();
}

// Tests change these per session through s->hosts(), e.g. a scripted peer's port or a shorter
// response timeout.
remote::RemoteHosts RemoteTest::hosts() const {
    remote::RemoteHosts h;
    h.webHost = QStringLiteral("127.0.0.1");
    h.webPort = svc->httpPort();
    h.servicePort = svc->port();
    h.httpTimeoutMs = 5000;
    h.responseTimeoutMs = 10000;
    return h;
}

std::unique_ptr<remote::RemoteSession> RemoteTest::session(const QString& email,
                                                           const QString& password) {
    // The place and county passed here end up in the room text checked by IdentificationText.
    auto s = std::make_unique<remote::RemoteSession>(run, hosts());
    s->setIdentity(email, password, QStringLiteral("Comuna Test"), QStringLiteral("Iasi"));
    return s;
}

// Outbox files are sorted by name and the last one is taken, so the newest mail is the one whose
// name sorts last. Gives an empty string when the outbox is empty or missing.
QString RemoteTest::lastMail() const {
    QDir out(dir.filePath("service/outbox"));
    const QStringList files = out.entryList(QDir::Files, QDir::Name);
    if (files.isEmpty())
        return {};
    QFile f(out.filePath(files.last()));
    f.open(QIODevice::ReadOnly);
    return QString::fromUtf8(f.readAll());
}

QString RemoteTest::lastCode() const {
    // Takes the first six consecutive digits anywhere in the mail: "cod 123456" gives "123456",
    // and a longer run such as 1234567 gives "123456". Empty when there is none.
    auto m = QRegularExpression(QStringLiteral("(\\d{6})")).match(lastMail());
    return m.hasMatch() ? m.captured(1) : QString();
}

// Two exchanges. The first /INFO creates the account, and the service mails a code. The second
// sends that code and asks /INFO again; its reply must show the code button off. ASSERT failures
// leave only this helper, and the calling test goes on.
void RemoteTest::makeAccount(const QString& email, const QString& password) {
    auto s = session(email, password);
    ASSERT_TRUE(s->exchange({QStringLiteral("/INFO")})) << s->reason().toStdString();
    s->processReply();
    ASSERT_TRUE(s->exchange({QStringLiteral("/CHECKCOD ") + lastCode(), QStringLiteral("/INFO")}));
    auto r = s->processReply();
    ASSERT_TRUE(r.codeButton.has_value());
    ASSERT_FALSE(*r.codeButton);
}

// Drives the low-level StreamClient directly rather than a RemoteSession. It waits up to five
// seconds for serverAccept, then sends Ping and waits up to five seconds for serverPong. The user
// name carries the same 108 prefix that userNameFor adds.
bool RemoteTest::serviceAnswersPing() {
    transport::StreamClient c;
    c.setHost(QStringLiteral("127.0.0.1"));
    c.setPort(svc->port());
    c.userName = QStringLiteral("108ping@test.ro");
    c.room = QStringLiteral("PAROLA");
    QSignalSpy accepted(&c, &transport::StreamClient::serverAccept);
    QSignalSpy pong(&c, &transport::StreamClient::serverPong);
    c.setConnected(true);
    if (!QTest::qWaitFor([&] { return accepted.count() == 1; }, 5000))
        return false;
    c.sendPacket(wire::Ping);
    return QTest::qWaitFor([&] { return pong.count() == 1; }, 5000);
}

ScriptedPeer::ScriptedPeer(Handler onPacket, std::function<void(QTcpSocket*)> onConnect)
    : onPacket_(std::move(onPacket)), onConnect_(std::move(onConnect)) {
    // QTcpServer::listen with no port picks a free one, read through port().
    EXPECT_TRUE(server_.listen(QHostAddress::LocalHost));
    connect(&server_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* s = server_.nextPendingConnection()) {
            // Each connection gets its own decoder, shared into its readyRead lambda, so partial
            // packets are kept per socket. The socket is the lambda's context, so the handler goes
            // away with it.
            auto decoder = std::make_shared<wire::PacketDecoder>();
            connect(s, &QTcpSocket::readyRead, s, [this, s, decoder] {
                decoder->feed(s->readAll());
                while (auto p = decoder->next())
                    onPacket_(s, p->id, p->payload);
            });
            // Runs after readyRead is hooked up, so a peer that speaks first (sending
            // AskIdentification) cannot miss the client's answer.
            if (onConnect_)
                onConnect_(s);
        }
    });
}

std::unique_ptr<ScriptedPeer> replyingPeer(QByteArray reply) {
    using namespace wire;
    // Held in a shared_ptr because the handler lambda is copied into a std::function but must keep
    // one count. That count is shared by every connection to this peer.
    auto left = std::make_shared<qint64>(0);
    return std::make_unique<ScriptedPeer>(
        [reply = std::move(reply), left](QTcpSocket* sock, int32_t id, const QByteArray& payload) {
            if (id == Identification) {
                sock->write(encodePacket(Accepted));
            } else if (id == AnnounceStream) {
                *left = decodeStreamAnnounce(payload)->size;
                sock->write(encodePacket(AcceptStream));
            } else if (id == StreamBlock) {
                *left -= payload.size();
                if (*left > 0) {
                    sock->write(encodePacket(NeedMoreData));
                    return;
                }
                sock->write(
                    encodePacket(StreamReceived) +
                    encodePacket(AnnounceStream, encodeStreamAnnounce(int32_t(reply.size()), {})));
            } else if (id == AcceptStream) {
                // The whole reply goes out in one block, whatever its size.
                sock->write(encodePacket(StreamBlock, reply));
            } else if (id == StreamReceived) {
                // Hangs up only after the client confirms the reply.
                sock->disconnectFromHost();
            }
        },
        [](QTcpSocket* sock) { sock->write(encodePacket(AskIdentification)); });
}

// Each line is Latin-1 and ends in CRLF. A non-empty attachment adds an ATTACH line named Srv with
// its byte count, and its bytes follow /END. For example, {"/PUT_FILE a"} with "xyz" gives
// "/PUT_FILE a\r\n#ATTACH Srv : 3\r\n/END\r\nxyz".
QByteArray commandBytes(const QStringList& lines, const QByteArray& attachment) {
    QByteArray out;
    for (const QString& l : lines)
        out += l.toLatin1() + "\r\n";
    if (!attachment.isEmpty())
        out += "#ATTACH Srv : " + QByteArray::number(attachment.size()) + "\r\n";
    return out + "/END\r\n" + attachment;
}

QByteArray exchangeFrom(const QString& from, quint16 port, const QString& email,
                        const QString& password, const QStringList& lines,
                        const QByteArray& attachment, int timeoutMs) {
    using namespace wire;
    const QByteArray command = commandBytes(lines, attachment);
    QTcpSocket s;
    EXPECT_TRUE(s.bind(QHostAddress(from)));
    s.connectToHost(QHostAddress::LocalHost, port);
    PacketDecoder d;
    // sent counts command bytes already streamed; expected stays -1 until the service announces
    // its reply.
    qint64 sent = 0, expected = -1;
    QByteArray reply;
    bool complete = false, failed = false;
    (void)QTest::qWaitFor(
        [&] {
            // Ends as failed only when the socket is closed and nothing is left unread, so packets
            // already buffered before a hang-up are still decoded.
            if (s.state() == QAbstractSocket::UnconnectedState && s.bytesAvailable() == 0) {
                failed = true;
                return true;
            }
            d.feed(s.readAll());
            while (auto p = d.next()) {
                switch (p->id) {
                case AskIdentification:
                    // The password is padded to 40 characters, and the user name gets the 108
                    // prefix.
                    s.write(encodePacket(Identification,
                                         encodeIdentification(QStringLiteral("108") + email,
                                                              password.leftJustified(40))));
                    break;
                case Accepted:
                    s.write(encodePacket(AnnounceStream,
                                         encodeStreamAnnounce(int32_t(command.size()), {})));
                    break;
                case AcceptStream:
                case NeedMoreData:
                    // Each request gets the next block of at most 65535 bytes. For example, 200000
                    // bytes go as 65535, 65535, 65535 and 3395, and later requests send nothing.
                    if (sent < command.size()) {
                        const QByteArray block = command.mid(sent, 65535);
                        sent += block.size();
                        s.write(encodePacket(StreamBlock, block));
                    }
                    break;
                case AnnounceStream:
                    expected = decodeStreamAnnounce(p->payload)->size;
                    s.write(encodePacket(AcceptStream));
                    break;
                case StreamBlock:
                    reply += p->payload;
                    // Reply blocks accumulate until the announced size is reached; a block that
                    // arrives with no announce completes at once, since expected is still -1.
                    if (reply.size() < expected) {
                        s.write(encodePacket(NeedMoreData));
                    } else {
                        s.write(encodePacket(StreamReceived));
                        // Flushed so StreamReceived leaves before the abort below.
                        s.flush();
                        complete = true;
                    }
                    break;
                case DenyStream:
                case NotLetIn:
                    failed = true;
                    break;
                default:
                    break;
                }
            }
            return complete || failed;
        },
        timeoutMs);
    s.abort();
    // Empty on refusal, on a drop or on a timeout; the reply bytes only when it completed.
    return complete ? reply : QByteArray();
}

FakeHttp::FakeHttp(QByteArray body, int delayMs) : body_(std::move(body)), delay_(delayMs) {
    EXPECT_TRUE(server_.listen(QHostAddress::LocalHost));
    // Bytes pile up per connection until a blank line ends the request head. The target is the
    // second space-separated field, e.g. "GET /a.txt HTTP/1.1" gives "/a.txt". A negative delay
    // records the target and never answers.
    connect(&server_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* s = server_.nextPendingConnection()) {
            auto head = std::make_shared<QByteArray>();
            connect(s, &QTcpSocket::readyRead, s, [this, s, head] {
                head->append(s->readAll());
                if (!head->contains("\r\n\r\n"))
                    return;
                targets << QString::fromLatin1(head->split(' ').value(1));
                if (delay_ < 0)
                    return;
                // The socket is the timer's context, so no reply is written if the socket is
                // deleted first.
                QTimer::singleShot(delay_, s, [this, s] {
                    s->write(
                        "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body_.size()) +
                        "\r\nConnection: close\r\n\r\n" + body_);
                    s->disconnectFromHost();
                });
            });
        }
    });
}

} // namespace corvalis::test
