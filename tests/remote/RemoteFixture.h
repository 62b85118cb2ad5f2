// A service and a client on 127.0.0.1 in one process, each with its own
// folders, plus small scripted peers for the cases the real service never
// produces.
#pragma once

#include "core/RunContext.h"
#include "remote/client/RemoteSession.h"
#include "remote/service/BackupService.h"
#include "remote/wire/Packet.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace corvalis::test {

class RemoteTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A client session for `email` / `password` pointed at the service.
    std::unique_ptr<remote::RemoteSession> session(const QString& email, const QString& password);
    remote::RemoteHosts hosts() const;
    // The newest mail in the service's outbox, and the six-digit code in it.
    QString lastMail() const;
    QString lastCode() const;
    // A verified account with this password.
    void makeAccount(const QString& email, const QString& password);
    // True when a fresh client is identified and its ping answered.
    bool serviceAnswersPing();
    // The settings every test service starts from: loopback, any free ports,
    // fast hashing, its root in the test's folder, its lines kept in `log`.
    service::ServiceConfig loopbackConfig();
    // How many lines the service logged that contain `part`.
    qsizetype logged(const QString& part) const;
    // A raw connection from `from` (any 127.x) to `port` (the service's when
    // 0). On the service's port it is returned once the service took it (its
    // identification request came, or it hung up): the system queues only so
    // many connections nobody accepted yet.
    std::unique_ptr<QTcpSocket> connectFrom(const QString& from, quint16 port = 0);

    QTemporaryDir dir;
    RunContext run;
    std::unique_ptr<service::BackupService> svc;
    QStringList log;
};

// A peer that speaks the transport but behaves as each test scripts it:
// `onPacket` gets every packet with the socket to answer on.
class ScriptedPeer : public QObject {
public:
    using Handler = std::function<void(QTcpSocket*, int32_t id, const QByteArray& payload)>;
    explicit ScriptedPeer(Handler onPacket, std::function<void(QTcpSocket*)> onConnect = {});
    quint16 port() const { return server_.serverPort(); }

private:
    QTcpServer server_;
    Handler onPacket_;
    std::function<void(QTcpSocket*)> onConnect_;
};

// A peer that identifies the client, takes its command stream and answers
// with `reply` as the reply file, then hangs up.
std::unique_ptr<ScriptedPeer> replyingPeer(QByteArray reply);

// One whole exchange spoken by hand from the source address `from` (any
// 127.x): identify, send the command file made of `lines` (and `attachment`
// as "Srv" when not empty), take the reply. The reply file's bytes, or empty
// when the exchange failed (refused, dropped, or `timeoutMs` passed).
QByteArray exchangeFrom(const QString& from, quint16 port, const QString& email,
                        const QString& password, const QStringList& lines,
                        const QByteArray& attachment = {}, int timeoutMs = 10000);
// The packet kinds the service sent on `s` until `last` came, the socket
// closed or `ms` passed (the caller compares what came; a wait that ran out
// shows there). `d` keeps what is left of a packet for the next call.
QList<int32_t> kindsUntil(QTcpSocket& s, int32_t last, wire::PacketDecoder& d, int ms = 5000);
QList<int32_t> kindsUntil(QTcpSocket& s, int32_t last);
// A command file's bytes.
QByteArray commandBytes(const QStringList& lines, const QByteArray& attachment = {});

// A tiny HTTP server answering every request with `body` after `delayMs`
// (negative: never answers); it records the request targets.
class FakeHttp : public QObject {
public:
    FakeHttp(QByteArray body, int delayMs = 0);
    quint16 port() const { return server_.serverPort(); }
    QStringList targets;

private:
    QTcpServer server_;
    QByteArray body_;
    int delay_;
};

} // namespace corvalis::test
