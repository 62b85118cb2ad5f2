// Settings of the remote backup service (corvalis-backupd).
#pragma once

#include <QString>
#include <cstdint>
#include <functional>

namespace corvalis::service {

struct ServiceConfig {
    QString root;        // accounts, outbox, suggestions, scratch
    quint16 port = 1235; // the stream transport
    QString bindAddress = QStringLiteral("127.0.0.1");
    int httpPort = -1;                            // address file and suggestions; -1 = off, 0 = any
    QString mailCommand;                          // run as CMD recipient subject body
    QString publicAddress;                        // the address file's text; default bindAddress
    qint64 maxCommandBytes = 512LL * 1024 * 1024; // one command file (an archive inside)
    int maxCopiesPerAccount = 200;
    int maxClients = 256;
    int idleTimeoutMs = 120000; // a silent connection is dropped
    // Strangers: until a connection has identified, its packets are small and
    // its time is short; one address holds only so many connections.
    int loginTimeoutMs = 5000;
    int maxPacketBeforeLogin = 4096; // bytes, header included
    int maxConnectionsPerAddress = 16;
    // Command files being received are held in scratch files; the sizes they
    // announce, summed over every connection, stay within this.
    qint64 maxUploadBytesInFlight = 2LL * 1024 * 1024 * 1024;
    int wrongCodeLimit = 5;   // then a fresh code is mailed
    bool fastHashing = false; // minimal hash cost, for tests only
    // Where the one-line reports of connections and refusals go; standard
    // error (the journal under systemd) when empty. They never carry a
    // password or a code.
    std::function<void(const QString&)> log;
};

} // namespace corvalis::service
