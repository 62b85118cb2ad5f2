// The service's resource policy against an attacker on real sockets: nothing
// large reserved before the password is proven, uploads per account and fair,
// slow uploads dropped, bounded command files, code tries and mails, the
// password back-off, hashing off the event loop, early drops when slots run
// short, one record per suggestion, summarised refusals, and the mail command's
// arguments. Attackers come from other 127.x addresses where limits are per address.
#include "remote/wire/Packet.h"
#include "remote/wire/Texts.h"
#include "tests/remote/RemoteFixture.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpSocket>
#include <QTest>
#include <algorithm>
#include <vector>

using namespace corvalis;
using namespace corvalis::test;
using namespace corvalis::wire;

namespace {

const QString kPass = QStringLiteral("PAROLA");

class ServiceGuards : public RemoteTest {
protected:
    void restart(const std::function<void(service::ServiceConfig&)>& edit) {
        svc.reset();
        service::ServiceConfig config = loopbackConfig();
        config.maxConnectionsPerAddress = 100;
        config.clockMs = [this] { return clock; };
        edit(config);
        svc = std::make_unique<service::BackupService>(config);
        svc->start();
    }
    qsizetype outboxCount() const {
        return QDir(dir.filePath("service/outbox")).entryList(QDir::Files).size();
    }
    QByteArray login(const QString& from, const QString& email, const QString& password) {
        return exchangeFrom(from, svc->port(), email, password, {QStringLiteral("/INFO")});
    }
    qint64 clock = 0;
};

QByteArray identification(const QString& email, const QString& password = kPass) {
    return encodePacket(Identification, encodeIdentification(QStringLiteral("108") + email,
                                                             password.leftJustified(40)));
}

QByteArray announce(qint64 size) {
    return encodePacket(AnnounceStream, encodeStreamAnnounce(int32_t(size), {}));
}

bool closedByService(QTcpSocket& s, int ms = 5000) {
    return QTest::qWaitFor([&] { return s.state() == QAbstractSocket::UnconnectedState; }, ms);
}

const QList<int32_t> kRefused{AskIdentification, Accepted, DenyStream};
const QList<int32_t> kTaken{AskIdentification, Accepted, AcceptStream};

} // namespace

TEST_F(ServiceGuards, StrangersCannotReserveTheUploadBudget) {
    restart([](service::ServiceConfig& c) { c.maxUnprovenCommandBytes = 100000; });
    makeAccount(QStringLiteral("primarie@comuna.ro"), kPass);
    // Four connections that prove nothing (unknown accounts, a wrong password)
    // announce 512 MiB each, the whole budget between them, and keep pinging.
    std::vector<std::unique_ptr<QTcpSocket>> strangers;
    const QStringList who{QStringLiteral("xx1@strain.ro"), QStringLiteral("xx2@strain.ro"),
                          QStringLiteral("xx3@strain.ro"), QStringLiteral("primarie@comuna.ro")};
    for (int i = 0; i < 4; ++i) {
        strangers.push_back(connectFrom(QStringLiteral("127.0.0.%1").arg(2 + i)));
        strangers.back()->write(identification(who[i], i == 3 ? QStringLiteral("GRESIT") : kPass) +
                                announce(512LL * 1024 * 1024));
        EXPECT_EQ(kindsUntil(*strangers.back(), DenyStream), kRefused) << i;
    }
    EXPECT_EQ(svc->uploadBytesInFlight(), 0);
    EXPECT_EQ(logged(QStringLiteral("before the password was proven")), 4);
    // The genuine unit logs in and uploads a copy larger than a bare command.
    auto s = session(QStringLiteral("primarie@comuna.ro"), kPass);
    EXPECT_TRUE(s->login().done());
    const QString copy = run.programTempFolder + QStringLiteral("/Srv");
    writeAll(copy, QByteArray(300000, 'q'));
    ASSERT_TRUE(s->exchange({QStringLiteral("/PUT_FILE Prima")}, {copy}))
        << s->reason().toStdString();
    EXPECT_EQ(s->processReply().messages,
              QStringList{QStringLiteral("Salvarea a fost memorata pe server.")});
}

TEST_F(ServiceGuards, UploadsAreOnePerAccountAndShareTheBudget) {
    restart([](service::ServiceConfig& c) {
        c.maxUnprovenCommandBytes = 100000;
        c.maxUploadBytesInFlight = 4000000;
    });
    makeAccount(QStringLiteral("aaa@comuna.ro"), kPass);
    makeAccount(QStringLiteral("bbb@comuna.ro"), kPass);
    auto upload = [&](const QString& email, qint64 size) {
        auto s = connectFrom(QStringLiteral("127.0.0.1"));
        s->write(identification(email) + announce(size));
        return std::make_pair(std::move(s), 0);
    };
    auto [a1, n1] = upload(QStringLiteral("aaa@comuna.ro"), 1000000);
    EXPECT_EQ(kindsUntil(*a1, AcceptStream), kTaken);
    EXPECT_EQ(svc->uploadBytesInFlight(), 1000000);
    // The same account once more: one upload at a time.
    auto [a2, n2] = upload(QStringLiteral("aaa@comuna.ro"), 1000000);
    EXPECT_EQ(kindsUntil(*a2, DenyStream), kRefused);
    EXPECT_EQ(logged(QStringLiteral("while this account uploads already")), 1);
    // Another account gets at most an equal share: 2,000,000 of 4,000,000.
    auto [b1, m1] = upload(QStringLiteral("bbb@comuna.ro"), 2500000);
    EXPECT_EQ(kindsUntil(*b1, DenyStream), kRefused);
    EXPECT_EQ(logged(QStringLiteral("while 1000000 of 4000000 bytes of uploads")), 1);
    auto [b2, m2] = upload(QStringLiteral("bbb@comuna.ro"), 2000000);
    EXPECT_EQ(kindsUntil(*b2, AcceptStream), kTaken);
    EXPECT_EQ(svc->uploadBytesInFlight(), 3000000);
    a1->abort();
    b2->abort();
    EXPECT_TRUE(QTest::qWaitFor([&] { return svc->uploadBytesInFlight() == 0; }, 5000));
}

TEST_F(ServiceGuards, SlowUploadLosesItsPlaceThoughItPings) {
    restart([](service::ServiceConfig& c) {
        c.maxUnprovenCommandBytes = 100000;
        c.uploadFloorWindowMs = 1000;
        c.uploadFloorBytesPerSecond = 32 * 1024;
    });
    makeAccount(QStringLiteral("primarie@comuna.ro"), kPass);
    auto s = connectFrom(QStringLiteral("127.0.0.1"));
    PacketDecoder d;
    s->write(identification(QStringLiteral("primarie@comuna.ro")) + announce(1000000));
    ASSERT_EQ(kindsUntil(*s, AcceptStream, d), kTaken);
    s->write(encodePacket(StreamBlock, QByteArray(1000, 'x')));
    // Pings every 100 ms are answered, yet the upload goes within three windows.
    int pongs = 0;
    QElapsedTimer t;
    t.start();
    while (s->state() == QAbstractSocket::ConnectedState && t.elapsed() < 5000) {
        s->write(encodePacket(Ping));
        QTest::qWait(100);
        d.feed(s->readAll());
        while (auto p = d.next())
            pongs += p->id == Pong;
    }
    EXPECT_EQ(s->state(), QAbstractSocket::UnconnectedState);
    EXPECT_GT(pongs, 3);
    EXPECT_LT(t.elapsed(), 3500);
    EXPECT_EQ(svc->uploadBytesInFlight(), 0);
    EXPECT_EQ(logged(QStringLiteral("below 32768 bytes/s")), 1);
}

TEST_F(ServiceGuards, CodeTriesAreBoundedPerCommandAndPerAccount) {
    restart([](service::ServiceConfig&) {});
    const QString victim = QStringLiteral("victim@comuna.ro");
    ASSERT_TRUE(login(QStringLiteral("127.0.0.1"), victim, kPass).contains("/CODCONF NO"));
    const QString code = lastCode();
    ASSERT_EQ(outboxCount(), 1);
    // Thousands of wrong tries in one command file: answered at once, no mail,
    // and after five tries the code is void, so even the right one fails.
    QStringList lines;
    for (int i = 0; i < 20000; ++i)
        lines << QStringLiteral("/CHECKCOD %1").arg(code == u"000000" ? 1 : 0, 6, 10, QChar(u'0'));
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(
        exchangeFrom(QStringLiteral("127.0.0.4"), svc->port(), victim, kPass, lines).isEmpty());
    EXPECT_LT(t.elapsed(), 5000);
    EXPECT_EQ(outboxCount(), 1);
    const QStringList check{QStringLiteral("/CHECKCOD ") + code, QStringLiteral("/INFO")};
    EXPECT_TRUE(exchangeFrom(QStringLiteral("127.0.0.1"), svc->port(), victim, kPass, check)
                    .contains("/CODCONF NO"));
    // Logging in again asks for a new code, which works.
    EXPECT_TRUE(login(QStringLiteral("127.0.0.1"), victim, kPass).contains("/CODCONF NO"));
    EXPECT_EQ(outboxCount(), 2);
    EXPECT_TRUE(exchangeFrom(QStringLiteral("127.0.0.1"), svc->port(), victim, kPass,
                             {QStringLiteral("/CHECKCOD ") + lastCode(), QStringLiteral("/INFO")})
                    .contains("/CODCONF OK"));
}

TEST_F(ServiceGuards, MailsAreLimitedPerAccountAndPerAddress) {
    restart([](service::ServiceConfig& c) {
        c.mailsPerAccountPerHour = 3;
        c.mailsPerAddressPerHour = 10;
        c.backoffFirstMs = 50; // the wrong passwords below are not what this test is about
    });
    const QString owner = QStringLiteral("owner@comuna.ro");
    makeAccount(owner, kPass); // the code: one mail
    const QStringList ask{QStringLiteral("/EMAIL_PASS")};
    const QByteArray sent = "Parola a fost trimisa pe adresa dvs. de e-mail.";
    const QByteArray tooMany = "Prea multe cereri. Incercati din nou peste o ora.";
    // Asked from anywhere, even with a wrong password: three mails an hour.
    for (const char* from : {"127.0.0.5", "127.0.0.6"})
        EXPECT_TRUE(exchangeFrom(QString::fromLatin1(from), svc->port(), owner,
                                 QStringLiteral("GRESIT"), ask)
                        .contains(sent));
    EXPECT_TRUE(exchangeFrom(QStringLiteral("127.0.0.7"), svc->port(), owner, kPass, ask)
                    .contains(tooMany));
    EXPECT_EQ(outboxCount(), 3);
    // The old password still works: a refused request made no new one.
    EXPECT_TRUE(login(QStringLiteral("127.0.0.1"), owner, kPass).contains("/DATAIN"));
    clock += 3600 * 1000;
    EXPECT_TRUE(
        exchangeFrom(QStringLiteral("127.0.0.7"), svc->port(), owner, kPass, ask).contains(sent));
    EXPECT_EQ(outboxCount(), 4);
    // One address making accounts for strangers' e-mails: ten mails an hour.
    for (int i = 0; i < 14; ++i)
        EXPECT_TRUE(
            login(QStringLiteral("127.0.0.8"), QStringLiteral("someone%1@comuna.ro").arg(i), kPass)
                .contains("/CODCONF NO"));
    EXPECT_EQ(outboxCount(), 14);
}

TEST_F(ServiceGuards, WrongPasswordsSlowTheGuesserNotTheOwner) {
    restart([](service::ServiceConfig& c) {
        c.backoffFirstMs = 400;
        c.backoffCapMs = 1600;
        c.backoffFreshCapMs = 200;
    });
    const QString owner = QStringLiteral("owner@comuna.ro");
    makeAccount(owner, kPass);
    const QString guesser = QStringLiteral("127.0.0.7");
    // Each wait counts from the failure before it, a little before the next try starts.
    const qint64 least[] = {0, 300, 600, 1200, 1200};
    for (qint64 wait : least) {
        QElapsedTimer t;
        t.start();
        EXPECT_TRUE(login(guesser, owner, QStringLiteral("GHICIT")).contains("/PASS NO"));
        EXPECT_GE(t.elapsed(), wait);
    }
    EXPECT_GE(logged(QStringLiteral("(owner@comuna.ro)")), 5);
    // The owner, from another address, gets in within the short wait.
    QElapsedTimer t;
    t.start();
    EXPECT_TRUE(login(QStringLiteral("127.0.0.1"), owner, kPass).contains("/DATAIN"));
    EXPECT_LT(t.elapsed(), 1200);
}

TEST_F(ServiceGuards, LoginFloodDoesNotStallOtherConnections) {
    restart([](service::ServiceConfig& c) { c.fastHashing = false; });
    // What one password check costs here.
    QElapsedTimer h;
    h.start();
    (void)service::AccountStore(dir.filePath("scratch-store"), false).hash(kPass);
    const qint64 hashMs = std::max<qint64>(h.elapsed(), 8);
    makeAccount(QStringLiteral("primarie@comuna.ro"), kPass);
    // A quiet identified connection, then sixteen logins at once.
    auto quiet = connectFrom(QStringLiteral("127.0.0.1"));
    quiet->write(identification(QStringLiteral("liniste@comuna.ro")));
    ASSERT_EQ(kindsUntil(*quiet, Accepted), (QList<int32_t>{AskIdentification, Accepted}));
    const QByteArray command = commandBytes({QStringLiteral("/INFO")});
    std::vector<std::unique_ptr<QTcpSocket>> flood;
    for (int i = 0; i < 16; ++i) {
        flood.push_back(connectFrom(QStringLiteral("127.0.0.%1").arg(10 + i)));
        flood.back()->write(identification(QStringLiteral("primarie@comuna.ro")) +
                            announce(command.size()) + encodePacket(StreamBlock, command));
    }
    auto answered = [&] {
        return std::all_of(flood.begin(), flood.end(), [](auto& s) {
            // The reply is announced once the login's work is done.
            return s->bytesAvailable() > 0 && s->peek(1 << 16).contains("raspuns");
        });
    };
    std::vector<double> delays;
    PacketDecoder d;
    QElapsedTimer all;
    all.start();
    while (!answered() && all.elapsed() < 30000) {
        QElapsedTimer t;
        t.start();
        quiet->write(encodePacket(Ping));
        bool pong = false;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                d.feed(quiet->readAll());
                while (auto p = d.next())
                    pong = pong || p->id == Pong;
                return pong;
            },
            10000));
        delays.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    ASSERT_TRUE(answered());
    ASSERT_GE(delays.size(), 5u);
    std::sort(delays.begin(), delays.end());
    // Today's hashing takes hashMs; a ping waits far less than that.
    EXPECT_LT(delays[delays.size() / 2], double(hashMs) / 4)
        << "hash " << hashMs << " ms, " << delays.size() << " pings";
}

TEST_F(ServiceGuards, FullSlotsDropTheOldestConnectionThatProvedNothing) {
    restart([](service::ServiceConfig& c) { c.maxClients = 10; });
    // The oldest: identified, with a wrong password (it has a reply coming).
    auto guessed = connectFrom(QStringLiteral("127.0.0.4"));
    guessed->write(identification(QStringLiteral("cineva@comuna.ro"), QStringLiteral("GRESIT")));
    ASSERT_EQ(kindsUntil(*guessed, Accepted), (QList<int32_t>{AskIdentification, Accepted}));
    // Then one that never identifies from an address of its own, and eight
    // from one address; every slot is taken.
    auto lone = connectFrom(QStringLiteral("127.0.0.5"));
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int i = 0; i < 8; ++i)
        idle.push_back(connectFrom(QStringLiteral("127.0.0.3")));
    EXPECT_TRUE(login(QStringLiteral("127.0.0.1"), QStringLiteral("nou@comuna.ro"), kPass)
                    .contains("/CODCONF NO"));
    // The oldest that has not even identified, of the address holding most, made room.
    EXPECT_TRUE(closedByService(*idle.front()));
    EXPECT_EQ(idle.back()->state(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(lone->state(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(guessed->state(), QAbstractSocket::ConnectedState);
}

TEST_F(ServiceGuards, HttpFrontAnswersRealRequestsWhileIdleOnesHoldItsSlots) {
    restart([](service::ServiceConfig&) {});
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int i = 0; i < 64; ++i) {
        idle.push_back(connectFrom(QStringLiteral("127.0.0.%1").arg(2 + i % 30), svc->httpPort()));
        idle.back()->write("GET /demo/");
        QTest::qWait(2); // the front takes it (the system queues only so many)
    }
    QTest::qWait(100);
    int answered = 0;
    for (int i = 0; i < 28; ++i) {
        auto s = connectFrom(QStringLiteral("127.0.0.1"), svc->httpPort());
        QTest::qWait(2);
        s->write("GET /demo/BackUpS/adr.txt HTTP/1.1\r\nHost: x\r\n\r\n");
        QByteArray got;
        (void)QTest::qWaitFor(
            [&] {
                got += s->readAll();
                return got.contains("127.0.0.1\r\n") ||
                       s->state() == QAbstractSocket::UnconnectedState;
            },
            5000);
        answered += got.startsWith("HTTP/1.1 200") && got.contains("127.0.0.1\r\n");
    }
    EXPECT_EQ(answered, 28);
    EXPECT_GE(logged(QStringLiteral("http: dropped an idle connection")), 1);
}

TEST_F(ServiceGuards, SuggestionIsOneRecordWhateverItHolds) {
    restart([](service::ServiceConfig&) {});
    auto s = connectFrom(QStringLiteral("127.0.0.1"), svc->httpPort());
    s->write(
        "GET /sugestii.php?nume=Ion\n2026-01-01T00:00:00\tforged=1\r\x7Fmail=x HTTP/1.1\r\n\r\n");
    QByteArray got;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            got += s->readAll();
            return got.contains("SUCCES");
        },
        5000));
    const QByteArray stored = readAll(svc->suggestionsFile());
    EXPECT_EQ(stored.count('\n'), 1) << stored.toStdString();
    EXPECT_FALSE(stored.contains('\r'));
    EXPECT_TRUE(stored.contains("nume=Ion%0A2026-01-01T00:00:00%09forged=1%0D%7Fmail=x"))
        << stored.toStdString();
}

TEST_F(ServiceGuards, RefusalsAreSummarisedPerAddress) {
    restart([](service::ServiceConfig& c) {
        c.maxConnectionsPerAddress = 1;
        c.loginTimeoutMs = 60000;
    });
    auto held = connectFrom(QStringLiteral("127.0.0.9"));
    for (int i = 0; i < 200; ++i) {
        QTcpSocket s;
        s.bind(QHostAddress(QStringLiteral("127.0.0.9")));
        s.connectToHost(QHostAddress::LocalHost, svc->port());
        ASSERT_TRUE(s.waitForConnected(5000));
        ASSERT_TRUE(closedByService(s));
    }
    // The first refusal is written whole, the others wait for the interval's end.
    EXPECT_EQ(logged(QStringLiteral("127.0.0.9")), 1);
    // A genuine client's line is written whole meanwhile.
    EXPECT_TRUE(login(QStringLiteral("127.0.0.1"), QStringLiteral("nou@comuna.ro"), kPass)
                    .contains("/CODCONF NO"));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return logged(QStringLiteral("(nou@comuna.ro)")) == 1; }, 5000));
    svc.reset(); // the interval ends with the service
    EXPECT_EQ(logged(QStringLiteral("127.0.0.9")), 2);
    EXPECT_EQ(logged(QStringLiteral("refused 199 more from 127.0.0.9 in the last 60000 ms")), 1);
}

TEST_F(ServiceGuards, MailCommandTakesTheAddressAfterDashesAndTheMessageOnStdin) {
    const QString script = dir.filePath("mail.sh");
    const QString args = dir.filePath("args.txt"), input = dir.filePath("stdin.txt");
    writeAll(script, QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > "
                                    "'%1'\ncat > '%2.part' && mv '%2.part' '%2'\n")
                         .arg(args, input)
                         .toUtf8());
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    restart([&](service::ServiceConfig& c) { c.mailCommand = script; });
    const QString email = QStringLiteral("-oQ@comuna.ro");
    ASSERT_TRUE(login(QStringLiteral("127.0.0.1"), email, kPass).contains("/CODCONF NO"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(input); }, 10000));
    EXPECT_EQ(readAll(args), QByteArray("--\n-oq@comuna.ro\n"));
    const QByteArray message = readAll(input);
    EXPECT_TRUE(message.startsWith("To: -oq@comuna.ro\nSubject: Cod de verificare\n\n"));
    EXPECT_TRUE(message.contains("Codul de verificare al contului dvs."));
}
