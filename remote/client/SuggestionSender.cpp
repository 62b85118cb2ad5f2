/*
 * Checks a user's suggestion and sends it as one HTTP GET. checkSuggestion stops at the first bad
 * field. buildSuggestionQuery encodes the fields into one query string. sendSuggestion fetches
 * "/sugestii.php" with that query into a temporary file, and the text of that file decides
 * success.
 */
#include "remote/client/SuggestionSender.h"

#include "core/Helpers.h"
#include "core/RunContext.h"
#include "remote/client/HttpGet.h"

#include <QFile>

namespace corvalis::remote {

namespace {
// Escapes what the query itself would read as structure.
QString escapeValue(const QString& v) {
    // Each character is handled on its own, so a "%" produced here is never encoded again: "a+b"
    // becomes "a%2Bb", which keeps it apart from a blank that later turns into "+".
    QString out;
    for (QChar c : v) {
        switch (c.unicode()) {
        case '%':
            out += QStringLiteral("%25");
            break;
        case '&':
            out += QStringLiteral("%26");
            break;
        case '#':
            out += QStringLiteral("%23");
            break;
        case '+':
            out += QStringLiteral("%2B");
            break;
        case '=':
            out += QStringLiteral("%3D");
            break;
        case '\r':
            out += QStringLiteral("%0D");
            break;
        case '\n':
            out += QStringLiteral("%0A");
            break;
        default:
            out += c;
        }
    }
    return out;
}
} // namespace

SuggestionCheck checkSuggestion(SuggestionFields& f) {
    f.nume = CleanText(f.nume);
    // The cleaned length counts: "Al" (2) fails and "Ana" (3) passes.
    if (f.nume.size() <= 2)
        return {SuggestionField::Nume, QStringLiteral("Nume incorect!")};
    f.telefon_fax = CleanText(f.telefon_fax);
    if (!IsValidPhone(f.telefon_fax))
        return {SuggestionField::Telefon, QStringLiteral("Telefon incorect!")};
    if (!IsValidEmail(f.mail))
        return {SuggestionField::Mail, QStringLiteral("Email incorect!")};
    // The cleaned product text is only measured here, not written back; buildSuggestionQuery
    // cleans it again.
    if (CleanText(f.produs).size() < 2)
        return {SuggestionField::Produs, QStringLiteral("Sugestia dvs este prea scurta!")};
    return {};
}

QString buildSuggestionQuery(const SuggestionFields& f) {
    // The product text gets a fixed prefix, and a line break already encoded as %0D%0A.
    const QString message = kProductWord + QStringLiteral(": ") + escapeValue(CleanText(f.produs)) +
                            QStringLiteral("%0D%0A");
    QString query = QStringLiteral("nume=") + escapeValue(f.nume) + QStringLiteral("&comuna=") +
                    escapeValue(f.comuna) + QStringLiteral("&telefon_fax=") +
                    escapeValue(f.telefon_fax) + QStringLiteral("&mail=") + escapeValue(f.mail) +
                    QStringLiteral("&produs=") + message;
    query = CleanText(query);
    query.replace(u' ', u'+');
    // These replacements run on the whole query after escapeValue, so the percent signs they add
    // are not escaped a second time.
    query = ReplaceAll(query, QStringLiteral("@"), QStringLiteral("%40"));
    query = ReplaceAll(query, QStringLiteral("/"), QStringLiteral("%2F"));
    query = ReplaceAll(query, QStringLiteral("{"), QStringLiteral("%7B"));
    query = ReplaceAll(query, QStringLiteral("}"), QStringLiteral("%7D"));
    return query;
}

bool sendSuggestion(const RemoteHosts& hosts, const QString& workFolder, const QString& query) {
    const QString file =
        FreeTempFileName(workFolder, QStringLiteral("Rez"), QStringLiteral(".txt"));
    // When no free temporary name can be found, nothing is sent.
    if (file.isEmpty())
        return false;
    const int r =
        DownloadToFile(webUrl(hosts.webHost, hosts.webPort, QStringLiteral("/sugestii.php"), query),
                       file, hosts.httpTimeoutMs, 64 * 1024);
    // A nonzero result counts as a failed download, and its answer file is removed.
    if (r != 0) {
        QFile::remove(file);
        return false;
    }
    QFile f(file);
    QByteArray answer;
    if (f.open(QIODevice::ReadOnly))
        answer = f.readAll();
    f.close();
    QFile::remove(file);
    // If the answer file cannot be opened, the answer stays empty and counts as not confirmed; the
    // file is removed either way.
    return answer.contains("SUCCES");
}

} // namespace corvalis::remote
