/*
 * Reads RemoteHosts from the machine settings. Each field keeps its default when its setting is
 * empty, not a number, or out of range.
 */
#include "remote/client/RemoteHosts.h"

#include "core/Settings.h"

namespace corvalis::remote {

RemoteHosts RemoteHosts::fromSettings(const Settings& settings) {
    RemoteHosts h;
    const QString host = settings.ReadMachineSetting(QStringLiteral("WEBHOST")).trimmed();
    if (!host.isEmpty())
        h.webHost = host;
    bool ok = false;
    const int web = settings.ReadMachineSetting(QStringLiteral("WEBPORT")).toInt(&ok);
    // Only 1 to 65535 is accepted. For example, "0" or "70000" keeps port 80.
    if (ok && web > 0 && web < 65536)
        h.webPort = quint16(web);
    const int port = settings.ReadMachineSetting(QStringLiteral("BACKUPPORT")).toInt(&ok);
    if (ok && port > 0 && port < 65536)
        h.servicePort = quint16(port);
    // The value is trimmed and upper-cased before the comparison, so " da" also turns TLS on.
    h.tls = settings.ReadMachineSetting(QStringLiteral("BACKUPTLS")).trimmed().toUpper() ==
            QStringLiteral("DA");
    QString pin = settings.ReadMachineSetting(QStringLiteral("BACKUPSHA256")).trimmed();
    pin.remove(u':');
    pin.remove(u' ');
    if (!pin.isEmpty()) {
        // A fingerprint always means TLS; one that is not 64 hex digits matches nothing.
        h.tls = true;
        const QByteArray raw = QByteArray::fromHex(pin.toLatin1());
        // Both lengths are checked because fromHex skips non-hex characters. For example, 64
        // characters with one bad digit decode to fewer than 32 bytes. A rejected pin still leaves
        // pinnedSha256 non-empty.
        h.pinnedSha256 = raw.size() == 32 && pin.size() == 64 ? raw : QByteArray(32, '\0');
    }
    return h;
}

} // namespace corvalis::remote
