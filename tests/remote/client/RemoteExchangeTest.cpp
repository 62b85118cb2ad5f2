// Client sessions against the real service over TCP on 127.0.0.1.
#include "core/Error.h"
#include "remote/client/StocList.h"
#include "remote/wire/Packet.h"
#include "remote/wire/Texts.h"
#include "tests/remote/RemoteFixture.h"
#include "tests/support/TestSupport.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTcpSocket>

using namespace corvalis;
using namespace corvalis::test;
using remote::RemoteSession;

namespace {
const QString kEmail = QStringLiteral("primaria@comuna.ro");
const QString kPass = QStringLiteral("SECRET");
} // namespace

// The first /INFO from an unknown email creates the account. The reply has the code button on and
// today's date as dd.MM.yyyy, and a mail with a six-digit code is sent.
TEST_F(RemoteTest, AccountIsCreatedAndVerifiedByCode) {
    auto s = session(kEmail, kPass);
    ASSERT_TRUE(s->exchange({QStringLiteral("/INFO")})) << s->reason().toStdString();
    auto r = s->processReply();
    EXPECT_FALSE(r.wrongPassword);
    ASSERT_TRUE(r.codeButton.has_value());
    EXPECT_TRUE(*r.codeButton);
    EXPECT_EQ(r.createdDate, QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
    EXPECT_TRUE(lastMail().contains(kEmail));
    const QString code = lastCode();
    ASSERT_EQ(code.size(), 6);
    // The reply file and its folder are gone after processing.
    EXPECT_FALSE(QFile::exists(s->replyFile()));

    // Picks one of two codes, so the wrong one is certain to differ from the real one.
    const QString wrong = code == u"000042" ? QStringLiteral("000043") : QStringLiteral("000042");
    ASSERT_TRUE(s->exchange({QStringLiteral("/CHECKCOD ") + wrong, QStringLiteral("/INFO")}));
    r = s->processReply();
    EXPECT_TRUE(r.codeButton.value_or(false));
    // Nothing but the code check works before the account is confirmed.
    ASSERT_TRUE(s->exchange({QStringLiteral("/GET_STOC")}));
    r = s->processReply();
    EXPECT_TRUE(r.codeButton.value_or(false));
    EXPECT_TRUE(r.files.isEmpty());

    // Only the mailed code turns the button off, and after that the account is confirmed.
    ASSERT_TRUE(s->exchange({QStringLiteral("/CHECKCOD ") + code, QStringLiteral("/INFO")}));
    r = s->processReply();
    ASSERT_TRUE(r.codeButton.has_value());
    EXPECT_FALSE(*r.codeButton);
}

TEST_F(RemoteTest, UploadListFetchDelete) {
    makeAccount(kEmail, kPass);
    auto s = session(kEmail, kPass);
    const QString srv = run.programTempFolder + QStringLiteral("/Srv");
    QByteArray archive;
    // 200000 bytes of varying values, so a lost or misplaced piece in the round trip changes the
    // comparison below.
    for (int i = 0; i < 200000; ++i)
        archive.append(char(i * 7 % 251));
    writeAll(srv, archive);

    ASSERT_TRUE(s->exchange(
        {
            QStringLiteral("/PUT_FILE Salvare de proba"),
        },
        {srv}));
    auto r = s->processReply();
    ASSERT_EQ(r.messages.size(), 1);
    EXPECT_TRUE(r.messages[0].contains(QStringLiteral("memorata")));
    // A second copy, listed as row 2 with "***" as its note.
    ASSERT_TRUE(s->exchange({QStringLiteral("/PUT_FILE ***")}, {srv}));
    s->processReply();

    ASSERT_TRUE(s->exchange({QStringLiteral("/GET_STOC")}));
    r = s->processReply();
    const QString stoc = run.programTempFolder + QStringLiteral("/Stoc.dbf");
    // The list arrives as Stoc.dbf in the temp folder; its rows are numbered in upload order from
    // 1.
    ASSERT_EQ(r.files, QStringList{stoc});
    auto rows = remote::readStocList(stoc);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].id, 1);
    EXPECT_EQ(rows[0].obs, QStringLiteral("Salvare de proba"));
    EXPECT_EQ(wire::datas(rows[0].dataOra),
              QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
    EXPECT_EQ(rows[1].obs, QStringLiteral("***"));

    ASSERT_TRUE(s->exchange({QStringLiteral("/GET_FILE 1")}));
    r = s->processReply();
    // A fetched copy is written under its id as the file name.
    const QString fetched = run.programTempFolder + QStringLiteral("/1");
    ASSERT_EQ(r.files, QStringList{fetched});
    EXPECT_EQ(readAll(fetched), archive);

    ASSERT_TRUE(s->exchange({QStringLiteral("/DEL 1")}));
    r = s->processReply();
    ASSERT_EQ(r.messages.size(), 1);
    EXPECT_TRUE(r.messages[0].contains(QStringLiteral("stearsa")));
    ASSERT_TRUE(s->exchange({QStringLiteral("/GET_STOC")}));
    s->processReply();
    // The list is only a file the client keeps, so it must be fetched again to see that row 1 is
    // gone.
    rows = remote::readStocList(stoc);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].id, 2);
    // The client side of a delete: the row goes from the local list too.
    remote::deleteStocRow(stoc, 2);
    EXPECT_TRUE(remote::readStocList(stoc).isEmpty());

    // A deleted id gives no file, only a message.
    ASSERT_TRUE(s->exchange({QStringLiteral("/GET_FILE 1")}));
    r = s->processReply();
    EXPECT_TRUE(r.files.isEmpty());
    ASSERT_EQ(r.messages.size(), 1);
}

TEST_F(RemoteTest, AccountsSeeOnlyTheirOwnCopies) {
    makeAccount(kEmail, kPass);
    makeAccount(QStringLiteral("alta@comuna.ro"), QStringLiteral("ALTA"));
    const QString srv = run.programTempFolder + QStringLiteral("/Srv");
    writeAll(srv, "archive bytes");
    auto a = session(kEmail, kPass);
    ASSERT_TRUE(a->exchange({QStringLiteral("/PUT_FILE a")}, {srv}));
    a->processReply();
    auto b = session(QStringLiteral("alta@comuna.ro"), QStringLiteral("ALTA"));
    // Account b asks for and deletes id 1, which belongs to a, and is told it does not exist, both
    // times.
    for (const char* cmd : {"/GET_FILE 1", "/DEL 1"}) {
        ASSERT_TRUE(b->exchange({QString::fromLatin1(cmd)}));
        auto r = b->processReply();
        EXPECT_TRUE(r.files.isEmpty());
        ASSERT_EQ(r.messages.size(), 1);
        EXPECT_TRUE(r.messages[0].contains(QStringLiteral("nu exista")));
    }
    // a still gets its copy, so b's delete removed nothing.
    ASSERT_TRUE(a->exchange({QStringLiteral("/GET_FILE 1")}));
    EXPECT_EQ(a->processReply().files.size(), 1);
}

TEST_F(RemoteTest, WrongPasswordAndPasswordByMail) {
    makeAccount(kEmail, kPass);
    auto bad = session(kEmail, QStringLiteral("GRESIT"));
    // Each command, whatever it asks, gets the wrong-password answer and no files.
    for (const char* cmd : {"/INFO", "/GET_STOC", "/DEL 1", "/SET_PASS X"}) {
        SCOPED_TRACE(cmd);
        ASSERT_TRUE(bad->exchange({QString::fromLatin1(cmd)})) << bad->reason().toStdString();
        auto r = bad->processReply();
        EXPECT_TRUE(r.wrongPassword);
        EXPECT_TRUE(r.files.isEmpty());
    }
    // Asking for a mailed password works without the right password.
    ASSERT_TRUE(bad->exchange({QStringLiteral("/EMAIL_PASS")}));
    auto r = bad->processReply();
    EXPECT_FALSE(r.wrongPassword);
    ASSERT_EQ(r.messages.size(), 1);
    // The mailed password is the eight letters after the fixed phrase, matched in any case.
    auto m = QRegularExpression(QStringLiteral("parola dvs. noua este: ([A-Z]{8})"),
                                QRegularExpression::CaseInsensitiveOption)
                 .match(lastMail());
    ASSERT_TRUE(m.hasMatch()) << lastMail().toStdString();
    // The stored password is a salted hash, never the text.
    const QString accountJson = readAll(
        QDir(dir.filePath("service/accounts"))
            .filePath(service::AccountStore::folderName(kEmail) + QStringLiteral("/account.json")));
    EXPECT_FALSE(accountJson.contains(kPass));
    EXPECT_TRUE(accountJson.contains(QStringLiteral("$argon2")));

    // The mailed password logs in, then /SET_PASS makes NOUA the one a new session uses.
    auto temp = session(kEmail, m.captured(1));
    ASSERT_TRUE(temp->exchange({QStringLiteral("/INFO")}));
    EXPECT_FALSE(temp->processReply().wrongPassword);
    ASSERT_TRUE(temp->exchange({QStringLiteral("/SET_PASS NOUA")}));
    temp->processReply();
    auto fresh = session(kEmail, QStringLiteral("NOUA"));
    ASSERT_TRUE(fresh->exchange({QStringLiteral("/INFO")}));
    EXPECT_FALSE(fresh->processReply().wrongPassword);
}

TEST_F(RemoteTest, ReplyStopsAtWrongPassword) {
    // "/PASS NO" then "/CODCONF NO": only the wrong password counts.
    auto s = session(kEmail, kPass);
    auto peer = replyingPeer("/PASS no\r\n/CODCONF NO\r\n#ATTACH x : 1\r\n/END\r\nz");
    s->hosts().servicePort = peer->port();
    ASSERT_TRUE(s->exchange({QStringLiteral("/INFO")})) << s->reason().toStdString();
    auto r = s->processReply();
    EXPECT_TRUE(r.wrongPassword);
    // The code button stays unset and the x attachment is not written, because the wrong password
    // ends reply processing.
    EXPECT_FALSE(r.codeButton.has_value());
    EXPECT_TRUE(r.files.isEmpty());
    EXPECT_FALSE(QFile::exists(run.programTempFolder + QStringLiteral("/x")));
}

TEST_F(RemoteTest, FailedExchangesGiveTheirReasons) {
    using namespace corvalis::wire;
    // Silent peer: the login never comes.
    ScriptedPeer silent([](QTcpSocket*, int32_t, const QByteArray&) {});
    // Identifies, takes the command, never answers.
    ScriptedPeer stuck(
        [](QTcpSocket* sock, int32_t id, const QByteArray&) {
            if (id == Identification)
                sock->write(encodePacket(Accepted));
            else if (id == AnnounceStream)
                sock->write(encodePacket(AcceptStream));
            else if (id == StreamBlock)
                sock->write(encodePacket(StreamReceived));
        },
        [](QTcpSocket* sock) { sock->write(encodePacket(AskIdentification)); });
    // Refuses the identification.
    ScriptedPeer refusing(
        [](QTcpSocket* sock, int32_t id, const QByteArray&) {
            if (id == Identification)
                sock->write(encodePacket(NotLetIn));
        },
        [](QTcpSocket* sock) { sock->write(encodePacket(AskIdentification)); });
    // Identifies, then breaks the framing while the command is being sent.
    ScriptedPeer garbage(
        [](QTcpSocket* sock, int32_t id, const QByteArray&) {
            if (id == Identification)
                sock->write(encodePacket(Accepted));
            else if (id == AnnounceStream)
                sock->write(QByteArray::fromHex("0000000005000000"));
        },
        [](QTcpSocket* sock) { sock->write(encodePacket(AskIdentification)); });

    struct Case {
        quint16 port;
        const char* reason;
    };
    // Each way of failing gives its own reason text.
    const Case cases[] = {{silent.port(), "Timp de asteptare prea mare!"},
                          {stuck.port(), "Oprire fortata."},
                          {refusing.port(), "Serverul nu raspunde!"},
                          {garbage.port(), "Eroare la transmisie."}};
    auto s = session(kEmail, kPass);
    // A 400 ms response timeout keeps the silent and stuck cases short.
    s->hosts().responseTimeoutMs = 400;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        s->hosts().servicePort = c.port;
        EXPECT_FALSE(s->exchange({QStringLiteral("/INFO")}));
        EXPECT_EQ(s->reason(), QString::fromLatin1(c.reason));
        EXPECT_FALSE(s->busy());
        // Scratch files of a failed exchange are gone.
        EXPECT_TRUE(QDir(run.programTempFolder)
                        .entryList({QStringLiteral("Comanda*")}, QDir::Files)
                        .isEmpty());
    }
    // After a forced stop the next command connects again normally.
    s->hosts() = hosts();
    ASSERT_TRUE(s->exchange({QStringLiteral("/INFO")})) << s->reason().toStdString();
    EXPECT_TRUE(s->processReply().codeButton.value_or(false));
}

TEST_F(RemoteTest, AddressFileDecidesInternet) {
    struct Case {
        QByteArray body;
        bool internet;
    };
    // Only a parseable address counts, and whitespace around it is tolerated; a bare number, an
    // address with an extra part, or an empty body means no internet.
    const Case cases[] = {{"1234", false},
                          {"127.0.0.1", true},
                          {"  127.0.0.1 \r\n\r\n", true},
                          {"127.000.000.001.12345", false},
                          {"", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body.toStdString());
        FakeHttp web(c.body);
        auto s = session(kEmail, kPass);
        s->hosts().webPort = web.port();
        const QString address = s->fetchServerAddress();
        EXPECT_EQ(!address.isEmpty(), c.internet);
        if (!c.internet) {
            EXPECT_FALSE(s->exchange({QStringLiteral("/INFO")}));
            EXPECT_EQ(s->reason(), QStringLiteral("Nu aveti internet!"));
        }
        ASSERT_FALSE(web.targets.isEmpty());
        // The address file is always asked for at this path.
        EXPECT_EQ(web.targets.first(), QStringLiteral("/demo/BackUpS/adr.txt"));
    }
    // No web server at all.
    auto s = session(kEmail, kPass);
    {
        // The server is destroyed at the end of the block, so the port it had is closed when the
        // session tries it.
        QTcpServer closed;
        closed.listen(QHostAddress::LocalHost);
        s->hosts().webPort = closed.serverPort();
    }
    EXPECT_FALSE(s->exchange({QStringLiteral("/INFO")}));
    EXPECT_EQ(s->reason(), QStringLiteral("Nu aveti internet!"));
}

TEST_F(RemoteTest, IdentificationText) {
    // userNameFor only adds the 108 prefix.
    EXPECT_EQ(RemoteSession::userNameFor(QStringLiteral("a@b.ro")), QStringLiteral("108a@b.ro"));
    const QString room = RemoteSession::roomFor(
        QStringLiteral("PASS"), QStringLiteral(" Comuna  X "), QStringLiteral("Iasi"));
    // The room is 140 characters. The first 40 hold the padded password; the rest hold the
    // locality with its double space reduced, then "/" and the county.
    EXPECT_EQ(room.size(), 140);
    EXPECT_EQ(room.left(40).trimmed(), QStringLiteral("PASS"));
    EXPECT_EQ(room.mid(40).trimmed(), QStringLiteral("Comuna X /Iasi"));
}
