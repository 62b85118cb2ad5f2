// One running program per user and display. The first start listens on a local
// socket named from the user and the display; a later start connects, asks the
// first to come to the front and ends (an archive it was given is not passed on).
// A socket left behind by a program that crashed answers nothing and is removed.
#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

namespace corvalis {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // `name`: a server name (see serverName()) or a full socket path.
    explicit SingleInstance(QString name, QObject* parent = nullptr);
    ~SingleInstance() override;

    // "corvalis-<user>-<display>" with only letters, digits, '-' and '_'.
    static QString serverName(const QString& user, const QString& display);
    static QString serverNameFromSystem();

    // True when another instance runs and was asked to come to the front: this
    // one should end. False when no instance answers; a stale socket is removed.
    bool askRunningToRaise(int timeoutMs = 2000);

    // Starts listening; false when the name cannot be taken.
    bool listen();

signals:
    // Another start asked this instance to come to the front.
    void raiseRequested();

private:
    void onConnection();

    QString name_;
    QLocalServer* server_ = nullptr;
};

} // namespace corvalis
