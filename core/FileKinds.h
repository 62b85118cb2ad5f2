// The kinds of files the program's pickers offer: the name the pickers show
// in their Type column and in their filter, the pattern, and the key under
// which the folder last used for each use is kept in the local settings file
// ("Local.set", section "CONST").
#pragma once

#include <QString>

namespace corvalis {

struct FileKind {
    QString typeName; // "Registru de calcul"
    QString suffix;   // "xlsx", without the dot
    // The picker's filter: "Registru de calcul (*.xlsx)".
    QString filter() const { return typeName + QStringLiteral(" (*.") + suffix + u')'; }
};

inline const FileKind kWorkbookFile{QStringLiteral("Registru de calcul"), QStringLiteral("xlsx")};
inline const FileKind kPdfFile{QStringLiteral("Document PDF"), QStringLiteral("pdf")};
inline const FileKind kArchiveFile{QStringLiteral("Salvare Corvalis"), QStringLiteral("crv")};

} // namespace corvalis
