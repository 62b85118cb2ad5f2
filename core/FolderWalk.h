// Removing and looking at what lies in a folder without being led elsewhere.
//
// Data folders are shared by every workstation and archives arrive by mail, so
// any name in a folder may be a symbolic link planted to point at another
// folder. Every walk that removes or moves works on the entry itself: it looks
// with lstat, opens folders with O_NOFOLLOW and works under the folder handle
// it opened (the *at() calls), so a link is removed as a link and what it
// points at is never touched. Qt Core only; raises nothing.
#pragma once

#include <QString>

namespace corvalis::fs {

enum class EntryKind {
    Missing,
    File,   // a regular file
    Folder, // a real folder, not a link to one
    Link,   // a symbolic link, whatever it points at (or nothing)
    Special // a device node, a FIFO or a socket
};

// What the entry named `path` is in itself (lstat: a link is a Link).
EntryKind KindOf(const QString& path);

// Removes the entry `path`: a file, a link or a special entry is unlinked (a
// link as a link); a folder is emptied, depth first, through handles opened
// without following links, then removed. True when nothing is left at `path`.
bool RemoveEntry(const QString& path);

// Opens the folder a caller named (a data or target folder: through a link
// when that is what the caller named) for the *at() calls; -1 when it is not
// a folder. The caller closes it.
int OpenNamedFolder(const QString& path);
// Opens the real folder `path` (never through a link) for the *at() calls;
// -1 when it is missing, a link or not a folder. The caller closes it.
int OpenFolder(const QString& path);
// Opens the real folder `name` inside the folder handle `parent`; -1 as above.
int OpenFolderAt(int parent, const QByteArray& name);
// What `name` is inside the folder handle `parent` (fstatat without following).
EntryKind KindAt(int parent, const QByteArray& name);
// Removes the entry `name` inside the folder handle `parent` as RemoveEntry does.
bool RemoveEntryAt(int parent, const QByteArray& name);

} // namespace corvalis::fs
