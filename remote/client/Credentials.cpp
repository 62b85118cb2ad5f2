#include "remote/client/Credentials.h"

#include "core/Codec1250.h"

namespace corvalis::remote {

QString encodeCredential(const QString& text) {
    QString out;
    for (char b : cp1250::encode(text))
        out +=
            QStringLiteral("%1").arg(int(static_cast<unsigned char>(b)), 3, 10, QLatin1Char('0'));
    return out;
}

QString decodeCredential(const QString& digits) {
    QByteArray bytes;
    for (qsizetype i = 0; i + 3 <= digits.size(); i += 3) {
        bool ok = false;
        const int v = digits.mid(i, 3).toInt(&ok);
        if (!ok || v < 0 || v > 255)
            break;
        bytes.append(char(v));
    }
    return cp1250::decode(bytes);
}

} // namespace corvalis::remote
