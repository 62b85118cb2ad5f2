// The replacing step of a restore: the files of the data folder are swapped
// for the files unpacked from an archive, and the replaced files are kept in
// the backup folder ("DataBAK"). All or nothing: the user ends with either the
// old or the new database, never a mix.
#pragma once

#include "backups/archive/FileOps.h"

#include <QString>

namespace corvalis {

// Replaces the database in `dataFolder` by the non-empty files of
// `sourceFolder` (our lock files never travel either way):
//  1. every new file is copied into the data folder under a hidden temporary
//     name;
//  2. the files that were in `backupFolder` (created with its parents when
//     missing) are moved aside;
//  3. every non-empty file of the data folder is moved into `backupFolder`;
//  4. the temporary copies are renamed to their own names.
// On success the files moved aside in step 2 are deleted, so the backup folder
// holds exactly the database that was replaced. On any failure every move is
// undone and the temporary copies are removed; the Error raised then says so,
// or names the files that could not be put back. Subfolders and empty files
// of the data folder stay where they are (an empty file named like a new file
// is replaced and put back on failure).
void ReplaceDataFolderFiles(const QString& sourceFolder, const QString& dataFolder,
                            const QString& backupFolder, FileOps& ops = FileOps::real());

} // namespace corvalis
