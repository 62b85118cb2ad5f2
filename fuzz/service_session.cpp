// The service's side of a connection, over real TCP on 127.0.0.1: each input
// is what one client sends before it hangs up. The service must come back to
// no session, whatever was sent; the next input finds it serving as before.
#include "fuzz/FuzzSupport.h"
#include "remote/service/BackupService.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpSocket>
#include <cstdlib>

using namespace corvalis;

namespace {
service::BackupService* theService() {
    static service::BackupService* svc = [] {
        service::ServiceConfig config;
        config.root = QDir(fuzz::scratchFolder()).filePath(QStringLiteral("service"));
        config.port = 0;
        config.fastHashing = true;
        config.loginTimeoutMs = 2000;
        config.maxCommandBytes = 1024 * 1024;
        config.log = [](const QString&) {};
        auto* s = new service::BackupService(config);
        s->start();
        return s;
    }();
    return svc;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    theService();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    service::BackupService* svc = theService();
    {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, svc->port());
        if (!s.waitForConnected(5000))
            std::abort();
        s.write(reinterpret_cast<const char*>(data), qint64(size));
        s.waitForBytesWritten(1000);
        // Let the service read and answer what it got, then hang up.
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 20 && s.state() == QAbstractSocket::ConnectedState)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        s.abort();
    }
    QElapsedTimer t;
    t.start();
    while (svc->sessionCount() > 0) {
        if (t.elapsed() > 10000)
            std::abort(); // a session that never ends is a finding
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
