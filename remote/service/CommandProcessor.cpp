#include "remote/service/CommandProcessor.h"

#include "core/Error.h"
#include "core/Helpers.h"
#include "dbf/Query.h"

#include <QDir>
#include <QFile>

namespace corvalis::service {

namespace {

const QString kMsg = QStringLiteral("/MSG_DLG ");

QString codeMailBody(const QString& code) {
    return QStringLiteral("Codul de verificare al contului dvs. de salvari la distanta este: %1")
        .arg(code);
}

// "Stoc.dbf" through the table engine, so the client reads exactly what our
// engine writes.
void writeStocList(const QString& path, const QList<wire::StocRow>& rows) {
    QFile::remove(path);
    const QString table = QLatin1Char('"') + path + QLatin1Char('"');
    engine::Query(QStringLiteral("CREATE TABLE %1 (IDSTOC DECIMAL(10,0), DATAORA DECIMAL(16,8), "
                                 "OBS CHAR(120))")
                      .arg(table))
        .execute();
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

ReplyPlan CommandProcessor::process(const Identity& who, const QString& commandFile,
                                    const QString& scratch) {
    ReplyPlan r;
    wire::CommandFileText cmd;
    try {
        cmd = wire::readCommandFileText(commandFile);
    } catch (const Error&) {
        r.lines << kMsg + QStringLiteral("Comanda primita este deteriorata.");
        return r;
    }
    try {
        std::optional<Account> acc = store_.find(who.email);
        bool passwordOk = !acc || store_.checkPassword(*acc, who.password);
        for (const QString& line : cmd.lines) {
            const wire::ReplyLine kv = wire::splitLine(line);
            if (kv.key.isEmpty() || kv.key == u"#ATTACH")
                continue;
            if (!acc) {
                if (kv.key != u"/INFO") {
                    r.lines << kMsg +
                                   QStringLiteral("Contul nu exista. Conectati-va intai la cont.");
                    break;
                }
                acc = store_.create(who.email, who.password);
                mailer_.send(acc->email, QStringLiteral("Cod de verificare"),
                             codeMailBody(acc->code));
                passwordOk = true;
            }
            // A forgotten password is the one request a wrong password may make.
            if (kv.key == u"/EMAIL_PASS") {
                const QString pw = store_.makeTemporaryPassword(*acc);
                mailer_.send(acc->email, QStringLiteral("Parola contului"),
                             QStringLiteral("Parola dvs. noua este: %1").arg(pw));
                r.lines << kMsg + QStringLiteral("Parola a fost trimisa pe adresa dvs. de e-mail.");
                break;
            }
            if (!passwordOk) {
                r.lines << QStringLiteral("/PASS NO");
                break;
            }
            if (kv.key == u"/INFO") {
                r.lines << QStringLiteral("/DATAIN ") +
                               acc->created.toString(QStringLiteral("dd.MM.yyyy"));
                r.lines << (acc->verified ? QStringLiteral("/CODCONF OK")
                                          : QStringLiteral("/CODCONF NO"));
                continue;
            }
            if (kv.key == u"/CHECKCOD") {
                if (acc->verified)
                    continue;
                if (kv.value == acc->code && acc->code.size() == 6) {
                    acc->verified = true;
                    acc->code.clear();
                    acc->wrongCodes = 0;
                } else if (++acc->wrongCodes >= config_.wrongCodeLimit) {
                    // Guessing is bounded: after a few misses the code changes.
                    acc->code = AccountStore::makeCode();
                    acc->wrongCodes = 0;
                    mailer_.send(acc->email, QStringLiteral("Cod de verificare"),
                                 codeMailBody(acc->code));
                }
                store_.save(*acc);
                continue;
            }
            if (!acc->verified) {
                r.lines << QStringLiteral("/CODCONF NO");
                r.lines << kMsg +
                               QStringLiteral(
                                   "Contul nu este confirmat. Introduceti codul primit pe e-mail.");
                break;
            }
            if (kv.key == u"/SET_PASS") {
                const QString pw = CleanText(kv.value);
                if (pw.isEmpty() || pw.size() > 40) {
                    r.lines << kMsg + QStringLiteral("Parola noua nu este valida.");
                } else {
                    store_.setPassword(*acc, pw);
                    r.lines << kMsg + QStringLiteral("Parola a fost schimbata.");
                }
                break;
            }
            if (kv.key == u"/PUT_FILE") {
                if (cmd.attachments.size() != 1 || cmd.attachments[0].size <= 0) {
                    r.lines << kMsg + QStringLiteral("Salvarea nu a fost primita.");
                } else if (store_.copies(*acc).size() >= config_.maxCopiesPerAccount) {
                    r.lines
                        << kMsg +
                               QStringLiteral(
                                   "Ati atins numarul maxim de salvari. Stergeti salvari vechi.");
                } else {
                    const QString remark = CleanText(kv.value).left(120);
                    store_.addCopy(*acc, commandFile, cmd.fileSize - cmd.attachmentTotal,
                                   cmd.attachments[0].size,
                                   remark.isEmpty() ? QStringLiteral("***") : remark);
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
                const qint64 id = kv.value.toLongLong(&ok);
                const QString path = ok ? store_.copyPath(*acc, id) : QString();
                if (path.isEmpty()) {
                    r.lines << kMsg + QStringLiteral("Salvarea ceruta nu exista pe server.");
                } else if (kv.key == u"/DEL") {
                    store_.removeCopy(*acc, id);
                    r.lines << kMsg + QStringLiteral("Salvarea a fost stearsa.");
                } else {
                    r.attachments.append({QString::number(id), path});
                }
                break;
            }
            r.lines << kMsg + QStringLiteral("Comanda necunoscuta.");
            break;
        }
    } catch (const Error& e) {
        r.lines << kMsg + StripDiacritics(e.message());
        r.attachments.clear();
    }
    return r;
}

} // namespace corvalis::service
