// Settings of the remote backup service (corvalis-backupd).
#pragma once

#include <QString>
#include <cstdint>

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
    int wrongCodeLimit = 5;     // then a fresh code is mailed
    bool fastHashing = false;   // minimal hash cost, for tests only
};

} // namespace corvalis::service
