// The built-in template, the template copy in the data folder, and the unit
// data read from the data folder's settings.
#include "core/Counties.h"
#include "core/Error.h"
#include "core/Helpers.h"
#include "core/RunContext.h"
#include "core/SafeWrite.h"
#include "core/Settings.h"
#include "workbooks/form14/Form14.h"
#include "workbooks/form14/Texts.h"
#include "workbooks/form14/Workbooks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace corvalis::form14 {

namespace detail {

QString describe(const xlsx::XlsxError& e) {
    switch (e.kind()) {
    case xlsx::ErrorKind::Io:
    case xlsx::ErrorKind::NotZip:
        return texts::unreadable();
    case xlsx::ErrorKind::TooLarge:
        return texts::tooLarge();
    case xlsx::ErrorKind::MissingPart:
        return texts::damaged(QStringLiteral("lipseste o parte a fisierului."));
    case xlsx::ErrorKind::BadXml:
        return texts::damaged(QStringLiteral("continutul XML nu este corect."));
    case xlsx::ErrorKind::BadReference:
        return texts::damaged(QStringLiteral("un rand sau o celula este in afara foii de calcul."));
    case xlsx::ErrorKind::SharedStringIndex:
        return texts::damaged(QStringLiteral("o celula trimite la un text care nu exista."));
    }
    return texts::unreadable();
}

xlsx::ZipLimits workbookLimits() {
    xlsx::ZipLimits limits;
    limits.maxEntrySize = 64ull << 20;
    limits.maxTotalSize = 160ull << 20;
    limits.maxEntries = 1000;
    return limits;
}

std::string utf8Path(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

} // namespace detail

QByteArray BuiltInTemplate() {
    QFile f(QStringLiteral(":/form14/MODEL_CRV"));
    if (!f.open(QIODevice::ReadOnly))
        throw Error(texts::templateMissing());
    return f.readAll();
}

QString EnsureTemplate(const QString& dataFolder) {
    const QString path = QDir(dataFolder).filePath(QStringLiteral("ModelCorvalis.xlsx"));
    // A copy whose name differs only in case is the same file on the system
    // the reports travel to; use it.
    const QString existing = PathIn(dataFolder, QStringLiteral("ModelCorvalis.xlsx"));
    if (QFileInfo::exists(existing))
        return existing;
    QDir().mkpath(dataFolder);
    try {
        WriteFileSafely(path, BuiltInTemplate());
    } catch (const Error&) {
        throw Error(texts::templateWrite());
    }
    return path;
}

} // namespace corvalis::form14
