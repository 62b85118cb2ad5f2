/*
 * Turns one received command file into a reply plan. The text part is read first, then the
 * password is settled once: from the hash proven at identification, from a mailed temporary
 * password, or by a fresh check. Then the lines are walked in order. Most commands end the walk;
 * /INFO and /CHECKCOD go on to the next line. Every mail goes through mail(), which holds hourly
 * limits per account and per client address. An Error raised while acting becomes a message line
 * and drops the attachments. prove() does the same hashing work whether or not the account exists.
 */
#include "remote/service/CommandProcessor.h"

#include "core/Error.h"
#include "core/Helpers.h"
#include "dbf/Query.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace corvalis::service {

namespace {

// Prefix of every reply line meant to be shown to the user as a message.
const QString kMsg = QStringLiteral("/MSG_DLG ");

QString codeMailBody(const QString& code) {
    return QStringLiteral("Codul de verificare al contului dvs. de salvari la distanta este: %1")
        .arg(code);
}

// "Stoc.dbf" through the table engine, so the client reads exactly what our
// engine writes.
void writeStocList(const QString& path, const QList<wire::StocRow>& rows) {
    // A Stoc.dbf left by an earlier request in the same scratch folder goes first, so the table is
    // created fresh.
    QFile::remove(path);
    // The path is quoted so it can stand as a table name in the SQL text even with spaces or
    // separators.
    const QString table = QLatin1Char('"') + path + QLatin1Char('"');
    engine::Query(QStringLiteral("CREATE TABLE %1 (IDSTOC DECIMAL(10,0), DATAORA DECIMAL(16,8), "
                                 "OBS CHAR(120))")
                      .arg(table))
        .execute();
    // One prepared insert is reused for every row, so the rows are written in the order the store
    // lists the copies.
    engine::Query insert(
        QStringLiteral("INSERT INTO %1 (IDSTOC, DATAORA, OBS) VALUES (:ID, :DT, :OBS)").arg(table));
    for (const wire::StocRow& r : rows) {
        insert.setInteger(QStringLiteral("ID"), r.id);
        insert.setDouble(QStringLiteral("DT"), r.dataOra);
        insert.setText(QStringLiteral("OBS"), r.obs);
        insert.execute();
    }
}

} // namespace

// All three counters use one-hour windows and follow at most 100000 keys each.
constexpr qint64 kHourMs = 3600LL * 1000;
constexpr int kMaxTrackedKeys = 100000;

// The dummy hash is made once here, so prove() can check a missing account against a real hash at
// the same cost.
CommandProcessor::CommandProcessor(AccountStore& store, Mailer& mailer, const ServiceConfig& config)
    : store_(store), mailer_(mailer), config_(config),
      dummyHash_(store.hash(QStringLiteral("no such account"))),
      mailsByAccount_(kHourMs, kMaxTrackedKeys), mailsByAddress_(kHourMs, kMaxTrackedKeys),
      codeTries_(kHourMs, kMaxTrackedKeys) {}

qint64 CommandProcessor::nowMs() const {
    // Uses the configured clock when one is set, otherwise the monotonic clock.
    return config_.clockMs ? config_.clockMs() : monotonicMs();
}

// Only reads the store, so several proofs can run at once on the workers. A missing account gives
// Unknown with an empty hash and verified false.
ProofResult CommandProcessor::prove(const QString& email, const QString& password) const {
    ProofResult r;
    const std::optional<Account> acc = store_.find(email);
    if (!acc) {
        // The same work as a wrong password, so the answer time tells nothing.
        (void)AccountStore::verify(dummyHash_, password);
        return r;
    }
    // verified is reported even when the password turns out wrong.
    r.verified = acc->verified;
    // The main password is tried first. The temporary one is tried only when the main one fails,
    // and both failing gives Wrong.
    if (AccountStore::verify(acc->passHash, password)) {
        r.proof = Proof::Right;
        r.hash = acc->passHash;
    } else if (AccountStore::verify(acc->tempHash, password)) {
        r.proof = Proof::RightTemporary;
        r.hash = acc->tempHash;
    } else {
        r.proof = Proof::Wrong;
    }
    return r;
}

bool CommandProcessor::mail(const QString& to, const QString& address, const QString& subject,
                            const QString& body) {
    // The account's count is read without taking, so a full account uses up none of the address's
    // allowance. Then the address is charged before the account. Example: with 3 per account and
    // the account already at 3, this returns false and the address is not charged.
    const qint64 now = nowMs();
    // The address is counted only when the account may still have mail.
    if (mailsByAccount_.count(to, now) >= config_.mailsPerAccountPerHour ||
        !mailsByAddress_.take(address, config_.mailsPerAddressPerHour, now) ||
        !mailsByAccount_.take(to, config_.mailsPerAccountPerHour, now))
        return false;
    // Both limits are already charged here, so a send that fails still counts.
    return mailer_.send(to, subject, body);
}

ReplyPlan CommandProcessor::process(const Identity& who, const QString& commandFile,
                                    const QString& scratch, const QString& restFile) {
    ReplyPlan r;
    wire::CommandFileText cmd;
    // Where the attachments lie: from the end of the text file and the rest
    // file taken as one.
    const qint64 restBytes = restFile.isEmpty() ? 0 : QFileInfo(restFile).size();
    try {
        cmd = wire::readCommandFileText(commandFile, restBytes);
    } catch (const Error&) {
        // A text that cannot be read gets one message line; no account is looked up or changed.
        r.lines << kMsg + QStringLiteral("Comanda primita este deteriorata.");
        return r;
    }
    const QString tooMany =
        kMsg + QStringLiteral("Prea multe cereri. Incercati din nou peste o ora.");
    try {
        std::optional<Account> acc = store_.find(who.email);
        // A missing account starts as passing, since its only allowed request, /INFO, creates it
        // with this password.
        bool passwordOk = !acc;
        if (acc) {
            // The proven hash must still equal the stored one. A password changed since
            // identification falls through to a fresh check.
            if (who.proof == Proof::Right && acc->passHash == who.provenHash) {
                passwordOk = true;
            } else if (who.proof == Proof::RightTemporary && acc->tempHash == who.provenHash) {
                // The mailed password, once used, becomes the password.
                acc->passHash = acc->tempHash;
                // Clearing and saving means the temporary password works once. After this, it is
                // simply the account's password.
                acc->tempHash.clear();
                store_.save(*acc);
                passwordOk = true;
            } else if (who.proof != Proof::Wrong) {
                // Not proven beforehand (or the account changed since): check now.
                passwordOk = store_.checkPassword(*acc, who.password);
            }
        }
        bool mailed = false; // one mail per command file at most
        // Counts only lines that do work. Blank lines and #ATTACH markers are skipped before
        // counting.
        int work = 0;
        for (const QString& line : cmd.lines) {
            const wire::ReplyLine kv = wire::splitLine(line);
            if (kv.key.isEmpty() || kv.key == u"#ATTACH")
                continue;
            // A command file does a few lines of work, not thousands.
            if (++work > config_.maxWorkLinesPerCommand)
                break;
            // Without an account, only /INFO goes on, and it creates the account. Any other line
            // ends the reply.
            if (!acc) {
                if (kv.key != u"/INFO") {
                    r.lines << kMsg +
                                   QStringLiteral("Contul nu exista. Conectati-va intai la cont.");
                    break;
                }
                acc = store_.create(who.email, who.password);
                passwordOk = true;
                if (!mail(acc->email, who.address, QStringLiteral("Cod de verificare"),
                          codeMailBody(acc->code))) {
                    // No mail now: the code is void, the next login asks again.
                    acc->code.clear();
                    store_.save(*acc);
                }
                // Set even when mail() refused, so a later /EMAIL_PASS in the same file is
                // answered as too many requests.
                mailed = true;
                // A new code gets the full number of attempts.
                codeTries_.reset(acc->email);
            }
            // A forgotten password is the one request a wrong password may make.
            if (kv.key == u"/EMAIL_PASS") {
                if (mailed) {
                    r.lines << tooMany;
                    break;
                }
                mailed = true;
                // The mail goes first: a password nobody received is not made.
                const QString pw = AccountStore::makePassword();
                if (!mail(acc->email, who.address, QStringLiteral("Parola contului"),
                          QStringLiteral("Parola dvs. noua este: %1").arg(pw))) {
                    r.lines << tooMany;
                    break;
                }
                // The temporary password is stored only after the mail was accepted. The main
                // password keeps working alongside it until one of them is used.
                store_.setTemporaryPassword(*acc, pw);
                r.lines << kMsg + QStringLiteral("Parola a fost trimisa pe adresa dvs. de e-mail.");
                break;
            }
            // Every branch from here on needs a good password.
            if (!passwordOk) {
                r.lines << QStringLiteral("/PASS NO");
                break;
            }
            if (kv.key == u"/INFO") {
                // A voided code is renewed at most once per file. If the mail is refused, the code
                // stays empty and a later /INFO tries again.
                if (!acc->verified && acc->code.isEmpty() && !mailed) {
                    // The code was void: a new one, within the mail limits.
                    mailed = true;
                    const QString code = AccountStore::makeCode();
                    if (mail(acc->email, who.address, QStringLiteral("Cod de verificare"),
                             codeMailBody(code))) {
                        acc->code = code;
                        store_.save(*acc);
                        codeTries_.reset(acc->email);
                    }
                }
                r.lines << QStringLiteral("/DATAIN ") +
                               acc->created.toString(QStringLiteral("dd.MM.yyyy"));
                r.lines << (acc->verified ? QStringLiteral("/CODCONF OK")
                                          : QStringLiteral("/CODCONF NO"));
                continue;
            }
            if (kv.key == u"/CHECKCOD") {
                // An account that is already confirmed, or has no live six-character code, makes
                // /CHECKCOD do nothing.
                if (acc->verified || acc->code.size() != 6)
                    continue;
                const qint64 now = nowMs();
                // Each attempt is counted before comparing. Example: with 5 attempts per hour, the
                // fifth wrong code brings the count to 5, which voids the code.
                const bool tryAllowed =
                    codeTries_.take(acc->email, config_.codeAttemptsPerHour, now);
                if (tryAllowed && kv.value == acc->code) {
                    acc->verified = true;
                    acc->code.clear();
                    store_.save(*acc);
                } else if (!tryAllowed ||
                           codeTries_.count(acc->email, now) >= config_.codeAttemptsPerHour) {
                    // Guessing is bounded: after a few misses the code is void.
                    acc->code.clear();
                    store_.save(*acc);
                }
                continue;
            }
            // Only confirmed accounts may use the commands below.
            if (!acc->verified) {
                r.lines << QStringLiteral("/CODCONF NO");
                r.lines << kMsg +
                               QStringLiteral(
                                   "Contul nu este confirmat. Introduceti codul primit pe e-mail.");
                break;
            }
            if (kv.key == u"/SET_PASS") {
                const QString pw = CleanText(kv.value);
                // The new password must be 1 to 40 characters after cleaning.
                if (pw.isEmpty() || pw.size() > 40) {
                    r.lines << kMsg + QStringLiteral("Parola noua nu este valida.");
                } else {
                    store_.setPassword(*acc, pw);
                    r.lines << kMsg + QStringLiteral("Parola a fost schimbata.");
                }
                break;
            }
            if (kv.key == u"/PUT_FILE") {
                // Exactly one attachment, and it must be non-empty.
                if (cmd.attachments.size() != 1 || cmd.attachments[0].size <= 0) {
                    r.lines << kMsg + QStringLiteral("Salvarea nu a fost primita.");
                } else if (store_.copies(*acc).size() >= config_.maxCopiesPerAccount) {
                    r.lines
                        << kMsg +
                               QStringLiteral(
                                   "Ati atins numarul maxim de salvari. Stergeti salvari vechi.");
                } else {
                    // Cut to 120 characters, the width of the OBS column in the list. An empty
                    // remark is stored as "***".
                    const QString remark = CleanText(kv.value).left(120);
                    // The attachment's offset in the text and rest taken as one. Example: fileSize
                    // 10000 and restBytes 9000 give textBytes 1000. With attachmentTotal 9000, at
                    // is 1000, so the copy lies in the rest file from offset 0.
                    const qint64 at = cmd.fileSize - cmd.attachmentTotal;
                    const qint64 textBytes = cmd.fileSize - restBytes;
                    const bool inRest = !restFile.isEmpty() && at >= textBytes;
                    store_.addCopy(*acc, inRest ? restFile : commandFile,
                                   inRest ? at - textBytes : at, cmd.attachments[0].size,
                                   remark.isEmpty() ? QStringLiteral("***") : remark, inRest);
                    r.lines << kMsg + QStringLiteral("Salvarea a fost memorata pe server.");
                }
                break;
            }
            if (kv.key == u"/GET_STOC") {
                const QString stoc = QDir(scratch).filePath(QStringLiteral("Stoc.dbf"));
                writeStocList(stoc, store_.copies(*acc));
                r.attachments.append({QStringLiteral("Stoc.dbf"), stoc});
                break;
            }
            if (kv.key == u"/DEL" || kv.key == u"/GET_FILE") {
                bool ok = false;
                // A value that is not a number and an unknown id both lead to the same not-found
                // message.
                const qint64 id = kv.value.toLongLong(&ok);
                const QString path = ok ? store_.copyPath(*acc, id) : QString();
                if (path.isEmpty()) {
                    r.lines << kMsg + QStringLiteral("Salvarea ceruta nu exista pe server.");
                } else if (kv.key == u"/DEL") {
                    store_.removeCopy(*acc, id);
                    r.lines << kMsg + QStringLiteral("Salvarea a fost stearsa.");
                } else {
                    // The attachment is named by the id in decimal and points at the stored file.
                    r.attachments.append({QString::number(id), path});
                }
                break;
            }
            // Any other key gets the unknown-command message and stops the walk.
            r.lines << kMsg + QStringLiteral("Comanda necunoscuta.");
            break;
        }
    } catch (const Error& e) {
        // Lines already added stay. The attachments are cleared so a half-made reply sends no
        // files.
        r.lines << kMsg + StripDiacritics(e.message());
        r.attachments.clear();
    }
    return r;
}

} // namespace corvalis::service
