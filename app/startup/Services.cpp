/*
 * Fills a Services value with lambdas that forward to the history, investments store, table engine
 * and archive functions. The start-up sequence reaches those functions only through these
 * std::function entries. Only exitBackup captures anything: a copy of the clock.
 */
#include "app/startup/Services.h"

#include "core/ErrorReport.h"
#include "core/Helpers.h"
#include "core/Prompter.h"

#include <QProcess>
#include <QStandardPaths>

#include "backups/archive/Archive.h"
#include "backups/archive/ExitBackup.h"
#include "dbf/Query.h"
#include "history/HistoryLog.h"
#include "register/store/InvestmentStore.h"

namespace corvalis {

Services defaultServices() {
    Services s;
    s.ensureLogTable = [](const RunContext& run) { history::EnsureLogTable(run); };
    s.trimLog = [](const RunContext& run) { history::TrimLog(run); };
    s.appendLog = [](const RunContext& run, const QString& action) {
        history::AppendLogEntry(run, action);
    };
    s.loadLog = [](const RunContext& run) { return history::LoadLog(run); };
    s.ensureInvestmentsTable = [](const QString& folder) {
        // An unpack into the data folder that was killed is finished or undone
        // before anything reads the tables.
        RecoverUnpack(folder);
        // RecoverUnpack runs before EnsureTable, so a half-finished unpack is finished or undone
        // before the table is checked or created.
        store::EnsureTable(folder);
    };
    s.packTable = [](const QString& path) { engine::PackTable(path); };
    s.openArchive = [](const QString& archive, const QString& folder) {
        // Progress is discarded. The lambda returns true whenever OpenArchive returns, so a
        // failure shows up only as an exception.
        NullProgress progress;
        OpenArchive(archive, folder, progress);
        return true;
    };
    // Captures the clock as it is at this point. A clock replaced later on the returned struct
    // does not change the date used here.
    s.exitBackup = [clock = s.clock](const RunContext& run, const QString& backupFolder,
                                     Prompter& prompter, ProgressSink& progress) {
        try {
            WriteExitBackup(run, backupFolder, clock().date(), progress);
        } catch (const Error& e) {
            showError(prompter, kExitBackupTitle, e.message());
        }
    };
    s.startDetached = [](const QString& program, const QStringList& args, const QString& dir) {
        return QProcess::startDetached(program, args, dir);
    };
    s.notifyAssociations = [](const QString& dataHome) {
        // Refreshes the desktop's caches when the tools exist; nothing waits for them.
        const QString mime = QStandardPaths::findExecutable(QStringLiteral("update-mime-database"));
        // Each tool runs only when it is found on PATH; its result is not checked.
        if (!mime.isEmpty())
            QProcess::startDetached(mime, {dataHome + QStringLiteral("/mime")});
        const QString apps =
            QStandardPaths::findExecutable(QStringLiteral("update-desktop-database"));
        if (!apps.isEmpty())
            QProcess::startDetached(apps, {dataHome + QStringLiteral("/applications")});
    };
    return s;
}

} // namespace corvalis
