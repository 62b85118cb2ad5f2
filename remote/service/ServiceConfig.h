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
    // Until its password is proven a connection may announce no more than a
    // command file's text may hold (no archive); the proof comes first.
    qint64 maxUnprovenCommandBytes = 1024 * 1024;
    // An upload that moves slower than this over each window loses its place
    // (pings keep a connection open, they do not keep an upload going).
    int uploadFloorBytesPerSecond = 32 * 1024;
    int uploadFloorWindowMs = 30000;
    // One command file does at most this many lines of work.
    int maxWorkLinesPerCommand = 8;
    // Confirmation codes: tries per account in an hour; then the code is void
    // until a new one is asked for (by logging in again).
    int codeAttemptsPerHour = 5;
    // Mails per account and per client address in an hour, and mails waiting
    // to be handed to the mail command.
    int mailsPerAccountPerHour = 3;
    int mailsPerAddressPerHour = 10;
    int mailQueueLimit = 100;
    // Wrong passwords: the delay before the next check doubles from the first
    // to the cap, per account and per client address; an address that never
    // failed on the account waits for the account's delay at most freshCap.
    int backoffFirstMs = 1000;
    int backoffCapMs = 300000;
    int backoffFreshCapMs = 2000;
    // Hashing and command work: threads (0 = one less than the cores, at least
    // one) and the password checks that may wait for them.
    int workerThreads = 0;
    int maxQueuedChecks = 64;
    // Refusals are summarised per address over this interval.
    int refusalLogIntervalMs = 60000;
    // TLS: the stream port serves TLS when both are given (PEM files); plain
    // is then served only on plainPort (-1 = nowhere), for older clients.
    QString tlsCertificate;
    QString tlsKey;
    int plainPort = -1;
    bool fastHashing = false; // minimal hash cost, for tests only
    // The clock of the hourly windows and the back-off (monotonic ms); the
    // machine's when empty. Tests move it.
    std::function<qint64()> clockMs;
    // Where the one-line reports of connections and refusals go; standard
    // error (the journal under systemd) when empty. They never carry a
    // password or a code.
    std::function<void(const QString&)> log;
};

} // namespace corvalis::service
