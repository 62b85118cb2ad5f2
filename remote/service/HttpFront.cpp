/*
 * Serves a small HTTP front over a QTcpServer: listen() creates the server, and onConnection()
 * takes each new socket, keeps it in open_ (oldest first) and gathers its bytes until the blank
 * line that ends the request head. The head then goes to answer(), which reads only the request
 * line and returns status, body and path, and send() writes one response and closes. answer()
 * touches no socket, so it can be called directly. The head size, the number of open connections,
 * each connection's lifetime and the suggestions file's size are all bounded.
 */
#include "remote/service/HttpFront.h"

#include "core/Clock.h"
#include "core/Error.h"

#include <QDateTime>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>

namespace corvalis::service {

namespace {
// Bounds both the socket's read buffer and the gathered head; a head that grows past this without
// a blank line gets a 400.
constexpr qsizetype kMaxHead = 8192;
constexpr int kMaxConnections = 64;
// The size is checked before appending, so the last record accepted may take the file a little
// past 64 MiB.
constexpr qint64 kMaxSuggestionsFile = 64LL * 1024 * 1024;

// A path fit for one log line: printable ASCII only.
QString printable(const QByteArray& bytes) {
    // A byte is kept only when strictly between space and DEL; control bytes, space and bytes of
    // 0x80 and above fail the test whether char is signed or not. For example, "/a b" logs as
    // "/a?b".
    QString out;
    for (char c : bytes)
        out += c > 0x20 && c < 0x7F ? QChar(c) : QChar(u'?');
    return out;
}

void send(QTcpSocket* s, int status, const QByteArray& body) {
    // answer() yields only 200, 400 or 404, so any other status would also be labelled "Bad
    // Request".
    const QByteArray reason = status == 200 ? "OK" : status == 404 ? "Not Found" : "Bad Request";
    // The length is the body's byte count, and "Connection: close" matches the one request served
    // per connection.
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason +
                     "\r\nContent-Type: text/plain; charset=windows-1250\r\nContent-Length: " +
                     QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    s->write(out);
    // The socket closes once the pending bytes are written, and its disconnected signal then
    // schedules deleteLater (connected in onConnection).
    s->disconnectFromHost();
}
} // namespace

HttpFront::HttpFront(QString addressText, QString suggestionsFile, Log log, QObject* parent)
    : QObject(parent), address_(std::move(addressText)), suggestions_(std::move(suggestionsFile)),
      log_(std::move(log)) {}

// Throws Error when binding fails, leaving the failed server as a child of this object.
void HttpFront::listen(const QString& bindAddress, quint16 port) {
    server_ = new QTcpServer(this);
    if (!server_->listen(QHostAddress(bindAddress), port))
        throw Error(QStringLiteral("Nu pot asculta pe portul HTTP %1: %2")
                        .arg(port)
                        .arg(server_->errorString()));
    connect(server_, &QTcpServer::newConnection, this, &HttpFront::onConnection);
}

quint16 HttpFront::port() const {
    // Returns 0 before listen(); after listening on port 0 it returns the port the system chose.
    return server_ ? server_->serverPort() : 0;
}

void HttpFront::refuse(const QString& address, const QString& line) {
    if (refuse_)
        refuse_(address, line);
    else
        log_(line);
}

// Drains every pending connection, not just one, since one signal can stand for several.
void HttpFront::onConnection() {
    while (QTcpSocket* s = server_->nextPendingConnection()) {
        const QString from = s->peerAddress().toString();
        // At the limit, the first socket in open_ without the "answered" mark is evicted, which is
        // the oldest one still sending its head.
        if (open_.size() >= kMaxConnections) {
            // The oldest connection still without a whole request makes room.
            auto idle = std::find_if(open_.begin(), open_.end(), [](QTcpSocket* c) {
                return !c->property("answered").toBool();
            });
            // When every open connection has its answer under way, the newcomer is the one
            // refused.
            if (idle == open_.end()) {
                refuse(from, QStringLiteral("http: refused a connection from %1: %2 connections "
                                            "are open")
                                 .arg(from)
                                 .arg(open_.size()));
                s->abort();
                s->deleteLater();
                continue;
            }
            QTcpSocket* victim = *idle;
            open_.erase(idle);
            refuse(victim->peerAddress().toString(),
                   QStringLiteral("http: dropped an idle connection from %1 to make room")
                       .arg(victim->peerAddress().toString()));
            // The victim is already out of open_, so its destroyed handler on this object is cut
            // before the abort.
            victim->disconnect(this);
            victim->abort();
            victim->deleteLater();
        }
        open_.append(s);
        // The socket becomes a child of the front, so any still open are destroyed with it.
        s->setParent(this);
        s->setReadBufferSize(kMaxHead);
        // Keeps open_ free of dangling pointers however the socket ends (close, timeout or
        // eviction).
        connect(s, &QObject::destroyed, this, [this, s] { open_.removeOne(s); });
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        // The timer's context is the socket, so it is dropped if the socket goes first; otherwise
        // each connection lives at most 10 s.
        QTimer::singleShot(10000, s, [s] {
            s->abort();
            s->deleteLater();
        });
        // The gathered head lives on the heap and is freed with the socket.
        auto* head = new QByteArray;
        connect(s, &QObject::destroyed, s, [head] { delete head; });
        connect(s, &QTcpSocket::readyRead, s, [this, s, head, from] {
            head->append(s->readAll());
            const qsizetype end = head->indexOf("\r\n\r\n");
            if (end < 0) {
                // The read buffer limits each read, not the total, so the gathered head is checked
                // here.
                if (head->size() > kMaxHead) {
                    // Later bytes are ignored; only one request is answered per connection.
                    disconnect(s, &QTcpSocket::readyRead, s, nullptr);
                    s->setProperty("answered", true);
                    refuse(from, QStringLiteral("http: refused a request from %1: head above %2 "
                                                "bytes")
                                     .arg(from)
                                     .arg(kMaxHead));
                    send(s, 400, "EROARE");
                }
                return;
            }
            disconnect(s, &QTcpSocket::readyRead, s, nullptr);
            s->setProperty("answered", true);
            // end is the offset of the blank line, so the head passed on excludes it.
            const Answer a = answer(head->left(end));
            log_(QStringLiteral("http: %1 %2 %3")
                     .arg(from, a.path.isEmpty() ? QStringLiteral("(invalid request)")
                                                 : printable(a.path))
                     .arg(a.status));
            send(s, a.status, a.body);
        });
    }
}

HttpFront::Answer HttpFront::answer(const QByteArray& head) const {
    // When the head is only a request line, it has no CRLF and the whole head is taken.
    const QByteArray line =
        head.left(head.indexOf("\r\n") < 0 ? head.size() : head.indexOf("\r\n"));
    const QList<QByteArray> parts = line.split(' ');
    // The line must be exactly three space-separated parts; a doubled space makes an empty fourth
    // part and so a 400.
    if (parts.size() != 3 || parts[0] != "GET" || line.size() > kMaxHead)
        return {400, "EROARE", {}};
    const QByteArray target = parts[1];
    const qsizetype q = target.indexOf('?');
    // For example, "/sugestii.php?x=1" gives path "/sugestii.php" and query "x=1". The path is cut
    // to 200 bytes for matching and logging.
    const QByteArray path = (q < 0 ? target : target.left(q)).left(200);
    const QByteArray query = q < 0 ? QByteArray() : target.mid(q + 1);
    if (path == "/demo/BackUpS/adr.txt")
        return {200, address_.toLatin1() + "\r\n", path};
    if (path == "/sugestii.php") {
        QFile f(suggestions_);
        // One record whatever the query holds: bytes that could end or split
        // a line are stored percent-encoded, as a URL would carry them.
        QByteArray record;
        // For example, a newline becomes "%0A" and a tab "%09", so the record cannot break the
        // line or the tab after the timestamp. Bytes of 0x80 and above, and "%" itself, stay as
        // they are.
        for (char c : query) {
            const auto u = static_cast<unsigned char>(c);
            if (u < 0x20 || u == 0x7F)
                record += '%' + QByteArray::number(u, 16).rightJustified(2, '0').toUpper();
            else
                record += c;
        }
        const QByteArray entry =
            corvalis::now().toString(Qt::ISODate).toLatin1() + '\t' + record + '\n';
        // Any failure, including an empty query, answers 200 with the error body, not an error
        // status.
        if (query.isEmpty() || !f.open(QIODevice::Append) || f.size() > kMaxSuggestionsFile ||
            f.write(entry) != entry.size() || !f.flush())
            return {200, "EROARE", path};
        return {200, "SUCCES", path};
    }
    // The path is still returned so the log shows what was asked for.
    return {404, "", path};
}

} // namespace corvalis::service
