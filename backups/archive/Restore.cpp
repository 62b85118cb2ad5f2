#include "backups/archive/Restore.h"

#include "backups/archive/Archive.h"
#include "core/Error.h"
#include "core/FolderWalk.h"
#include "core/Helpers.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>

namespace corvalis {
namespace {

// Non-empty regular files lying directly in `folder`, without lock files.
QFileInfoList databaseFiles(const QString& folder) {
    QFileInfoList out;
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks,
                                   QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& fi : entries)
        if (fi.size() > 0 && !IsLockFile(fi.fileName()))
            out.append(fi);
    return out;
}

} // namespace

void ReplaceDataFolderFiles(const QString& sourceFolder, const QString& dataFolder,
                            const QString& backupFolder, FileOps& ops) {
    RecoverUnpack(dataFolder);
    const QFileInfoList incoming = databaseFiles(sourceFolder);
    if (incoming.isEmpty())
        throw Error(QStringLiteral("Salvarea nu contine nici un fisier."));
    const QFileInfoList current = databaseFiles(dataFolder);

    QStringList temporaries;
    struct RemoveTemporaries {
        QStringList& files;
        ~RemoveTemporaries() {
            for (const QString& f : files)
                QFile::remove(f);
        }
    } removeTemporaries{temporaries};
    // Declared before the journal: on failure the journal puts the old
    // content back into the backup folder before this folder goes.
    std::unique_ptr<QTemporaryDir> aside;
    MoveJournal journal(ops);
    try {
        // 1. Copies under hidden temporary names; until step 4 the data
        //    folder still reads as the old database.
        for (int i = 0; i < incoming.size(); ++i) {
            const QString temp = dataFolder + QStringLiteral("/.restore-%1.tmp").arg(i);
            QFile::remove(temp);
            if (!ops.copy(incoming[i].absoluteFilePath(), temp)) {
                QFile::remove(temp);
                throw Error(QStringLiteral("Nu pot copia fisierul %1 in %2.")
                                .arg(incoming[i].fileName(), dataFolder));
            }
            temporaries.append(temp);
        }

        // 2. The previous content of the backup folder is only set aside, so
        //    a failure can give it back.
        // A link planted under the backup folder's name would have the
        // files of the folder it points at set aside and deleted: it goes as
        // a link, and a real folder takes its place.
        if (fs::KindOf(backupFolder) == fs::EntryKind::Link)
            fs::RemoveEntry(backupFolder);
        if (fs::KindOf(backupFolder) != fs::EntryKind::Missing &&
            fs::KindOf(backupFolder) != fs::EntryKind::Folder)
            throw Error(QStringLiteral("Nu pot crea dosarul %1.").arg(backupFolder));
        if (!QDir().mkpath(backupFolder))
            throw Error(QStringLiteral("Nu pot crea dosarul %1.").arg(backupFolder));
        aside = std::make_unique<QTemporaryDir>(QFileInfo(backupFolder).absolutePath() +
                                                QStringLiteral("/.DataBAK-XXXXXX"));
        if (!aside->isValid())
            throw Error(QStringLiteral("Nu pot scrie langa dosarul %1.").arg(backupFolder));
        QDir().mkpath(aside->filePath(QStringLiteral("empty")));
        const QFileInfoList old =
            QDir(backupFolder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
        for (const QFileInfo& fi : old)
            journal.move(fi.absoluteFilePath(), aside->filePath(fi.fileName()));

        // 3. The database in use goes to the backup folder.
        for (const QFileInfo& fi : current)
            journal.move(fi.absoluteFilePath(), backupFolder + u'/' + fi.fileName());

        // 4. The new files take their names. An empty file left under a name
        //    (in any case) is set aside too, so the name is free.
        for (int i = 0; i < incoming.size(); ++i) {
            const QString name = incoming[i].fileName();
            const QString existing = PathIn(dataFolder, name);
            if (QFileInfo(existing).isFile())
                journal.move(existing, aside->filePath(QStringLiteral("empty/") + name));
            journal.move(temporaries[i], dataFolder + u'/' + name);
        }
    } catch (const Error& e) {
        const QStringList stuck = journal.rollback();
        if (!stuck.isEmpty()) {
            if (aside)
                aside->setAutoRemove(false);
            throw Error(e.message() + QStringLiteral("\nNu am putut pune inapoi: ") +
                        stuck.join(QStringLiteral(", ")));
        }
        throw Error(e.message() + QStringLiteral("\nDatele curente au ramas neschimbate."));
    }
    journal.commit();
    temporaries.clear(); // renamed into place
}

} // namespace corvalis
