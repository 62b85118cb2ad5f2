// A hostile service against the client: replies that name files outside its
// temp folder, and broken or endless transport. The client refuses them with
// an error and never writes outside its temp folder.
#include "core/Error.h"
#include "remote/wire/Packet.h"
#include "remote/wire/Texts.h"
#include "tests/remote/RemoteFixture.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QTcpSocket>

using namespace corvalis;
using namespace corvalis::test;
using namespace corvalis::wire;

// Each case runs a fresh peer and session. The exchange itself succeeds; the ATTACH lines are
// judged only in processReply.
TEST_F(RemoteTest, ClientRefusesHostileReplies) {
    struct Case {
        QByteArray reply;
        bool refused;
        const char* written; // file expected in the temp folder
    };
    const Case cases[] = {
        {"#ATTACH big : 999999\r\n/END\r\nabc", true, nullptr},
        {"#ATTACH a : 2\r\n#ATTACH b : 9223372036854775807\r\n/END\r\nabc", true, nullptr},
        {"#ATTACH ../../outside : 3\r\n/END\r\nabc", false, "outside"},
        {"#ATTACH .. : 3\r\n/END\r\nabc", true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply.toStdString());
        auto peer = replyingPeer(c.reply);
        auto s = session(QStringLiteral("abc@comuna.ro"), QStringLiteral("P"));
        // hosts() gives a reference, so the port can be changed after the session is made.
        s->hosts().servicePort = peer->port();
        ASSERT_TRUE(s->exchange({QStringLiteral("/GET_STOC")})) << s->reason().toStdString();
        if (c.refused) {
            EXPECT_THROW(s->processReply(), Error);
        } else {
            auto r = s->processReply();
            ASSERT_EQ(r.files.size(), 1);
            EXPECT_EQ(r.files[0], run.programTempFolder + u'/' + QString::fromLatin1(c.written));
        }
        // Checks outside both the client folder and the test root, where the two ".." steps would
        // lead.
        EXPECT_FALSE(QFile::exists(run.programFolder + QStringLiteral("/outside")));
        EXPECT_FALSE(QFile::exists(dir.filePath("outside")));
        // The reply file is removed whether the reply was refused or processed.
        EXPECT_FALSE(QFile::exists(s->replyFile()));
    }
}

// The peer takes the command, then follows its StreamReceived with the case's bytes and hangs up.
// The last two cases are a 3-byte announce followed by a 6-byte block, and an unknown packet id
// followed by a MessageText packet cut to 9 bytes.
TEST_F(RemoteTest, ClientSurvivesHostileTransport) {
    // After identification the peer sends a Length of 2^31, then a reply stream
    // that is larger than announced.
    const QByteArray attacks[] = {
        QByteArray::fromHex("0000008013000000"),
        QByteArray::fromHex("0000000013000000"),
        encodePacket(AnnounceStream, encodeStreamAnnounce(3, {})) +
            encodePacket(StreamBlock, "abcdef"),
        encodePacket(99, "unknown") + encodePacket(MessageText, "hello").left(9),
    };
    for (const QByteArray& attack : attacks) {
        SCOPED_TRACE(attack.toHex().toStdString());
        ScriptedPeer peer(
            [attack](QTcpSocket* sock, int32_t id, const QByteArray&) {
                if (id == Identification)
                    sock->write(encodePacket(Accepted));
                else if (id == AnnounceStream) {
                    sock->write(encodePacket(AcceptStream));
                } else if (id == StreamBlock) {
                    sock->write(encodePacket(StreamReceived) + attack);
                    sock->flush();
                    sock->disconnectFromHost();
                }
            },
            [](QTcpSocket* sock) { sock->write(encodePacket(AskIdentification)); });
        auto s = session(QStringLiteral("abc@comuna.ro"), QStringLiteral("P"));
        s->hosts().servicePort = peer.port();
        // Bounds the cases in which the client would otherwise keep waiting.
        s->hosts().responseTimeoutMs = 3000;
        EXPECT_FALSE(s->exchange({QStringLiteral("/INFO")}));
        EXPECT_FALSE(s->reason().isEmpty());
        // A failed exchange must not leave the session marked busy.
        EXPECT_FALSE(s->busy());
    }
}
