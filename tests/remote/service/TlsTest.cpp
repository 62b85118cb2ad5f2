// The stream protocol inside TLS, with a certificate the test makes (the
// openssl command): a pinned client works end to end, a certificate that
// cannot be verified is a Romanian error and never a fallback to plain, plain
// is served only where the operator allows it, and a relay that records every
// byte sees no password, code or e-mail address in clear.
#include "core/Settings.h"
#include "remote/transport/SocketErrors.h"
#include "tests/remote/RemoteFixture.h"
#include "tests/support/TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QProcess>
#include <QSslCertificate>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <algorithm>

using namespace corvalis;
using namespace corvalis::test;

namespace {

const QString kUntrusted =
    QStringLiteral("Serverul de salvari nu a putut fi verificat (conexiune securizata).");

// A self-signed pair in `folder`: cert.pem and key.pem.
bool makeCertificate(const QString& folder) {
    QDir().mkpath(folder);
    QProcess p;
    p.start(QStringLiteral("openssl"),
            {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
             QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
             QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
             QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
             QStringLiteral("/CN=corvalis-test"), QStringLiteral("-keyout"),
             folder + QStringLiteral("/key.pem"), QStringLiteral("-out"),
             folder + QStringLiteral("/cert.pem")});
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QByteArray fingerprint(const QString& certFile) {
    const auto certs = QSslCertificate::fromPath(certFile, QSsl::Pem);
    return certs.isEmpty() ? QByteArray() : certs.first().digest(QCryptographicHash::Sha256);
}

// Forwards bytes between a client and `port`, keeping a copy of both directions.
class RecordingRelay : public QObject {
public:
    explicit RecordingRelay(quint16 target) : target_(target) {
        EXPECT_TRUE(server_.listen(QHostAddress::LocalHost));
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* in = server_.nextPendingConnection()) {
                auto* out = new QTcpSocket(in);
                connect(in, &QTcpSocket::readyRead, out, [this, in, out] {
                    const QByteArray b = in->readAll();
                    recorded += b;
                    out->write(b);
                });
                connect(out, &QTcpSocket::readyRead, in, [this, in, out] {
                    const QByteArray b = out->readAll();
                    recorded += b;
                    in->write(b);
                });
                connect(in, &QTcpSocket::disconnected, out, &QTcpSocket::disconnectFromHost);
                connect(out, &QTcpSocket::disconnected, in, &QTcpSocket::disconnectFromHost);
                out->connectToHost(QHostAddress::LocalHost, target_);
            }
        });
    }
    quint16 port() const { return server_.serverPort(); }
    QByteArray recorded;

private:
    QTcpServer server_;
    quint16 target_;
};

class TlsTest : public RemoteTest {
protected:
    void SetUp() override {
        RemoteTest::SetUp();
        ASSERT_TRUE(QSslSocket::supportsSsl()) << "Qt's OpenSSL backend is missing";
        ASSERT_TRUE(makeCertificate(dir.filePath("tls"))) << "the openssl command failed";
        ASSERT_TRUE(makeCertificate(dir.filePath("other")));
        pin = fingerprint(dir.filePath("tls/cert.pem"));
        ASSERT_EQ(pin.size(), 32);
        startService(true);
    }
    void startService(bool tls, int plainPort = -1) {
        svc.reset();
        service::ServiceConfig config = loopbackConfig();
        config.backoffFirstMs = 20;
        if (tls) {
            config.tlsCertificate = dir.filePath("tls/cert.pem");
            config.tlsKey = dir.filePath("tls/key.pem");
            config.plainPort = plainPort;
        }
        svc = std::make_unique<service::BackupService>(config);
        svc->start();
    }
    std::unique_ptr<remote::RemoteSession> tlsSession(const QString& email, const QString& password,
                                                      const QByteArray& pinned) {
        auto s = session(email, password);
        s->hosts().tls = true;
        s->hosts().pinnedSha256 = pinned;
        return s;
    }
    bool noAccounts() const {
        return QDir(dir.filePath("service/accounts"))
            .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
            .isEmpty();
    }
    QByteArray pin;
};

} // namespace

TEST_F(TlsTest, PinnedClientWorksEndToEnd) {
    EXPECT_TRUE(svc->servesTls());
    EXPECT_EQ(svc->tlsFingerprint().remove(u':'), QString::fromLatin1(pin.toHex().toUpper()));
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const QString& l) {
        return l.contains(QStringLiteral("fingerprint: ") + svc->tlsFingerprint());
    }));
    auto s = tlsSession(QStringLiteral("primarie@comuna.ro"), QStringLiteral("PAROLA"), pin);
    auto r = s->login();
    ASSERT_EQ(r.outcome, remote::CallResult::Outcome::CodeNeeded) << r.reason.toStdString();
    ASSERT_TRUE(s->checkCode(lastCode()).done());
    const QString copy = run.programTempFolder + QStringLiteral("/Srv");
    writeAll(copy, QByteArray(200000, 'z'));
    ASSERT_TRUE(s->exchange({QStringLiteral("/PUT_FILE Prima")}, {copy}));
    s->processReply();
    auto list = s->listCopies();
    ASSERT_TRUE(list.done());
    ASSERT_EQ(list.copies.size(), 1);
    EXPECT_EQ(list.copies[0].obs, QStringLiteral("Prima"));
}

TEST_F(TlsTest, UnverifiedCertificateIsARomanianErrorNeverPlain) {
    // Another certificate's pin, and no pin at all (the system does not trust
    // a self-signed certificate): both refused before anything is sent.
    for (const QByteArray& pinned : {fingerprint(dir.filePath("other/cert.pem")), QByteArray()}) {
        auto s = tlsSession(QStringLiteral("primarie@comuna.ro"), QStringLiteral("PAROLA"), pinned);
        auto r = s->login();
        EXPECT_EQ(r.outcome, remote::CallResult::Outcome::Failed);
        EXPECT_EQ(r.reason, kUntrusted);
    }
    EXPECT_TRUE(noAccounts());
    // A client set to TLS meeting a plain service: refused as well, not retried plain.
    startService(false);
    auto s = tlsSession(QStringLiteral("primarie@comuna.ro"), QStringLiteral("PAROLA"), pin);
    EXPECT_EQ(s->login().reason, kUntrusted);
    EXPECT_TRUE(noAccounts());
}

TEST_F(TlsTest, PlainIsServedOnlyWhereAllowed) {
    // The TLS port does not talk plain: the service waits for a handshake.
    auto plain = session(QStringLiteral("primarie@comuna.ro"), QStringLiteral("PAROLA"));
    plain->hosts().responseTimeoutMs = 2000;
    EXPECT_FALSE(plain->login().done());
    EXPECT_TRUE(noAccounts());
    EXPECT_EQ(svc->plainPort(), 0);
    // Allowed by the operator on a port of its own, plain works there.
    startService(true, 0);
    ASSERT_NE(svc->plainPort(), 0);
    auto old = session(QStringLiteral("primarie@comuna.ro"), QStringLiteral("PAROLA"));
    old->hosts().servicePort = svc->plainPort();
    EXPECT_EQ(old->login().outcome, remote::CallResult::Outcome::CodeNeeded);
}

TEST_F(TlsTest, NothingSecretCrossesTheWireInClear) {
    const QString email = QStringLiteral("secret.unit@comuna.ro");
    const QString password = QStringLiteral("PAROLASECRETA");
    const QString newPassword = QStringLiteral("NOUASECRETA");
    auto capture = [&](bool tls) {
        RecordingRelay relay(svc->port());
        auto s = tls ? tlsSession(email, password, pin) : session(email, password);
        s->hosts().servicePort = relay.port();
        EXPECT_EQ(s->login().outcome, remote::CallResult::Outcome::CodeNeeded);
        const QString code = lastCode();
        EXPECT_TRUE(s->checkCode(code).done());
        EXPECT_TRUE(s->changePassword(newPassword).done());
        QByteArray seen = relay.recorded;
        return std::make_pair(seen, code);
    };
    const auto [overTls, tlsCode] = capture(true);
    ASSERT_GT(overTls.size(), 1000);
    for (const QString& secret : {password, newPassword, tlsCode, email})
        EXPECT_FALSE(overTls.contains(secret.toLatin1())) << secret.toStdString();
    // The same capture of plain exchanges shows them all: the relay sees what a wire sees.
    startService(false);
    QDir(dir.filePath("service/accounts")).removeRecursively();
    const auto [plain, plainCode] = capture(false);
    for (const QString& secret : {password, newPassword, plainCode, email})
        EXPECT_TRUE(plain.contains(secret.toLatin1())) << secret.toStdString();
}

TEST_F(TlsTest, MachineSettingsChooseTlsAndThePin) {
    run.systemFolder = dir.filePath("system");
    QDir().mkpath(run.systemFolder);
    Settings settings(run);
    EXPECT_FALSE(remote::RemoteHosts::fromSettings(settings).tls);
    settings.WriteMachineSetting(QStringLiteral("BACKUPTLS"), QStringLiteral("DA"));
    EXPECT_TRUE(remote::RemoteHosts::fromSettings(settings).tls);
    EXPECT_TRUE(remote::RemoteHosts::fromSettings(settings).pinnedSha256.isEmpty());
    // The fingerprint as the service's log gives it: one setting turns TLS on and pins.
    settings.WriteMachineSetting(QStringLiteral("BACKUPTLS"), QString());
    settings.WriteMachineSetting(QStringLiteral("BACKUPSHA256"), svc->tlsFingerprint());
    const remote::RemoteHosts read = remote::RemoteHosts::fromSettings(settings);
    EXPECT_TRUE(read.tls);
    EXPECT_EQ(read.pinnedSha256, pin);
    auto s = session(QStringLiteral("primarie@comuna.ro"), QStringLiteral("PAROLA"));
    s->hosts().tls = read.tls;
    s->hosts().pinnedSha256 = read.pinnedSha256;
    EXPECT_EQ(s->login().outcome, remote::CallResult::Outcome::CodeNeeded);
    // A fingerprint that is not one matches no certificate.
    settings.WriteMachineSetting(QStringLiteral("BACKUPSHA256"), QStringLiteral("12:34"));
    const remote::RemoteHosts broken = remote::RemoteHosts::fromSettings(settings);
    EXPECT_TRUE(broken.tls);
    s->hosts().pinnedSha256 = broken.pinnedSha256;
    EXPECT_EQ(s->login().reason, kUntrusted);
}
