#include "backups/archive/Archive.h"

#include "backups/archive/ArchiveStream.h"
#include "backups/archive/FileOps.h"
#include "core/Error.h"
#include "core/FileLock.h"
#include "core/Helpers.h"
#include "core/SafeWrite.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <memory>

namespace corvalis {
namespace {

bool isTable(const QString& name) {
    return name.endsWith(QStringLiteral(".dbf"), Qt::CaseInsensitive);
}

// The lock the table engine keeps beside a table, taken shared while the
// table is read so a write in progress is never packed half-done. Only taken
// when the engine made one: packing never litters the folder with lock files.
std::unique_ptr<FileLock> lockForReading(const QString& path) {
    const QString sidecar = FileLock::sidecarFor(path);
    if (isTable(path) && QFileInfo::exists(sidecar))
        return std::make_unique<FileLock>(sidecar, FileLock::Shared);
    return nullptr;
}

} // namespace

bool IsLockFile(const QString& name) {
    return name.startsWith(u'.') && name.endsWith(QStringLiteral(".lock"));
}

QStringList ListFolderFiles(const QString& folder) {
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks,
                                   QDir::Name | QDir::IgnoreCase);
    // Production indexes of the tables here: "X.mdx" beside "X.dbf". They are
    // rebuilt by the table engine and never travel (the stored table says so).
    QSet<QString> indexes;
    for (const QFileInfo& fi : entries)
        if (isTable(fi.fileName()))
            indexes.insert(fi.fileName().chopped(4).toLower() + QStringLiteral(".mdx"));
    QStringList files;
    for (const QFileInfo& fi : entries) {
        const QString name = fi.fileName();
        if (fi.size() <= 0 || IsLockFile(name) || indexes.contains(name.toLower()))
            continue;
        files.append(fi.absoluteFilePath());
    }
    return files;
}

bool PackDataFolder(const QString& dataFolder, const QString& archivePath, ProgressSink& progress) {
    const QStringList files = ListFolderFiles(dataFolder);
    if (files.isEmpty())
        return false;
    progress.describe(QStringLiteral("Salvez datele..."));
    progress.setMaximum(int(files.size()));

    // The archive goes to a temporary file beside the target and is renamed
    // over it only once every byte is on disk; any failure keeps the earlier
    // archive and removes the temporary file.
    SafeFile out(archivePath, QStringLiteral("Nu pot scrie salvarea %1").arg(archivePath));
    out.open();
    archive::ArchiveWriter writer(out, archivePath);
    writer.writeCount(qint32(files.size()));
    for (int i = 0; i < files.size(); ++i) {
        progress.setValue(i);
        const QString& path = files[i];
        const auto lock = lockForReading(path);
        QFile source(path);
        if (!source.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            throw Error(
                QStringLiteral("Nu pot citi fisierul %1: %2").arg(path, source.errorString()));
        const QString name = QFileInfo(path).fileName();
        writer.writeEntry(name, source, source.size(), isTable(name));
    }
    progress.setValue(int(files.size()));
    out.commit();
    return true;
}

QList<ArchiveEntry> ListArchive(const QString& archivePath) {
    QFile in(archivePath);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw Error(QStringLiteral("Nu pot deschide salvarea %1.").arg(archivePath));
    archive::ArchiveReader reader(in, archivePath);
    QList<ArchiveEntry> entries;
    const qint32 count = reader.readCount();
    for (qint32 i = 0; i < count; ++i) {
        const auto header = reader.readHeader();
        reader.readData(header, nullptr);
        entries.append({header.name, header.size});
    }
    reader.expectEnd();
    return entries;
}

QStringList UnpackArchive(const QString& archivePath, const QString& targetFolder,
                          ProgressSink& progress) {
    QFile in(archivePath);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw Error(QStringLiteral("Nu pot deschide salvarea %1.").arg(archivePath));
    // Folders made here for the target go again when the unpack fails.
    struct MadeFolders {
        QStringList deepestFirst;
        bool keep = false;
        ~MadeFolders() {
            if (!keep)
                for (const QString& f : deepestFirst)
                    QDir().rmdir(f); // only when empty
        }
    } made;
    for (QString f = QFileInfo(targetFolder).absoluteFilePath(); !QFileInfo::exists(f);
         f = QFileInfo(f).absolutePath())
        made.deepestFirst.append(f);
    if (!QDir().mkpath(targetFolder))
        throw Error(QStringLiteral("Nu pot crea dosarul %1.").arg(targetFolder));

    // Every entry is inflated into a hidden staging folder inside the target
    // (same file system, so the final moves are renames). Only when the whole
    // archive has been read and checked are the files moved into place.
    QTemporaryDir stage(targetFolder + QStringLiteral("/.unpack-XXXXXX"));
    if (!stage.isValid())
        throw Error(QStringLiteral("Nu pot scrie in dosarul %1.").arg(targetFolder));

    archive::ArchiveReader reader(in, archivePath);
    const qint32 count = reader.readCount();
    progress.setMaximum(count);
    QStringList names;
    for (qint32 i = 1; i <= count; ++i) {
        progress.setValue(i);
        const auto header = reader.readHeader();
        QFile file(stage.filePath(header.name));
        // Unbuffered: the reader hands over whole chunks, a second copy gains nothing.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            throw Error(QStringLiteral("Nu pot crea fisierul %1: %2")
                            .arg(file.fileName(), file.errorString()));
        reader.readData(header, &file);
        if (!file.flush() || (file.close(), file.error() != QFileDevice::NoError))
            throw Error(QStringLiteral("Nu pot scrie fisierul %1: %2")
                            .arg(file.fileName(), file.errorString()));
        names.append(header.name);
    }
    reader.expectEnd();

    // Commit: a file of the same name (any case) is moved aside first, so a
    // failure half-way puts every old file back.
    // Made only when there is something to set aside; declared before the
    // journal so a rollback takes the old files back before it goes.
    std::unique_ptr<QTemporaryDir> replaced;
    MoveJournal journal;
    for (const QString& name : names) {
        const QString existing = PathIn(targetFolder, name);
        if (QFileInfo(existing).isFile() || QFileInfo(existing).isSymLink()) {
            if (!replaced) {
                replaced = std::make_unique<QTemporaryDir>(targetFolder +
                                                           QStringLiteral("/.replaced-XXXXXX"));
                if (!replaced->isValid())
                    throw Error(QStringLiteral("Nu pot scrie in dosarul %1.").arg(targetFolder));
            }
            journal.move(existing, replaced->filePath(name));
        }
        journal.move(stage.filePath(name), targetFolder + u'/' + name);
    }
    journal.commit();
    made.keep = true;
    return names;
}

QStringList OpenArchive(const QString& archivePath, const QString& targetFolder,
                        ProgressSink& progress) {
    progress.describe(QStringLiteral("Deschid baza de date..."));
    return UnpackArchive(archivePath, targetFolder, progress);
}

void EmptyFolder(const QString& folder) {
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& fi : entries)
        QFile::remove(fi.absoluteFilePath());
}

} // namespace corvalis
