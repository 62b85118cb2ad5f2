// The backup archive (".crv"): a count and that many entries of name, size and
// one zlib stream each; the byte layout is in FORMAT.md beside this file.
//
// This module packs a data folder into an archive and unpacks an archive into
// a folder. It needs Qt Core and zlib only: no windows, no dialogs. Failures
// are raised as corvalis::Error carrying the Romanian text; callers show it.
//
// Safety contract shared by every operation here:
// - an archive is written under a temporary name beside its target and renamed
//   into place only when complete, so a failed pack leaves the target as it was;
// - an archive is never trusted: an entry name that could leave the target
//   folder, a size that disagrees with its stream, a truncated or oversized
//   stream or an absurd count is refused with an Error, memory stays bounded,
//   and a failed unpack removes what it wrote and leaves the target folder's
//   files as they were.
#pragma once

#include "core/Progress.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace corvalis {

// Packs every non-empty file lying directly in `dataFolder` into a new archive
// at `archivePath` (replacing a file there only when the new archive is
// complete). Left out: subfolders, empty files, our hidden lock files
// (".<name>.lock"), and the production index "X.mdx" of every table "X.dbf";
// the stored copy of every ".dbf" has its production-index flag (byte 28) set
// to 0, while the data folder itself is never changed. Files are streamed in
// chunks, never held whole in memory; a table is read under a shared lock when
// the table engine keeps one for it.
// Returns false, and writes nothing, when there is no file to pack. Raises
// Error on any other failure; the target is then untouched.
bool PackDataFolder(const QString& dataFolder, const QString& archivePath, ProgressSink& progress);

// Unpacks every entry of the archive into `targetFolder` (created with its
// parents when missing), replacing files of the same name (compared without
// regard to case). All or nothing: every entry is inflated and checked before
// any file of the target folder is replaced. Returns the names written, in
// archive order. Raises Error when the archive cannot be read or is damaged or
// hostile, or when the target cannot be written; the target folder's files are
// then as they were and nothing is left of the attempt.
// Once every entry is staged and checked, a commit mark is written; an unpack
// killed after it is finished by the next RecoverUnpack, one killed before it
// is undone, so the folder holds the whole old set or the whole new one.
QStringList UnpackArchive(const QString& archivePath, const QString& targetFolder,
                          ProgressSink& progress);

// Finishes or undoes an unpack into `folder` that was killed, and removes its
// staging (".unpack-XXXXXX") and set-aside (".replaced-XXXXXX") folders.
// Unpack, restore and the program's start call it for the data folder.
void RecoverUnpack(const QString& folder);

// The start-up unpack of an archive named on the command line into the fresh
// data folder of archive mode: UnpackArchive under the progress text
// "Deschid baza de date...". Raises what UnpackArchive raises; the caller
// decides how the run goes on (the table steps create missing tables empty).
QStringList OpenArchive(const QString& archivePath, const QString& targetFolder,
                        ProgressSink& progress);

// Deletes every file lying directly in `folder`. Subfolders, and files that
// cannot be deleted, stay. Never raises.
void EmptyFolder(const QString& folder);

// The files an archive of `folder` would hold, as full paths in archive order
// (sorted by name without regard to case): non-empty regular files lying
// directly in the folder, without our lock files and the production index files
// of its tables.
QStringList ListFolderFiles(const QString& folder);

// True for the name of one of our hidden lock files (".<name>.lock"), which
// never travel into or out of an archive.
bool IsLockFile(const QString& name);

// One entry of an archive, as read without writing anything.
struct ArchiveEntry {
    QString name;
    qint64 size = 0;
};
// Reads and checks the whole archive (every stream inflated to its declared
// size) without writing; raises Error like UnpackArchive.
QList<ArchiveEntry> ListArchive(const QString& archivePath);

} // namespace corvalis
