/*
 * Keeps the service's accounts and their stored copies on disk. Each account lookup goes through
 * folderName, so the e-mail alone picks the folder, and find accepts account.json only when the
 * e-mail stored in it matches. Passwords are hashed with libsodium's crypto_pwhash_str and checked
 * against a main hash and an optional temporary one. addCopy takes its id from nextId and writes
 * an archive plus a JSON sidecar; copies() lists only ids that have both files.
 */
#include "remote/service/AccountStore.h"

#include "core/Clock.h"
#include "core/Error.h"
#include "core/SafeWrite.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <sodium.h>
#include <sys/stat.h>

namespace corvalis::service {

namespace {

// A JSON file larger than 64 KiB is treated as unreadable instead of being parsed.
constexpr qint64 kMaxJsonBytes = 64 * 1024;

void writeJson(const QString& path, const QJsonObject& o) {
    WriteFileSafely(path, QJsonDocument(o).toJson(), QStringLiteral("Nu pot scrie %1").arg(path));
}

std::optional<QJsonObject> readJson(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxJsonBytes)
        return std::nullopt;
    QJsonParseError err;
    QJsonDocument d = QJsonDocument::fromJson(f.readAll(), &err);
    if (err.error != QJsonParseError::NoError || !d.isObject())
        return std::nullopt;
    return d.object();
}

bool copyRange(const QString& source, qint64 offset, qint64 bytes, const QString& target) {
    QFile in(source);
    // The range check makes a request for more bytes than the source holds after `offset` fail
    // before anything is written.
    if (!in.open(QIODevice::ReadOnly) || !in.seek(offset) || in.size() - offset < bytes)
        return false;
    try {
        SafeFile out(target);
        out.open();
        while (bytes > 0) {
            // The copy goes in pieces of at most 1 MiB, so a large archive is never held whole in
            // memory.
            QByteArray chunk = in.read(std::min<qint64>(bytes, 1 << 20));
            // A short read ends the copy with false, and commit() is never reached.
            if (chunk.isEmpty())
                return false;
            out.writeOrThrow(chunk);
            bytes -= chunk.size();
        }
        out.commit();
        return true;
    } catch (const Error&) {
        return false;
    }
}

// A rename only works within one device, so addCopy moves the source only when both paths report
// the same st_dev. A failed stat on either path also gives false, which leads to a copy.
bool sameFileSystem(const QString& a, const QString& b) {
    struct stat sa {
    }, sb{};
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 &&
           ::stat(QFile::encodeName(b).constData(), &sb) == 0 && sa.st_dev == sb.st_dev;
}

} // namespace

AccountStore::AccountStore(QString root, bool fastHashing)
    : root_(std::move(root)), fast_(fastHashing) {
    // libsodium must be initialised before crypto_pwhash and randombytes are used; a negative
    // result stops construction.
    if (sodium_init() < 0)
        throw Error(QStringLiteral("Biblioteca criptografica nu poate fi pornita."));
    QDir().mkpath(QDir(root_).filePath(QStringLiteral("accounts")));
}

QString AccountStore::folderName(const QString& email) {
    const QString lower = email.toLower();
    QString readable;
    for (QChar c : lower.left(40)) {
        const char16_t u = c.unicode();
        if ((u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-' || u == '_')
            readable += c;
        else if (u == '@')
            readable += QStringLiteral("_at_");
        else
            readable += u'_';
    }
    const QByteArray digest =
        QCryptographicHash::hash(lower.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return readable + u'-' + QString::fromLatin1(digest);
}

std::optional<Account> AccountStore::find(const QString& email) const {
    const QString folder = QDir(root_).filePath(QStringLiteral("accounts/") + folderName(email));
    auto o = readJson(QDir(folder).filePath(QStringLiteral("account.json")));
    // The stored e-mail must equal the lower-cased request, so a file reached through another
    // address's folder name is not taken as this account.
    if (!o || (*o)[QStringLiteral("email")].toString() != email.toLower())
        return std::nullopt;
    Account a;
    a.email = email.toLower();
    a.folder = folder;
    a.created = QDate::fromString((*o)[QStringLiteral("created")].toString(), Qt::ISODate);
    a.verified = (*o)[QStringLiteral("verified")].toBool();
    a.code = (*o)[QStringLiteral("code")].toString();
    a.passHash = (*o)[QStringLiteral("hash")].toString();
    a.tempHash = (*o)[QStringLiteral("temp")].toString();
    // A missing or zero nextId is read as 1, so ids start at 1.
    a.nextId = std::max<qint64>(1, (*o)[QStringLiteral("nextId")].toInteger());
    return a;
}

Account AccountStore::create(const QString& email, const QString& password) {
    Account a;
    a.email = email.toLower();
    a.folder = QDir(root_).filePath(QStringLiteral("accounts/") + folderName(email));
    a.created = corvalis::today();
    a.code = makeCode();
    a.passHash = hash(password);
    // mkpath creates the account folder and its copies subfolder together. The new account is
    // unverified, has no temporary hash and starts at nextId 1.
    if (!QDir().mkpath(QDir(a.folder).filePath(QStringLiteral("copies"))))
        throw Error(QStringLiteral("Nu pot crea contul."));
    save(a);
    return a;
}

void AccountStore::save(const Account& a) const {
    QJsonObject o;
    o[QStringLiteral("email")] = a.email;
    o[QStringLiteral("created")] = a.created.toString(Qt::ISODate);
    o[QStringLiteral("verified")] = a.verified;
    o[QStringLiteral("code")] = a.code;
    o[QStringLiteral("hash")] = a.passHash;
    o[QStringLiteral("temp")] = a.tempHash;
    o[QStringLiteral("nextId")] = a.nextId;
    writeJson(QDir(a.folder).filePath(QStringLiteral("account.json")), o);
}

QString AccountStore::hash(const QString& password) const {
    const QByteArray pw = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    // fast_ selects libsodium's minimum work and memory limits; otherwise the interactive limits
    // are used.
    const auto ops = fast_ ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE;
    const auto mem = fast_ ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE;
    if (crypto_pwhash_str(out, pw.constData(), quint64(pw.size()), ops, mem) != 0)
        throw Error(QStringLiteral("Nu pot memora parola."));
    // The result is a NUL-terminated ASCII string that holds the algorithm, parameters, salt and
    // hash, so verify needs nothing but this text.
    return QString::fromLatin1(out);
}

bool AccountStore::verify(const QString& stored, const QString& password) {
    // An empty hash means there is no password of that kind, so nothing can match it.
    if (stored.isEmpty())
        return false;
    const QByteArray h = stored.toLatin1();
    const QByteArray pw = password.toUtf8();
    return crypto_pwhash_str_verify(h.constData(), pw.constData(), quint64(pw.size())) == 0;
}

bool AccountStore::checkPassword(Account& account, const QString& password) const {
    if (verify(account.passHash, password))
        return true;
    if (!verify(account.tempHash, password))
        return false;
    // A matching temporary password replaces the main hash and is then cleared. From then on the
    // mailed password is the only one that works, and the previous password stops working.
    account.passHash = account.tempHash;
    account.tempHash.clear();
    save(account);
    return true;
}

void AccountStore::setPassword(Account& account, const QString& password) const {
    account.passHash = hash(password);
    account.tempHash.clear();
    save(account);
}

QString AccountStore::makePassword() {
    QString pw;
    for (int i = 0; i < 8; ++i)
        pw += QChar(u'A' + char16_t(randombytes_uniform(26)));
    return pw;
}

void AccountStore::setTemporaryPassword(Account& account, const QString& password) const {
    account.tempHash = hash(password);
    save(account);
}

QString AccountStore::makeCode() {
    return QStringLiteral("%1").arg(randombytes_uniform(1000000), 6, 10, QLatin1Char('0'));
}

QList<wire::StocRow> AccountStore::copies(const Account& account) const {
    QDir dir(QDir(account.folder).filePath(QStringLiteral("copies")));
    QList<wire::StocRow> rows;
    const auto files = dir.entryList({QStringLiteral("*.json")}, QDir::Files);
    for (const QString& name : files) {
        auto o = readJson(dir.filePath(name));
        if (!o)
            continue;
        wire::StocRow r;
        r.id = (*o)[QStringLiteral("id")].toInteger();
        r.dataOra = (*o)[QStringLiteral("dataOra")].toDouble();
        r.obs = (*o)[QStringLiteral("obs")].toString();
        // Only an id above 0 whose .crv archive still exists is listed, so a sidecar left without
        // its archive is skipped.
        if (r.id > 0 && QFile::exists(dir.filePath(QStringLiteral("%1.crv").arg(r.id))))
            rows.append(r);
    }
    // The rows are sorted by id because entryList orders by name, which puts "10.json" before
    // "2.json".
    std::sort(rows.begin(), rows.end(), [](auto& a, auto& b) { return a.id < b.id; });
    return rows;
}

QString AccountStore::copyPath(const Account& account, qint64 id) const {
    if (id <= 0)
        return {};
    const QString p = QDir(account.folder).filePath(QStringLiteral("copies/%1.crv").arg(id));
    return QFile::exists(p) ? p : QString();
}

qint64 AccountStore::addCopy(Account& account, const QString& source, qint64 offset, qint64 bytes,
                             const QString& remark, bool maySourceBecomeCopy) const {
    const qint64 id = account.nextId;
    QDir dir(QDir(account.folder).filePath(QStringLiteral("copies")));
    dir.mkpath(QStringLiteral("."));
    const QString target = dir.filePath(QStringLiteral("%1.crv").arg(id));
    // Example: with nextId 7 the target is copies/7.crv. A source file that holds exactly `bytes`
    // bytes from offset 0, on the same device, is moved into place; every other case copies the
    // range.
    if (maySourceBecomeCopy && offset == 0 && QFileInfo(source).size() == bytes &&
        sameFileSystem(source, dir.path()))
        CommitFile(source, target, QStringLiteral("Nu pot memora salvarea"));
    else if (!copyRange(source, offset, bytes, target))
        throw Error(QStringLiteral("Nu pot memora salvarea."));
    // The sidecar is written after the archive, and nextId advances only after both exist, so a
    // raised Error leaves nextId unchanged.
    QJsonObject o;
    o[QStringLiteral("id")] = id;
    o[QStringLiteral("dataOra")] = wire::toDataOra(corvalis::now());
    o[QStringLiteral("obs")] = remark;
    writeJson(dir.filePath(QStringLiteral("%1.json").arg(id)), o);
    account.nextId = id + 1;
    save(account);
    return id;
}

bool AccountStore::removeCopy(const Account& account, qint64 id) const {
    const QString p = copyPath(account, id);
    if (p.isEmpty())
        return false;
    QDir dir(QDir(account.folder).filePath(QStringLiteral("copies")));
    // The result reports only whether the archive was removed; the sidecar is removed in every
    // case.
    const bool ok = QFile::remove(p);
    QFile::remove(dir.filePath(QStringLiteral("%1.json").arg(id)));
    return ok;
}

} // namespace corvalis::service
