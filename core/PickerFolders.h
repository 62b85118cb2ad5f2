// Where the file pickers start: in the folder last used for the same use
// (export, PDF, import), kept in the local settings file ("Local.set",
// section "CONST"), and in the user's documents folder the first time. Never
// in the data folder: the tables and the program's template live there, and a
// report saved beside them would go into every backup.
#pragma once

#include "core/RunContext.h"

#include <QString>

namespace corvalis {

namespace keys {
// local file, section "CONST": the folder last used by each picker
inline const QString CALEEXPORT = QStringLiteral("CALEEXPORT");
inline const QString CALEPDF = QStringLiteral("CALEPDF");
inline const QString CALEIMPORT = QStringLiteral("CALEIMPORT");
} // namespace keys

// The folder the picker for `useKey` starts in: the remembered one while it
// exists and is not the data folder, else `documentsFolder`, else the home
// folder. Never fails: an unreadable settings file counts as empty.
QString PickerStartFolder(const RunContext& run, const QString& useKey,
                          const QString& documentsFolder);

// Remembers the folder of `chosenFile` for `useKey`. A settings file that
// cannot be written is no reason to refuse the file: the failure is ignored
// and the next picker starts where it would have.
void RememberPickerFolder(const RunContext& run, const QString& useKey, const QString& chosenFile);

} // namespace corvalis
