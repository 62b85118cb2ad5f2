/*
 * Builds plain-HTTP URLs and downloads the body of one URL into a file. DownloadToFile runs the
 * request inside a nested QEventLoop and gathers the body in memory, checking its size as it
 * arrives. The file is written only after status, errors and size have all passed.
 */
#include "remote/client/HttpGet.h"

#include "core/Error.h"
#include "core/SafeWrite.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace corvalis::remote {

QUrl webUrl(const QString& host, quint16 port, const QString& path, const QString& query) {
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(host);
    // Port 80 is left out because it is the http default. For example, port 8080 gives
    // "host:8080".
    if (port != 80)
        url.setPort(port);
    url.setPath(path);
    if (!query.isEmpty())
        url.setQuery(query, QUrl::TolerantMode);
    return url;
}

int DownloadToFile(const QUrl& url, const QString& file, int timeoutMs, qint64 maxBytes) {
    if (!url.isValid())
        return 2;
    // The manager lives in this stack frame, and the reply is deleted before the manager goes
    // away. QNetworkProxyFactory::setUseSystemConfiguration acts on the whole process, not just
    // this manager.
    QNetworkAccessManager manager;
    // The system's proxy settings, except for this machine itself.
    if (QHostAddress(url.host()).isLoopback() || url.host() == u"localhost")
        manager.setProxy(QNetworkProxy::NoProxy);
    else
        QNetworkProxyFactory::setUseSystemConfiguration(true);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Sugestii"));
    // AlwaysNetwork skips the cache, so every call really fetches from the server.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setTransferTimeout(timeoutMs);
    QNetworkReply* reply = manager.get(request);
    QByteArray body;
    bool tooBig = false;
    QEventLoop loop;
    // Appending on each readyRead lets an oversize body be caught mid-transfer. abort() then makes
    // finished fire, which ends the loop.
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        body += reply->readAll();
        if (body.size() > maxBytes) {
            tooBig = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The transfer timeout only counts silence; this bounds the whole request.
    QTimer::singleShot(timeoutMs, &loop, [reply] { reply->abort(); });
    // When the reply has already finished, its finished signal has gone out, and exec() would wait
    // for nothing.
    if (!reply->isFinished())
        loop.exec();
    // This collects any bytes that arrived after the last readyRead.
    body += reply->readAll();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A reply aborted by the timer or for size has an error set, so ok is false. For example,
    // status 404 or an empty status also returns 2.
    const bool ok = reply->error() == QNetworkReply::NoError && !tooBig &&
                    body.size() <= maxBytes && status >= 200 && status < 300;
    delete reply;
    if (!ok)
        return 2;
    try {
        WriteFileSafely(file, body);
    } catch (const Error&) {
        // Only an Error from WriteFileSafely gives 1. Any other exception passes to the caller.
        return 1;
    }
    return 0;
}

} // namespace corvalis::remote
