// Load driver for corvalis-backupd, on loopback only and bounded in time. It
// starts the service program as a child (each phase with a fresh root folder),
// speaks the stream protocol itself and prints what it measured:
//
//   logins      LOGIN_CLIENTS clients (from 127.0.1.1-10) repeat "/INFO" with
//               the right password for LOGIN_SECONDS: completed logins a second;
//               meanwhile a quiet identified connection from 127.0.0.1 pings
//               every 20 ms: ping delay p50 / p99 / max.
//   evening     UNITS units (each from its own 127.0.2.x) upload COPIES small
//               copies each, retrying a refused upload once a second, while an
//               attacker holds 300 connections that never prove anything from
//               127.0.0.2-31 (reconnecting when dropped), until every copy
//               landed or EVENING seconds passed: uploads landed, the time they
//               took, attempts, and the service's peak memory (VmHWM).
//
//   bench-backupd-load [--service PATH] [--seconds N] [--evening N] [--units N] [--tls]
//
// --tls runs both phases against a service serving TLS (a self-signed pair
// made with the openssl command); the driver then pins nothing and accepts the
// certificate it is shown (loopback, a measurement only).
#include "remote/wire/Packet.h"
#include "remote/wire/Texts.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using namespace corvalis::wire;

namespace {

// Set only by main before either phase runs; Service::start and newSocket read it to choose
// between TLS and plain TCP for the child and for every client socket.
bool g_tls = false;

// The service as a child process; its port is read from its first line.
struct Service {
    QProcess proc;
    quint16 port = 0;
    QString root;

    // Starts the service with port 0 and reads the first line it writes to stdout. A line
    // containing "port 40123" sets port to 40123. Returns false when the child does not start
    // within 5 s, writes nothing within 10 s, or its first line has no "port N".
    bool start(const QString& program, const QString& rootFolder, const QStringList& extra) {
        root = rootFolder;
        QDir().mkpath(root);
        proc.setProgram(program);
        QStringList args{QStringLiteral("--root"), root,
                         QStringLiteral("--port"), QStringLiteral("0"),
                         QStringLiteral("--bind"), QStringLiteral("127.0.0.1")};
        if (g_tls) {
            // The key pair sits one folder above the root, in the phase's own folder (logins/ or
            // evening/), so each phase makes its own pair. The openssl command runs only when the
            // certificate file is not there yet.
            const QString cert = QDir(root).filePath(QStringLiteral("../cert.pem"));
            const QString key = QDir(root).filePath(QStringLiteral("../key.pem"));
            if (!QFile::exists(cert)) {
                QProcess::execute(
                    QStringLiteral("openssl"),
                    {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                     QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                     QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                     QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert,
                     QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                     QStringLiteral("/CN=127.0.0.1")});
            }
            args << QStringLiteral("--tls-cert") << cert << QStringLiteral("--tls-key") << key;
        }
        proc.setArguments(args + extra);
        proc.setProcessChannelMode(QProcess::SeparateChannels);
        // Only stderr goes to the log beside the root. stdout stays a pipe so waitForReadyRead and
        // readLine below can take the port line.
        proc.setStandardErrorFile(QDir(root).filePath(QStringLiteral("../service.log")));
        QDir().mkpath(root);
        proc.start();
        if (!proc.waitForStarted(5000) || !proc.waitForReadyRead(10000))
            return false;
        const QString line = QString::fromLatin1(proc.readLine());
        auto m = QRegularExpression(QStringLiteral("port (\\d+)")).match(line);
        port = m.hasMatch() ? quint16(m.captured(1).toUInt()) : 0;
        return port != 0;
    }
    // Peak resident memory of the service so far, in KiB.
    qint64 peakKiB() const {
        QFile f(QStringLiteral("/proc/%1/status").arg(proc.processId()));
        if (!f.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray& line : f.readAll().split('\n'))
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').first().toLongLong();
        return -1;
    }
    // Asks the child to end, kills it if it is still running after 5 s, then waits up to 2 s more
    // so the killed process is collected.
    void stop() {
        proc.terminate();
        if (!proc.waitForFinished(5000))
            proc.kill();
        proc.waitForFinished(2000);
    }
};

// The socket is owned by `parent`. With TLS, peer verification is off, so the self-signed
// certificate the service shows is accepted.
QTcpSocket* newSocket(QObject* parent) {
    if (g_tls) {
        auto* s = new QSslSocket(parent);
        s->setPeerVerifyMode(QSslSocket::VerifyNone);
        return s;
    }
    return new QTcpSocket(parent);
}

// Binding first to a loopback source address makes each simulated client appear to the service
// under its own address, while the target is always 127.0.0.1. With an SSL socket the handshake
// starts as part of connecting.
void connectSocket(QTcpSocket* s, const QString& from, quint16 port) {
    s->bind(QHostAddress(from));
    if (auto* ssl = qobject_cast<QSslSocket*>(s))
        ssl->connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    else
        s->connectToHost(QHostAddress(QStringLiteral("127.0.0.1")), port);
}

// Each line ends in CRLF. A non-empty attachment adds a "#ATTACH Srv : <size>" line, and its raw
// bytes follow "/END". For example, {"/INFO"} gives "/INFO\r\n/END\r\n", and a 204800-byte
// attachment adds "#ATTACH Srv : 204800\r\n" before "/END".
QByteArray commandFile(const QStringList& lines, const QByteArray& attachment = {}) {
    QByteArray out;
    for (const QString& l : lines)
        out += l.toLatin1() + "\r\n";
    if (!attachment.isEmpty())
        out += "#ATTACH Srv : " + QByteArray::number(attachment.size()) + "\r\n";
    out += "/END\r\n" + attachment;
    return out;
}

// One whole exchange: identify, send the command as a stream, take the reply
// stream; `done` gets the reply (empty when the exchange failed).
class Exchange : public QObject {
public:
    using Done = std::function<void(const QByteArray& reply)>;
    // The object owns itself. It is created with new, never stored, and deletes itself in end().
    // The 60 s timer ends any exchange the service leaves hanging. user_ and room_ are the
    // identification fields: a "108" prefix before the email, and the password padded with spaces
    // to 40 characters followed by a fixed text.
    Exchange(const QString& from, quint16 port, const QString& email, const QString& password,
             QByteArray command, Done done)
        : command_(std::move(command)), done_(std::move(done)) {
        user_ = QStringLiteral("108") + email;
        room_ = password.leftJustified(40) + QStringLiteral("Comuna/Judet");
        s_ = newSocket(this);
        connect(s_, &QTcpSocket::readyRead, this, [this] { onRead(); });
        connect(s_, &QTcpSocket::disconnected, this, [this] { end(); });
        connect(s_, &QTcpSocket::errorOccurred, this, [this] { end(); });
        QTimer::singleShot(60000, this, [this] { end(); });
        connectSocket(s_, from, port);
    }

private:
    // Packets drive the exchange. The service asks for identification and gets it. After Accepted,
    // the command is announced with its size. Each AcceptStream or NeedMoreData sends the next
    // block of up to 65535 bytes. A 204800-byte upload, for example, goes out as three full blocks
    // and one of 8195 bytes. The reply then arrives the same way in the opposite direction.
    void onRead() {
        decoder_.feed(s_->readAll());
        while (auto p = decoder_.next()) {
            switch (p->id) {
            case AskIdentification:
                s_->write(encodePacket(Identification, encodeIdentification(user_, room_)));
                break;
            case Accepted:
                s_->write(encodePacket(AnnounceStream,
                                       encodeStreamAnnounce(int32_t(command_.size()), {})));
                break;
            case AcceptStream:
            case NeedMoreData:
                if (sent_ < command_.size()) {
                    const QByteArray block = command_.mid(sent_, 65535);
                    sent_ += block.size();
                    s_->write(encodePacket(StreamBlock, block));
                }
                break;
            case AnnounceStream:
                // The announced size decides when the reply is whole. Until that many bytes have
                // arrived, each block is answered with NeedMoreData.
                expected_ = decodeStreamAnnounce(p->payload)->size;
                s_->write(encodePacket(AcceptStream));
                break;
            case StreamBlock:
                reply_ += p->payload;
                if (reply_.size() < expected_) {
                    s_->write(encodePacket(NeedMoreData));
                } else {
                    // Only a reply that reached its announced size is handed to done. An exchange
                    // that ends earlier reports an empty reply.
                    complete_ = true;
                    s_->write(encodePacket(StreamReceived));
                }
                break;
            case Ping:
                s_->write(encodePacket(Pong));
                break;
            case DenyStream:
            case NotLetIn:
            case NameInUse:
                // Return right away so no further buffered packet is handled after the exchange
                // has been ended and queued for deletion.
                end();
                return;
            default:
                break;
            }
        }
    }
    // Disconnect, error, timeout and refusal all lead here, and abort() can itself emit
    // disconnected. Moving done_ out before aborting makes every later call return at once, so the
    // callback runs a single time.
    void end() {
        if (!done_)
            return;
        Done d = std::move(done_);
        done_ = nullptr;
        s_->abort();
        d(complete_ ? reply_ : QByteArray());
        deleteLater();
    }
    QTcpSocket* s_;
    PacketDecoder decoder_;
    QString user_, room_;
    QByteArray command_;
    qint64 sent_ = 0;
    qint64 expected_ = 0;
    QByteArray reply_;
    bool complete_ = false;
    Done done_;
};

// Pumps the event loop for up to `ms`, stopping early when stopWhen returns true. The predicate is
// checked between passes of at most 20 ms, so a phase can overrun by about one pass.
void runFor(int ms, const std::function<bool()>& stopWhen = {}) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms && !(stopWhen && stopWhen()))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The six-digit code of the newest mail to `email` in the outbox.
QString codeFor(const QString& root, const QString& email) {
    QDir out(QDir(root).filePath(QStringLiteral("outbox")));
    QStringList files = out.entryList(QDir::Files, QDir::Name);
    std::reverse(files.begin(), files.end());
    for (const QString& name : files) {
        QFile f(out.filePath(name));
        f.open(QIODevice::ReadOnly);
        const QString text = QString::fromUtf8(f.readAll());
        if (!text.contains(email))
            continue;
        auto m = QRegularExpression(QStringLiteral("(\\d{6})")).match(text);
        if (m.hasMatch())
            return m.captured(1);
    }
    return {};
}

// Makes and confirms `emails` (each from its own source address), a few at once.
int makeAccounts(Service& svc, const QStringList& emails, const QStringList& sources) {
    int confirmed = 0, running = 0;
    for (int i = 0; i < emails.size(); ++i) {
        while (running >= 4)
            runFor(20, [&] { return running < 4; });
        ++running;
        // email and from are copied into the callback because the loop variables change before the
        // reply arrives. Sources are reused round-robin when there are fewer sources than emails.
        const QString email = emails[i], from = sources[i % sources.size()];
        new Exchange(from, svc.port, email, QStringLiteral("PAROLA"),
                     commandFile({QStringLiteral("/INFO")}), [&, email, from](const QByteArray&) {
                         const QString code = codeFor(svc.root, email);
                         new Exchange(from, svc.port, email, QStringLiteral("PAROLA"),
                                      commandFile({QStringLiteral("/CHECKCOD ") + code,
                                                   QStringLiteral("/INFO")}),
                                      [&](const QByteArray& reply) {
                                          if (reply.contains("/CODCONF OK"))
                                              ++confirmed;
                                          --running;
                                      });
                     });
    }
    runFor(120000, [&] { return running == 0; });
    return confirmed;
}

double percentile(std::vector<double> v, double p) {
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

// A quiet identified connection that pings every 20 ms and keeps the delays.
class Pinger : public QObject {
public:
    // Only one ping is ever in flight. A tick that finds a pong still outstanding is skipped, so a
    // slow reply postpones later pings instead of queueing them. Each delay runs from the write of
    // the ping to the arrival of its pong, in milliseconds, and is kept only while recording is
    // set.
    Pinger(quint16 port) {
        s_ = newSocket(this);
        connect(s_, &QTcpSocket::readyRead, this, [this] {
            decoder_.feed(s_->readAll());
            while (auto p = decoder_.next()) {
                if (p->id == AskIdentification)
                    s_->write(encodePacket(
                        Identification,
                        encodeIdentification(QStringLiteral("108quiet@bench.ro"),
                                             QStringLiteral("PAROLA").leftJustified(40))));
                else if (p->id == Accepted)
                    ready = true;
                else if (p->id == Pong && waiting_) {
                    waiting_ = false;
                    if (recording)
                        delaysMs.push_back(double(t_.nsecsElapsed()) / 1e6);
                }
            }
        });
        connect(&tick_, &QTimer::timeout, this, [this] {
            if (!ready || waiting_)
                return;
            waiting_ = true;
            t_.start();
            s_->write(encodePacket(Ping));
            // Flushing sends the ping at once, so the timer started just before measures the
            // service and not a buffered write.
            s_->flush();
        });
        tick_.start(20);
        connectSocket(s_, QStringLiteral("127.0.0.1"), port);
    }
    bool ready = false;
    bool recording = false;
    std::vector<double> delaysMs;

private:
    QTcpSocket* s_;
    PacketDecoder decoder_;
    QTimer tick_;
    QElapsedTimer t_;
    bool waiting_ = false;
};

void loginPhase(const QString& program, const QString& base, int seconds) {
    Service svc;
    if (!svc.start(program, QDir(base).filePath(QStringLiteral("logins/root")), {})) {
        std::printf("logins: the service did not start\n");
        return;
    }
    QStringList emails, sources;
    for (int i = 0; i < 10; ++i) {
        emails << QStringLiteral("login%1@bench.ro").arg(i);
        sources << QStringLiteral("127.0.1.%1").arg(i + 1);
    }
    const int made = makeAccounts(svc, emails, sources);
    Pinger pinger(svc.port);
    runFor(5000, [&] { return pinger.ready; });
    const int clients = 50;
    int completed = 0, failed = 0;
    bool running = true;
    std::function<void(int)> loop = [&](int i) {
        if (!running)
            return;
        new Exchange(sources[i % sources.size()], svc.port, emails[i % emails.size()],
                     QStringLiteral("PAROLA"), commandFile({QStringLiteral("/INFO")}),
                     [&, i](const QByteArray& reply) {
                         if (!running)
                             return;
                         if (reply.contains("/DATAIN"))
                             ++completed;
                         else
                             ++failed;
                         loop(i);
                     });
    };
    // A quiet second for the ping's own baseline.
    pinger.recording = true;
    runFor(1000);
    // The idle delays are copied out before the list is cleared, so the flood figures start from
    // an empty list.
    const std::vector<double> quiet = pinger.delaysMs;
    pinger.delaysMs.clear();
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < clients; ++i)
        loop(i);
    runFor(seconds * 1000);
    running = false;
    // The rate divides completed logins by the time measured from the first start. For example,
    // 4000 logins in 10.0 s print 400.0/s.
    const double elapsed = double(t.elapsed()) / 1000.0;
    pinger.recording = false;
    std::printf("logins: %d accounts, %d clients for %.1f s: %d logins (%.1f/s), %d failed\n", made,
                clients, elapsed, completed, completed / elapsed, failed);
    std::printf("ping on a quiet connection, idle:        p50 %.2f ms, p99 %.2f ms (%zu pings)\n",
                percentile(quiet, 0.5), percentile(quiet, 0.99), quiet.size());
    std::printf("ping on a quiet connection, login flood: p50 %.2f ms, p99 %.2f ms, max %.2f ms "
                "(%zu pings)\n",
                percentile(pinger.delaysMs, 0.5), percentile(pinger.delaysMs, 0.99),
                percentile(pinger.delaysMs, 1.0), pinger.delaysMs.size());
    std::printf("logins: service peak memory %lld KiB\n", svc.peakKiB());
    // Exchanges still open end while the service is up. Their callbacks see running false and
    // start nothing new.
    runFor(3000); // let the last exchanges end
    svc.stop();
}

// An attacker's connection: connects and never says anything; reconnects
// 100 ms after the service drops it, until told to stop.
class Holder : public QObject {
public:
    // Keeps one silent connection open from `from` at a time. running_ refers to the caller's
    // flag, so the caller's holders list is cleared before that flag goes out of scope.
    Holder(QString from, quint16 port, const bool& running)
        : from_(std::move(from)), port_(port), running_(running) {
        open();
    }
    int drops = 0;

private:
    void open() {
        if (!running_)
            return;
        QTcpSocket* s = newSocket(this);
        connect(s, &QTcpSocket::disconnected, this, [this, s] { again(s); });
        connect(s, &QTcpSocket::errorOccurred, this, [this, s] { again(s); });
        connectSocket(s, from_, port_);
    }
    // disconnected and errorOccurred can both fire for one socket. The "gone" property makes each
    // socket count as one drop and schedule a single reconnect, 100 ms later. open() stops
    // reconnecting once running_ is false.
    void again(QTcpSocket* s) {
        if (s->property("gone").toBool())
            return;
        s->setProperty("gone", true);
        s->deleteLater();
        ++drops;
        QTimer::singleShot(100, this, [this] { open(); });
    }
    QString from_;
    quint16 port_;
    const bool& running_;
};

// 30 source addresses with 10 Holders each make 300 silent connections. Each unit uploads copies 0
// to 2 of 200 KiB in turn. A reply containing the confirmation text moves it to the next copy
// after 200 ms, and any other reply retries the same copy after 1 s. finished counts units that
// stopped, either with all copies done or because the phase ended. With 40 units, 120 uploads are
// expected.
void eveningPhase(const QString& program, const QString& base, int seconds, int units) {
    Service svc;
    if (!svc.start(program, QDir(base).filePath(QStringLiteral("evening/root")), {})) {
        std::printf("evening: the service did not start\n");
        return;
    }
    QStringList emails, sources;
    for (int i = 0; i < units; ++i) {
        emails << QStringLiteral("unit%1@bench.ro").arg(i);
        sources << QStringLiteral("127.0.2.%1").arg(i + 1);
    }
    const int made = makeAccounts(svc, emails, sources);
    bool running = true;
    std::vector<std::unique_ptr<Holder>> holders;
    for (int a = 0; a < 30; ++a)
        for (int k = 0; k < 10; ++k)
            holders.push_back(std::make_unique<Holder>(QStringLiteral("127.0.0.%1").arg(a + 2),
                                                       svc.port, running));
    runFor(2000); // the attacker settles in
    const int copies = 3;
    const QByteArray copy(200 * 1024, 'c');
    int landed = 0, attempts = 0, finished = 0;
    std::function<void(int, int)> upload = [&](int unit, int n) {
        if (n >= copies || !running) {
            ++finished;
            return;
        }
        ++attempts;
        new Exchange(sources[unit], svc.port, emails[unit], QStringLiteral("PAROLA"),
                     commandFile({QStringLiteral("/PUT_FILE Seara")}, copy),
                     [&, unit, n](const QByteArray& reply) {
                         if (reply.contains("Salvarea a fost memorata")) {
                             ++landed;
                             QTimer::singleShot(200, [&, unit, n] { upload(unit, n + 1); });
                         } else {
                             QTimer::singleShot(1000, [&, unit, n] { upload(unit, n); });
                         }
                     });
    };
    QElapsedTimer t;
    t.start();
    for (int u = 0; u < units; ++u)
        QTimer::singleShot(u * 50, [&, u] { upload(u, 0); });
    runFor(seconds * 1000, [&] { return finished == units; });
    const double elapsed = double(t.elapsed()) / 1000.0;
    // Clearing the flag stops new uploads and Holder reconnects. Both look at it before starting
    // anything.
    running = false;
    int drops = 0;
    for (auto& h : holders)
        drops += h->drops;
    std::printf("evening: %d units (%d accounts confirmed), 300 attacker connections from "
                "127.0.0.2-31\n",
                units, made);
    std::printf("evening: %d of %d uploads landed in %.1f s (%d attempts, bound %d s); attacker "
                "connections dropped %d times\n",
                landed, units * copies, elapsed, attempts, seconds, drops);
    std::printf("evening: service peak memory %lld KiB\n", svc.peakKiB());
    // Destroying the Holders closes their sockets, which are their children, before the service is
    // stopped.
    holders.clear();
    runFor(2000);
    svc.stop();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Line buffering makes each result line appear as soon as it is printed, even when stdout is a
    // pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QString program = QDir(QCoreApplication::applicationDirPath())
                          .filePath(QStringLiteral("../tools/corvalis-backupd"));
    // Defaults: 10 s of logins, a 120 s bound for the upload phase, and 40 units. A value that is
    // not a number reads as 0 and is raised to the lower bound of its range. Unknown arguments are
    // ignored.
    int seconds = 10, evening = 120, units = 40;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == u"--service" && i + 1 < args.size())
            program = args[++i];
        else if (args[i] == u"--seconds" && i + 1 < args.size())
            seconds = std::clamp(args[++i].toInt(), 1, 120);
        else if (args[i] == u"--evening" && i + 1 < args.size())
            evening = std::clamp(args[++i].toInt(), 5, 600);
        else if (args[i] == u"--units" && i + 1 < args.size())
            units = std::clamp(args[++i].toInt(), 1, 200);
        else if (args[i] == u"--tls")
            g_tls = true;
    }
    if (g_tls && !QSslSocket::supportsSsl()) {
        std::printf("TLS is not available (Qt's OpenSSL backend)\n");
        return 1;
    }
    // Both phases keep their roots, key pairs and logs under this folder, which is removed when
    // main returns.
    QTemporaryDir dir;
    std::printf("service: %s%s\n", qPrintable(program), g_tls ? " (TLS)" : "");
    loginPhase(program, dir.path(), seconds);
    eveningPhase(program, dir.path(), evening, units);
    return 0;
}
