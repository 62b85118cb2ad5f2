#include "backups/archive/Archive.h"

#include "backups/archive/ArchiveStream.h"
#include "core/Error.h"
#include "core/FileLock.h"
#include "core/FolderWalk.h"
#include "core/SafeWrite.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utility>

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
        // The program's own files beside the data (lock files, journals,
        // marks, temporary files) never travel: an archive holding one is
        // refused by every reader.
        if (fi.size() <= 0 || archive::IsReservedName(name) || indexes.contains(name.toLower()))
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

const QByteArray kCommitMark = QByteArrayLiteral(".commit");
// The mark's first line: the number of names that follow. No entry name can
// hold "/", so this line is never taken for a name.
const QByteArray kMarkHead = QByteArrayLiteral("/names ");
// A line of the mark longer than this is not ours (names are at most
// kMaxNameBytes Windows-1250 bytes, three UTF-8 bytes each at worst).
constexpr qint64 kMaxMarkLine = 4 * archive::kMaxNameBytes + 16;

struct FdCloser {
    int fd;
    ~FdCloser() {
        if (fd >= 0)
            ::close(fd);
    }
};

[[noreturn]] void cannotWrite(const QString& what, int code) {
    throw Error(QStringLiteral("Nu pot scrie %1: %2.").arg(what, WriteFailureReason(code)));
}

// Unpacks into a folder lock the folder itself (flock on the directory), so
// no lock file is left in it.
QString unpackLockPath(const QString& folder) {
    return QFileInfo(folder).absoluteFilePath();
}

// The folder where the files an unpack replaces wait until it is complete:
// ".replaced-XXXXXX" for the staging folder ".unpack-XXXXXX".
QByteArray replacedFolderFor(const QByteArray& stage) {
    return QByteArrayLiteral(".replaced-") + stage.mid(int(qstrlen(".unpack-")));
}

// The names directly in the folder handle `fd`, by their lower-case form
// (names that differ only in case are one file where the data travels to).
QHash<QString, QByteArray> namesIn(int fd) {
    QHash<QString, QByteArray> names;
    const int dup = ::dup(fd);
    DIR* dir = dup >= 0 ? ::fdopendir(dup) : nullptr;
    if (!dir) {
        if (dup >= 0)
            ::close(dup);
        return names;
    }
    // The copy shares its position with `fd`: start from the top each time.
    ::rewinddir(dir);
    while (dirent* e = ::readdir(dir)) {
        const QByteArray name(e->d_name);
        if (name != "." && name != "..")
            names.insert(QFile::decodeName(name).toLower(), name);
    }
    ::closedir(dir);
    return names;
}

// Archives of up to this many entries have each staged file synced on its
// own before the commit mark; larger ones sync the file system once (one
// flush instead of one per file). A sync of our own files waits only for our
// bytes, a sync of the file system for every program's.
constexpr qsizetype kSyncEachFileUpTo = 16;
// How much of a staged file is written before the system is asked to start
// putting it on disk, so its sync finds little left to wait for.
constexpr qint64 kWriteBehind = 8 * 1024 * 1024;

// A file written straight into the staging folder (a private folder, so no
// temporary name is needed there) through the engine's write seam. It is not
// synced here: the unpack syncs what it staged once, before the commit mark.
class StagedFile : public QIODevice {
public:
    StagedFile(int folder, const QString& name, QString label) : label_(std::move(label)) {
        fd_ = ::openat(folder, QFile::encodeName(name).constData(),
                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd_ < 0)
            cannotWrite(label_, errno);
        QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }
    ~StagedFile() override {
        if (fd_ >= 0)
            ::close(fd_);
    }
    void finish() {
        if (error_ != 0)
            cannotWrite(label_, error_);
        const int fd = std::exchange(fd_, -1);
        if (::close(fd) != 0)
            cannotWrite(label_, errno);
    }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 length) override {
        if (error_ == 0 && !io::writeAll(fd_, data, length))
            error_ = errno;
        if (error_ != 0) {
            setErrorString(WriteFailureReason(error_));
            return -1;
        }
        written_ += length;
        if (written_ - started_ >= kWriteBehind) {
            // A start only, never waited for; the sync before the mark is
            // what counts, and reports any failure.
            (void)::sync_file_range(fd_, started_, written_ - started_, SYNC_FILE_RANGE_WRITE);
            started_ = written_;
        }
        return length;
    }

private:
    using QIODevice::open;
    QString label_;
    int fd_ = -1;
    int error_ = 0;
    qint64 written_ = 0;
    qint64 started_ = 0; // written out from here on is not yet asked for
};

// Every staged file on disk, named in the staging folder `stage`.
void syncStaged(int stage, const QString& stagePath, const QStringList& names) {
    if (names.size() > kSyncEachFileUpTo) {
        if (!io::syncFileSystem(stage))
            cannotWrite(stagePath, errno);
        return;
    }
    for (const QString& name : names) {
        const int fd =
            ::openat(stage, QFile::encodeName(name).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            cannotWrite(stagePath + u'/' + name, errno);
        FdCloser closer{fd};
        if (!io::sync(fd))
            cannotWrite(stagePath + u'/' + name, errno);
    }
    // Their names too, before the mark's.
    if (::fsync(stage) != 0)
        cannotWrite(stagePath, errno);
}

// Writes the commit mark inside the staging folder: every name, however many,
// after a first line that counts them. Written under a temporary name, synced
// and renamed, so a mark is whole or absent.
void writeMark(int stage, const QString& stagePath, const QStringList& names) {
    QByteArray bytes = kMarkHead + QByteArray::number(names.size()) + '\n';
    for (const QString& name : names)
        bytes += name.toUtf8() + '\n';
    const QString label = stagePath + u'/' + QString::fromLatin1(kCommitMark);
    const QByteArray temp = kCommitMark + QByteArrayLiteral(".new");
    const int fd = ::openat(stage, temp.constData(),
                            O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        cannotWrite(label, errno);
    FdCloser closer{fd};
    if (!io::writeAll(fd, bytes.constData(), bytes.size()) || !io::sync(fd))
        cannotWrite(label, errno);
    if (::renameat(stage, temp.constData(), stage, kCommitMark.constData()) != 0 ||
        ::fsync(stage) != 0)
        cannotWrite(label, errno);
}

// The names of a commit mark, or nullopt when the mark is missing or is not
// one we wrote (a count that disagrees, a name that could not be an entry's).
std::optional<QStringList> readMark(int stage) {
    const int fd = ::openat(stage, kCommitMark.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    QFile mark;
    if (!mark.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    QByteArray line = mark.readLine(kMaxMarkLine);
    if (!line.startsWith(kMarkHead) || !line.endsWith('\n'))
        return std::nullopt;
    bool ok = false;
    const qint64 count = line.mid(kMarkHead.size()).trimmed().toLongLong(&ok);
    if (!ok || count < 0)
        return std::nullopt;
    QStringList names;
    while (!(line = mark.readLine(kMaxMarkLine)).isEmpty()) {
        if (!line.endsWith('\n') || names.size() >= count)
            return std::nullopt;
        const QString name = QString::fromUtf8(line.chopped(1));
        if (!archive::RefusedNameReason(name).isEmpty())
            return std::nullopt;
        names.append(name);
    }
    if (names.size() != count)
        return std::nullopt;
    return names;
}

// The set-aside folder `name` in `target`, made when missing; whatever else
// lies under that name (a link, a file) goes first. -1 when it cannot be made.
int setAsideFolder(int target, const QByteArray& name) {
    const fs::EntryKind kind = fs::KindAt(target, name);
    if (kind != fs::EntryKind::Folder && kind != fs::EntryKind::Missing)
        fs::RemoveEntryAt(target, name);
    if (fs::KindAt(target, name) == fs::EntryKind::Missing)
        ::mkdirat(target, name.constData(), 0700);
    return fs::OpenFolderAt(target, name);
}

// Moves the staged files of a committed unpack into place, setting aside the
// files they replace, then drops what was set aside and the staging folder.
// Safe to run again after a kill at any point: each step looks at where the
// files are now. Every step works under the folder handles it opened and
// never follows a link. Returns how many of the mark's files are in place,
// and sets `listed` to how many the mark holds; a staging folder without a
// valid mark is removed as not complete (returns -1).
qsizetype finishUnpack(const QString& targetFolder, int target, const QByteArray& stageName,
                       qsizetype* listed = nullptr) {
    const int stage = fs::OpenFolderAt(target, stageName);
    if (stage < 0) {
        fs::RemoveEntryAt(target, stageName); // a link or a file under a staging name
        return -1;
    }
    FdCloser closeStage{stage};
    const std::optional<QStringList> names = readMark(stage);
    if (!names) {
        fs::RemoveEntryAt(target, stageName); // not complete, or not ours: whole old
        return -1;
    }
    if (listed)
        *listed = names->size();
    const QByteArray replacedName = replacedFolderFor(stageName);
    int replaced = -1;
    FdCloser closeReplaced{-1};
    QHash<QString, QByteArray> present = namesIn(target);
    qsizetype inPlace = 0;
    for (const QString& name : *names) {
        const QByteArray native = QFile::encodeName(name);
        const fs::EntryKind staged = fs::KindAt(stage, native);
        const QByteArray existing = present.value(name.toLower());
        if (staged == fs::EntryKind::Missing) {
            // Moved before a kill: in place when the folder has it.
            inPlace += !existing.isEmpty() && fs::KindAt(target, existing) == fs::EntryKind::File;
            continue;
        }
        if (staged != fs::EntryKind::File) {
            fs::RemoveEntryAt(stage, native); // we only ever stage regular files
            continue;
        }
        const fs::EntryKind old =
            existing.isEmpty() ? fs::EntryKind::Missing : fs::KindAt(target, existing);
        if (old == fs::EntryKind::File || old == fs::EntryKind::Link) {
            if (replaced < 0) {
                replaced = setAsideFolder(target, replacedName);
                closeReplaced.fd = replaced;
                if (replaced < 0)
                    cannotWrite(targetFolder, errno);
            }
            io::checkpoint();
            if (::renameat(target, existing.constData(), replaced, existing.constData()) != 0)
                throw Error(QStringLiteral("Nu pot muta fisierul %1.")
                                .arg(targetFolder + u'/' + QFile::decodeName(existing)));
        }
        io::checkpoint();
        if (::renameat(stage, native.constData(), target, native.constData()) != 0)
            throw Error(QStringLiteral("Nu pot muta fisierul %1.").arg(name));
        present.insert(name.toLower(), native);
        ++inPlace;
    }
    ::fsync(target);
    io::checkpoint();
    fs::RemoveEntryAt(target, replacedName);
    // The mark goes last: until then a rerun knows to finish, not undo.
    ::unlinkat(stage, kCommitMark.constData(), 0);
    fs::RemoveEntryAt(target, stageName);
    return inPlace;
}

// Finishes or undoes what a killed unpack left in the folder handle
// `target`; the caller holds the folder's unpack lock.
void recoverUnpackLocked(const QString& folder, int target) {
    const QHash<QString, QByteArray> names = namesIn(target);
    for (const QByteArray& name : names)
        if (name.startsWith(".unpack-"))
            finishUnpack(folder, target, name); // committed: whole new; else whole old
    // Set-aside files without their staging folder (left by an older
    // version): each regular file goes back where its name is free.
    const QHash<QString, QByteArray> left = namesIn(target);
    for (const QByteArray& name : left) {
        if (!name.startsWith(".replaced-"))
            continue;
        const int aside = fs::OpenFolderAt(target, name);
        if (aside >= 0) {
            FdCloser closeAside{aside};
            const QHash<QString, QByteArray> present = namesIn(target);
            const QHash<QString, QByteArray> files = namesIn(aside);
            for (auto it = files.begin(); it != files.end(); ++it)
                if (!present.contains(it.key()) &&
                    fs::KindAt(aside, it.value()) == fs::EntryKind::File)
                    ::renameat(aside, it.value().constData(), target, it.value().constData());
        }
        fs::RemoveEntryAt(target, name); // a link planted under that name goes as a link
    }
}

// The free room on the file system of the folder handle `fd`, in bytes; -1
// when it cannot be told.
qint64 freeSpaceOf(int fd) {
    struct statvfs st {};
    if (::fstatvfs(fd, &st) != 0)
        return -1;
    return qint64(st.f_bavail) * qint64(st.f_frsize);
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
    const int target = fs::OpenNamedFolder(targetFolder);
    if (target < 0)
        throw Error(QStringLiteral("Nu pot deschide dosarul %1.").arg(targetFolder));
    FdCloser closeTarget{target};
    recoverUnpackLocked(targetFolder, target);

    // Every entry is inflated into a hidden staging folder inside the target
    // (same file system, so the final moves are renames). Only when the whole
    // archive has been read and checked are the files moved into place.
    QByteArray stageTemplate = QFile::encodeName(targetFolder + QStringLiteral("/.unpack-XXXXXX"));
    if (!::mkdtemp(stageTemplate.data()))
        throw Error(QStringLiteral("Nu pot scrie in dosarul %1.").arg(targetFolder));
    const QString stagePath = QFile::decodeName(stageTemplate);
    struct RemoveStage {
        int target;
        QByteArray name;
        bool keep = false;
        ~RemoveStage() {
            if (!keep)
                fs::RemoveEntryAt(target, name);
        }
    } removeStage{target, QFile::encodeName(QFileInfo(stagePath).fileName())};
    const int stage = fs::OpenFolderAt(target, removeStage.name);
    if (stage < 0)
        throw Error(QStringLiteral("Nu pot scrie in dosarul %1.").arg(targetFolder));
    FdCloser closeStage{stage};

    // The sizes the archive declares must fit on the target's disk, with room
    // to spare, before an entry is written: a small archive may ask for
    // gigabytes. Sizes are counted in whole blocks, as the disk takes them.
    const qint64 room = freeSpaceOf(stage);
    qint64 declared = archive::kFreeSpaceMargin;

    archive::ArchiveReader reader(in, archivePath);
    const qint32 count = reader.readCount();
    progress.setMaximum(count);
    QStringList names;
    for (qint32 i = 1; i <= count; ++i) {
        progress.setValue(i);
        const auto header = reader.readHeader();
        declared += (header.size + 4095) / 4096 * 4096;
        if (room >= 0 && declared > room)
            throw Error(QStringLiteral("Nu este loc pe disc pentru salvarea %1 in dosarul %2: "
                                       "fisierele ei cer cel putin %3 MB, iar pe disc sunt "
                                       "liberi %4 MB.")
                            .arg(archivePath, targetFolder)
                            .arg((declared - archive::kFreeSpaceMargin) >> 20)
                            .arg(room >> 20));
        StagedFile file(stage, header.name,
                        QStringLiteral("fisierul %1").arg(stagePath + u'/' + header.name));
        reader.readData(header, &file);
        file.finish();
        names.append(header.name);
    }
    reader.expectEnd();

    // Every staged byte reaches the disk in one pass for the whole unpack,
    // then the commit mark: from here on the next unpack, restore or start in
    // this folder finishes the replace rather than undoing it.
    syncStaged(stage, stagePath, names);
    writeMark(stage, stagePath, names);
    removeStage.keep = true;
    qsizetype listed = 0;
    const qsizetype inPlace = finishUnpack(targetFolder, target, removeStage.name, &listed);
    made.keep = true;
    // Success is said only for what is really there.
    if (listed != names.size() || inPlace != names.size())
        throw Error(QStringLiteral("Despachetarea salvarii %1 in dosarul %2 nu s-a terminat: "
                                   "au ajuns la locul lor %3 fisiere din %4.")
                        .arg(archivePath, targetFolder)
                        .arg(std::max<qsizetype>(inPlace, 0))
                        .arg(names.size()));
    return names;
}

void RecoverUnpack(const QString& folder) {
    const int target = fs::OpenNamedFolder(folder);
    if (target < 0)
        return;
    FdCloser closeTarget{target};
    bool leftovers = false;
    for (const QByteArray& name : namesIn(target))
        leftovers = leftovers || name.startsWith(".unpack-") || name.startsWith(".replaced-");
    if (!leftovers)
        return;
    FileLock folderLock(unpackLockPath(folder), FileLock::Exclusive);
    recoverUnpackLocked(folder, target);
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
