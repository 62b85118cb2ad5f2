#include "backups/archive/ExitBackup.h"

#include "backups/archive/Archive.h"
#include "core/Error.h"
#include "core/Helpers.h"

#include <QDir>
#include <QFileInfo>

namespace corvalis {

ClosingQuestion ClosingQuestionFor(const RunContext& run, const QString& autoBackupFolder) {
    switch (run.mode()) {
    case WorkingMode::Archive:
        return {QStringLiteral("Salvare modificari"),
                QStringLiteral("Doriti sa pastrati modificarile facute?"), true};
    case WorkingMode::Local:
        if (!autoBackupFolder.isEmpty() && autoBackupFolder != u'-' &&
            QFileInfo(autoBackupFolder).isDir())
            return {QStringLiteral("Salvare Automata"),
                    QStringLiteral("\nDoriti sa facem o copie la datele de azi?"), true};
        break;
    case WorkingMode::Network:
        break;
    }
    return {QStringLiteral("Inchidere program"), QStringLiteral("\nDoriti sa inchideti programul?"),
            false};
}

QString ExitBackupTarget(const RunContext& run, const QString& autoBackupFolder,
                         const QDate& today) {
    if (run.mode() == WorkingMode::Archive)
        return run.openedArchive;
    if (autoBackupFolder.isEmpty() || autoBackupFolder == u'-')
        throw Error(QStringLiteral("Nu este ales un dosar pentru salvarile automate."));
    if (!QDir().mkpath(autoBackupFolder))
        throw Error(QStringLiteral("Nu pot crea dosarul %1.").arg(autoBackupFolder));
    const QString stem = today.toString(QStringLiteral("yyyyMMdd")) + u'_';
    for (int n = 0; n < 100000; ++n) {
        const QString name = stem + QString::number(n) + QStringLiteral(".crv");
        // "..._0.CRV" copied from elsewhere is the same file to the user.
        const QFileInfo fi(PathIn(autoBackupFolder, name));
        if (!fi.exists() && !fi.isSymLink())
            return autoBackupFolder + u'/' + name;
    }
    throw Error(QStringLiteral("Nu mai gasesc un nume liber in %1.").arg(autoBackupFolder));
}

QString WriteExitBackup(const RunContext& run, const QString& autoBackupFolder, const QDate& today,
                        ProgressSink& progress) {
    const bool archiveMode = run.mode() == WorkingMode::Archive;
    QString target;
    QString failure;
    try {
        target = ExitBackupTarget(run, autoBackupFolder, today);
        // Packed beside the target under a temporary name and renamed over it
        // in one step: a failure leaves the previous archive as it was.
        if (!PackDataFolder(run.dataFolder, target, progress))
            failure = QStringLiteral("Nu am gasit date de salvat in %1.").arg(run.dataFolder);
    } catch (const Error& e) {
        failure = e.message();
    }
    if (failure.isEmpty()) {
        // The unpack folder of archive mode has done its work: its changes
        // are in the archive now. Never the program's own folder.
        if (archiveMode && !run.workFolder.isEmpty() && run.workFolder != run.programFolder)
            DeleteFolderTree(run.workFolder);
        return target;
    }
    QString text = QStringLiteral("\nEroare la salvare! Nu am putut salva.\n") + failure;
    // In archive mode the unpack folder holds the only copy of this run's
    // changes, so it stays, and the user is told where.
    if (archiveMode)
        text += QStringLiteral("\nModificarile au ramas in dosarul %1.").arg(run.dataFolder);
    throw Error(text);
}

} // namespace corvalis
