/*
 * Converts text to and from the three-digit form kept for a remembered login, and reads or writes
 * that login through Settings. ReadRememberedLogin decodes the e-mail and password only when the
 * data-settings flag is on. RememberLogin writes the local settings first and the flag last, so a
 * throw while storing the texts leaves the flag unchanged.
 */
#include "remote/client/Credentials.h"

#include "core/Codec1250.h"
#include "core/Settings.h"

namespace corvalis::remote {

QString encodeCredential(const QString& text) {
    QString out;
    // Each byte is made unsigned before widening, so a byte such as 0xE9 gives "233" rather than
    // "-23".
    for (char b : cp1250::encode(text))
        out +=
            QStringLiteral("%1").arg(int(static_cast<unsigned char>(b)), 3, 10, QLatin1Char('0'));
    return out;
}

QString decodeCredential(const QString& digits) {
    QByteArray bytes;
    // The condition i + 3 <= size means a trailing group of one or two digits is never read.
    for (qsizetype i = 0; i + 3 <= digits.size(); i += 3) {
        bool ok = false;
        const int v = digits.mid(i, 3).toInt(&ok);
        // A group such as "-01" parses as a number but fails the range check, which ends decoding
        // there.
        if (!ok || v < 0 || v > 255)
            break;
        bytes.append(char(v));
    }
    return cp1250::decode(bytes);
}

RememberedLogin ReadRememberedLogin(const Settings& settings) {
    RememberedLogin login;
    login.remembered =
        settings.ReadDataSetting(keys::CONST, keys::MEMOPASS).compare(u"DA", Qt::CaseInsensitive) ==
        0;
    if (login.remembered) {
        login.email = decodeCredential(settings.ReadLocalSetting(keys::CONST, keys::EM));
        login.password = decodeCredential(settings.ReadLocalSetting(keys::CONST, keys::PS));
    }
    return login;
}

void RememberLogin(const Settings& settings, bool remember, const QString& email,
                   const QString& password) {
    if (remember) {
        settings.WriteLocalSetting(keys::CONST, keys::EM, encodeCredential(email));
        settings.WriteLocalSetting(keys::CONST, keys::PS, encodeCredential(password));
    }
    settings.WriteDataSetting(keys::CONST, keys::MEMOPASS,
                              remember ? QStringLiteral("DA") : QStringLiteral("NU"));
}

} // namespace corvalis::remote
