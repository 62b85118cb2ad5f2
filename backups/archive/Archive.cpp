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
        // A table's rollback journal and a half-written temporary file belong
        // to a change in progress, not to the data.
        if (fi.size() <= 0 || IsLockFile(name) || indexes.contains(name.toLower()) ||
            (name.startsWith(u'.') && name.endsWith(QStringLiteral(".journal"))) ||
            IsSafeFileLeftover(name))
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

namespace {

const QString kCommitMark = QStringLiteral(".commit");

// Unpacks into a folder lock the folder itself (flock on the directory), so
// no lock file is left in it.
QString unpackLockPath(const QString& folder) {
    return QFileInfo(folder).absoluteFilePath();
}

// The folder where the files an unpack replaces wait until it is complete:
// ".replaced-XXXXXX" for the staging folder ".unpack-XXXXXX".
QString replacedFolderFor(const QString& stage) {
    const QFileInfo fi(stage);
    return fi.absolutePath() + QStringLiteral("/.replaced-") +
           fi.fileName().mid(QStringLiteral(".unpack-").size());
}

// Moves the staged files of a committed unpack into place, setting aside the
// files they replace, then drops what was set aside and the staging folder.
// Safe to run again after a kill at any point: each step looks at where the
// files are now.
void finishUnpack(const QString& targetFolder, const QString& stage) {
    const QString replaced = replacedFolderFor(stage);
    QFile mark(stage + u'/' + kCommitMark);
    if (!mark.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Nu pot citi %1.").arg(mark.fileName()));
    const QStringList names =
        QString::fromUtf8(mark.read(1 << 20)).split(u'\n', Qt::SkipEmptyParts);
    mark.close();
    for (const QString& name : names) {
        const QString staged = stage + u'/' + name;
        if (!QFileInfo::exists(staged))
            continue; // already in place
        const QString existing = PathIn(targetFolder, name);
        if (QFileInfo(existing).isFile() || QFileInfo(existing).isSymLink()) {
            QDir().mkpath(replaced);
            io::checkpoint();
            if (!FileOps::real().rename(existing, replaced + u'/' + name))
                throw Error(QStringLiteral("Nu pot muta fisierul %1.").arg(existing));
        }
        io::checkpoint();
        if (!FileOps::real().rename(staged, targetFolder + u'/' + name))
            throw Error(QStringLiteral("Nu pot muta fisierul %1.").arg(staged));
    }
    io::checkpoint();
    QDir(replaced).removeRecursively();
    // The mark goes last: until then a rerun knows to finish, not undo.
    QFile::remove(stage + u'/' + kCommitMark);
    QDir(stage).removeRecursively();
}

// Finishes or undoes what a killed unpack left in `folder`; the caller holds
// the folder's unpack lock.
void recoverUnpackLocked(const QString& folder) {
    const QDir dir(folder);
    for (const QString& name :
         dir.entryList({QStringLiteral(".unpack-*")}, QDir::Dirs | QDir::Hidden)) {
        const QString stage = dir.filePath(name);
        if (QFileInfo::exists(stage + u'/' + kCommitMark))
            finishUnpack(folder, stage); // all staged and checked: whole new
        else
            QDir(stage).removeRecursively(); // not complete: whole old
    }
    // Set-aside files without their staging folder (left by an older
    // version): each goes back where its name is free.
    for (const QString& name :
         dir.entryList({QStringLiteral(".replaced-*")}, QDir::Dirs | QDir::Hidden)) {
        const QDir aside(dir.filePath(name));
        for (const QString& file : aside.entryList(QDir::Files | QDir::Hidden)) {
            const QString existing = PathIn(folder, file);
            if (!QFileInfo::exists(existing))
                QFile::rename(aside.filePath(file), folder + u'/' + file);
        }
        QDir(aside.path()).removeRecursively();
    }
}

} // namespace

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

    // One unpack into a folder at a time; a half-done earlier one is
    // finished or undone first.
    FileLock folderLock(unpackLockPath(targetFolder), FileLock::Exclusive);
    recoverUnpackLocked(targetFolder);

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
        SafeFile file(stage.filePath(header.name),
                      QStringLiteral("Nu pot scrie fisierul %1").arg(stage.filePath(header.name)));
        file.open();
        reader.readData(header, &file);
        file.commit();
        names.append(header.name);
    }
    reader.expectEnd();

    // The commit mark: from here on the next unpack, restore or start in this
    // folder finishes the replace rather than undoing it.
    WriteFileSafely(stage.filePath(kCommitMark), names.join(u'\n').toUtf8());
    stage.setAutoRemove(false);
    finishUnpack(targetFolder, stage.path());
    made.keep = true;
    return names;
}

void RecoverUnpack(const QString& folder) {
    if (!QFileInfo(folder).isDir())
        return;
    const QDir dir(folder);
    if (dir.entryList({QStringLiteral(".unpack-*"), QStringLiteral(".replaced-*")},
                      QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)
            .isEmpty())
        return;
    FileLock folderLock(unpackLockPath(folder), FileLock::Exclusive);
    recoverUnpackLocked(folder);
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
