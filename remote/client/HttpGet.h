// HTTP GET of a URL into a file, waiting in a local event loop (windows keep
// repainting). Bounded in time (timeoutMs from start to the last byte) and in
// size (maxBytes); never hangs.
#pragma once

#include <QString>
#include <QUrl>

namespace corvalis::remote {

// 0 when the body was written to `file`; 1 when `file` cannot be created;
// 2 when no connection was made, the server answered an error status, the
// time ran out or the body was larger than maxBytes.
int DownloadToFile(const QUrl& url, const QString& file, int timeoutMs,
                   qint64 maxBytes = 1024 * 1024);

// The URL http://host:port/path (path begins with "/"), with an optional
// query given already encoded.
QUrl webUrl(const QString& host, quint16 port, const QString& path, const QString& query = {});

} // namespace corvalis::remote
