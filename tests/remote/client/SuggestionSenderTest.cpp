/*
 * Tests the suggestion form in three steps: the field check returns the first bad field with its
 * notice, the query builder percent-encodes the fields in a fixed order, and the sender delivers
 * the query to the service's HTTP front. Failure is reported for a wrong answer, a slow peer or a
 * port with no listener, each within the timeout. The fixture tests run against a live service on
 * the loopback host.
 */
#include "remote/client/SuggestionSender.h"
#include "tests/remote/RemoteFixture.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>

using namespace corvalis;
using namespace corvalis::remote;
using namespace corvalis::test;

namespace {
// A set of fields that passes every check; each case below changes one field of it.
SuggestionFields good() {
    return {QStringLiteral("Ion Pop"), QStringLiteral("0232 123 456"),
            QStringLiteral("ion@comuna.ro"), QStringLiteral("COMUNA X / IASI"),
            QStringLiteral("Merge bine")};
}
} // namespace

TEST(SuggestionCheck, FieldsInOrder) {
    struct Case {
        void (*change)(SuggestionFields&);
        SuggestionField field;
        const char* notice;
    };
    // The first case changes nothing and expects no field with an empty notice; every other case
    // breaks one field: a short or blank name, a badly shaped phone, a mail with a short local
    // part, a plus sign or a short domain, and a note too short once trimmed.
    const Case cases[] = {
        {[](SuggestionFields&) {}, SuggestionField::None, ""},
        {[](SuggestionFields& f) { f.nume = QStringLiteral("Io"); }, SuggestionField::Nume,
         "Nume incorect!"},
        {[](SuggestionFields& f) { f.nume = QStringLiteral("     "); }, SuggestionField::Nume,
         "Nume incorect!"},
        {[](SuggestionFields& f) { f.telefon_fax = QStringLiteral("023 212 345"); },
         SuggestionField::Telefon, "Telefon incorect!"},
        {[](SuggestionFields& f) { f.telefon_fax = QStringLiteral("0412345678"); },
         SuggestionField::Telefon, "Telefon incorect!"},
        {[](SuggestionFields& f) { f.mail = QStringLiteral("io@comuna.ro"); },
         SuggestionField::Mail, "Email incorect!"},
        {[](SuggestionFields& f) { f.mail = QStringLiteral("ion+x@comuna.ro"); },
         SuggestionField::Mail, "Email incorect!"},
        {[](SuggestionFields& f) { f.mail = QStringLiteral("ion@a.ro"); }, SuggestionField::Mail,
         "Email incorect!"},
        {[](SuggestionFields& f) { f.produs = QStringLiteral(" x "); }, SuggestionField::Produs,
         "Sugestia dvs este prea scurta!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.notice);
        SuggestionFields f = good();
        c.change(f);
        SuggestionCheck r = checkSuggestion(f);
        EXPECT_EQ(r.field, c.field);
        EXPECT_EQ(r.notice, QString::fromUtf8(c.notice));
    }
}

// Expected: double quotes are dropped, spaces become plus signs, slash, braces, percent,
// ampersand, hash, plus, equals and newline are percent-escaped, and the note gets a fixed prefix
// and an encoded CR LF at its end.
TEST(SuggestionQuery, Encoding) {
    SuggestionFields f = good();
    f.nume = QStringLiteral("Ion \"Pop\"");
    f.comuna = QStringLiteral("X/Y {a}");
    f.produs = QStringLiteral("Pret 5% & #1 a+b=c\nrand nou");
    EXPECT_EQ(buildSuggestionQuery(f),
              QStringLiteral(
                  "nume=Ion+Pop+&comuna=X%2FY+%7Ba%7D&telefon_fax=0232+123+456&mail=ion%40comuna.ro"
                  "&produs=CORVALIS:+Pret+5%25+%26+%231+a%2Bb%3Dc%0Arand+nou%0D%0A"));
}

TEST_F(RemoteTest, SuggestionReachesTheServiceFile) {
    SuggestionFields f = good();
    ASSERT_EQ(checkSuggestion(f).field, SuggestionField::None);
    EXPECT_TRUE(sendSuggestion(hosts(), run.workFolder, buildSuggestionQuery(f)));
    const QString stored = QString::fromLatin1(readAll(svc->suggestionsFile()));
    EXPECT_TRUE(stored.contains(QStringLiteral("nume=Ion+Pop&comuna=COMUNA+X+%2F+IASI")));
    EXPECT_TRUE(stored.contains(QStringLiteral("&produs=CORVALIS:+Merge+bine%0D%0A")));
    // One newline in the whole file: the CR LF sent with the note stays encoded, so each
    // suggestion is one line.
    EXPECT_EQ(stored.count(u'\n'), 1);
    // The answer file is gone.
    EXPECT_TRUE(QDir(run.workFolder + QStringLiteral("/Temp"))
                    .entryList({QStringLiteral("Rez*")})
                    .isEmpty());
}

TEST_F(RemoteTest, SuggestionFailuresAreReported) {
    // Three failing peers: a fake answering with something other than SUCCES, a slow fake, and a
    // port with nothing listening.
    FakeHttp noSucces("Eroare");
    FakeHttp slow("SUCCES", -1);
    // Listening and then closing at once yields a free port number whose connection is refused.
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost);
    const quint16 closedPort = closed.serverPort();
    closed.close();
    for (quint16 port : {noSucces.port(), slow.port(), closedPort}) {
        SCOPED_TRACE(port);
        RemoteHosts h = hosts();
        h.webPort = port;
        // With a half-second timeout, each failure must return well under five seconds, so the
        // slow peer is cut off rather than waited for.
        h.httpTimeoutMs = 500;
        QElapsedTimer t;
        t.start();
        EXPECT_FALSE(sendSuggestion(h, run.workFolder, QStringLiteral("nume=x")));
        EXPECT_LT(t.elapsed(), 5000);
    }
    // The fake that answered got exactly one request, whose target is the script path followed by
    // the raw query.
    ASSERT_EQ(noSucces.targets.size(), 1);
    EXPECT_EQ(noSucces.targets[0], QStringLiteral("/sugestii.php?nume=x"));
}
