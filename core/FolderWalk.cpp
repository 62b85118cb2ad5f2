/*
 * Classifies entries with lstat or fstatat and removes them through folder descriptors opened with
 * O_NOFOLLOW, naming each child relative to its parent's handle. RemoveEntry and RemoveEntryAt
 * choose by kind: a missing entry is already done, anything that is not a folder is unlinked, and
 * a real folder is emptied by emptyFolder and then removed. emptyFolder opens each subfolder with
 * OpenFolderAt and recurses into it. ENOENT counts as success, since an entry that vanished
 * meanwhile leaves the wanted result.
 */
#include "core/FolderWalk.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvalis::fs {
namespace {

// Deeper trees than this are not ours (the program makes folders two levels
// deep): refusing them keeps the walk from running out of handles.
constexpr int kMaxDepth = 32;

EntryKind kindOfMode(mode_t mode) {
    if (S_ISLNK(mode))
        return EntryKind::Link;
    if (S_ISDIR(mode))
        return EntryKind::Folder;
    if (S_ISREG(mode))
        return EntryKind::File;
    return EntryKind::Special;
}

// Removes everything inside the folder handle `fd` (which it closes).
bool emptyFolder(int fd, int depth) {
    // fdopendir owns fd from here on; when it fails fd is still ours and is closed, so every path
    // closes it.
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    bool ok = true;
    // Names are gathered first: removing while reading may skip entries.
    QList<QByteArray> names;
    while (dirent* e = ::readdir(dir)) {
        const QByteArray name(e->d_name);
        if (name != "." && name != "..")
            names.append(name);
    }
    // The stream's own descriptor is the parent for every *at() call below, so names resolve
    // inside the folder that was listed, not by path.
    const int at = ::dirfd(dir);
    for (const QByteArray& name : names) {
        struct stat st {};
        if (::fstatat(at, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            // An entry gone since the listing is fine; any other stat failure marks the result
            // false while the rest is still removed.
            ok = ok && errno == ENOENT;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            // Past kMaxDepth the child is left unopened, so that folder counts as a failure
            // instead of being walked.
            const int child = depth < kMaxDepth ? OpenFolderAt(at, name) : -1;
            // The child is removed only after it was emptied; the short circuit skips AT_REMOVEDIR
            // when opening or emptying failed.
            if (child < 0 || !emptyFolder(child, depth + 1) ||
                ::unlinkat(at, name.constData(), AT_REMOVEDIR) != 0)
                ok = false;
        } else if (::unlinkat(at, name.constData(), 0) != 0 && errno != ENOENT) {
            ok = false;
        }
    }
    ::closedir(dir);
    return ok;
}

} // namespace

EntryKind KindOf(const QString& path) {
    struct stat st {};
    if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return EntryKind::Missing;
    return kindOfMode(st.st_mode);
}

EntryKind KindAt(int parent, const QByteArray& name) {
    struct stat st {};
    if (::fstatat(parent, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return EntryKind::Missing;
    return kindOfMode(st.st_mode);
}

int OpenNamedFolder(const QString& path) {
    if (path.isEmpty())
        return -1;
    return ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

int OpenFolder(const QString& path) {
    if (path.isEmpty())
        return -1;
    return ::open(QFile::encodeName(path).constData(),
                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

int OpenFolderAt(int parent, const QByteArray& name) {
    return ::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool RemoveEntryAt(int parent, const QByteArray& name) {
    switch (KindAt(parent, name)) {
    case EntryKind::Missing:
        return true;
    case EntryKind::Folder: {
        const int fd = OpenFolderAt(parent, name);
        if (fd < 0 || !emptyFolder(fd, 1))
            return false;
        return ::unlinkat(parent, name.constData(), AT_REMOVEDIR) == 0 || errno == ENOENT;
    }
    default:
        return ::unlinkat(parent, name.constData(), 0) == 0 || errno == ENOENT;
    }
}

bool RemoveEntry(const QString& path) {
    if (path.isEmpty())
        return false;
    const QByteArray native = QFile::encodeName(path);
    switch (KindOf(path)) {
    case EntryKind::Missing:
        return true;
    case EntryKind::Folder: {
        const int fd = OpenFolder(path);
        if (fd < 0 || !emptyFolder(fd, 1))
            return false;
        return ::rmdir(native.constData()) == 0 || errno == ENOENT;
    }
    default:
        return ::unlink(native.constData()) == 0 || errno == ENOENT;
    }
}

} // namespace corvalis::fs
