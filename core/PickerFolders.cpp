/*
 * Chooses where a file picker opens and remembers where the user last picked a file, both through
 * the local settings file under the caller's key in section "CONST". PickerStartFolder tries the
 * remembered folder, then the documents folder, then the home folder, taking a candidate only when
 * it is an existing folder different from both data folders. RememberPickerFolder stores the
 * chosen file's folder so the next start finds it.
 */
#include "core/PickerFolders.h"

#include "core/Error.h"
#include "core/Settings.h"

#include <QDir>
#include <QFileInfo>

namespace corvalis {

namespace {

// Compares canonical paths when both exist, which resolves links and "..". Otherwise it compares
// the cleaned text without regard to case, so "/d/Data/" matches "/d/data". An empty side never
// matches, so an unset data folder excludes nothing.
bool sameFolder(const QString& a, const QString& b) {
    if (a.isEmpty() || b.isEmpty())
        return false;
    const QString ca = QFileInfo(a).canonicalFilePath(), cb = QFileInfo(b).canonicalFilePath();
    if (!ca.isEmpty() && !cb.isEmpty())
        return ca == cb;
    return QDir::cleanPath(a).compare(QDir::cleanPath(b), Qt::CaseInsensitive) == 0;
}

bool usable(const RunContext& run, const QString& folder) {
    return !folder.isEmpty() && QFileInfo(folder).isDir() && !sameFolder(folder, run.dataFolder) &&
           !sameFolder(folder, run.localDataFolder);
}

} // namespace

QString PickerStartFolder(const RunContext& run, const QString& useKey,
                          const QString& documentsFolder) {
    QString remembered;
    try {
        remembered = Settings(run).ReadLocalSetting(keys::CONST, useKey).trimmed();
    } catch (const Error&) {
        // an unreadable settings file: start as the first time
    }
    if (usable(run, remembered))
        return QDir::cleanPath(remembered);
    if (usable(run, documentsFolder))
        return QDir::cleanPath(documentsFolder);
    return QDir::homePath();
}

void RememberPickerFolder(const RunContext& run, const QString& useKey, const QString& chosenFile) {
    // Only the folder is kept, never the file name; an empty result stores nothing.
    const QString folder = QFileInfo(chosenFile).absolutePath();
    if (folder.isEmpty())
        return;
    try {
        Settings(run).WriteLocalSetting(keys::CONST, useKey, folder);
    } catch (const Error&) {
        // the choice stands; only its memory is missing
    }
}

} // namespace corvalis
