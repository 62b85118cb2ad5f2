// Where the maker's services are: the web server (address file, suggestions)
// and the port of the backup service. They are configuration of the program,
// read from the machine settings file (section "108") with these defaults:
//   WEBHOST    www.corvalis.ro
//   WEBPORT    80
//   BACKUPPORT 1235
//   BACKUPTLS    NU   "DA": the backup service is reached over TLS
//   BACKUPSHA256 empty  the SHA-256 fingerprint of the service's certificate
//                       (hex, colons allowed); when set, TLS is used and only
//                       that certificate is accepted. Without it the
//                       certificate must be trusted by the system's store.
#pragma once

#include <QByteArray>
#include <QString>

namespace corvalis {
class Settings;
}

namespace corvalis::remote {

struct RemoteHosts {
    QString webHost = QStringLiteral("www.corvalis.ro");
    quint16 webPort = 80;
    quint16 servicePort = 1235;
    int httpTimeoutMs = 20000;     // one HTTP request, from start to last byte
    int responseTimeoutMs = 60000; // login, command and the service's work
    bool tls = false;
    QByteArray pinnedSha256; // 32 bytes, or empty

    static RemoteHosts fromSettings(const Settings& settings);
};

} // namespace corvalis::remote
