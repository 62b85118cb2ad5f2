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
    if (ok && web > 0 && web < 65536)
        h.webPort = quint16(web);
    const int port = settings.ReadMachineSetting(QStringLiteral("BACKUPPORT")).toInt(&ok);
    if (ok && port > 0 && port < 65536)
        h.servicePort = quint16(port);
    return h;
}

} // namespace corvalis::remote
