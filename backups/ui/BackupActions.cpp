/*
 * Runs the save and restore actions of the backup window. A save goes through checkSaveTarget,
 * writeCopy and then afterSave, and saveCopy chains the three, stopping at a refusal and offering
 * the remote copy only after a Saved outcome. A restore unpacks the archive into a fresh "ZOR"
 * work subfolder and then swaps it into the data folder. Any Error or std::exception becomes one
 * message to the user, and a local guard deletes the unpack folder on every exit. Folder checks go
 * through sameFolder, so different spellings of one folder match.
 */
#include "backups/ui/BackupActions.h"

#include "backups/archive/Archive.h"
#include "backups/archive/Restore.h"
#include "core/Error.h"
#include "core/ErrorReport.h"
#include "core/Helpers.h"
#include "core/Settings.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace corvalis {
namespace {

// canonicalFilePath is empty for a path that does not exist, so the absolute path is used instead.
// cleanPath then drops "." and ".." parts and any trailing separator, so "C:/Data/../Data/"
// becomes "C:/Data".
QString comparable(const QString& folder) {
    const QFileInfo fi(folder);
    const QString canonical = fi.canonicalFilePath();
    return QDir::cleanPath(canonical.isEmpty() ? fi.absoluteFilePath() : canonical);
}

// An empty side never matches, so an unset folder is never taken for another. The comparison
// ignores case.
bool sameFolder(const QString& a, const QString& b) {
    return !a.isEmpty() && !b.isEmpty() &&
           comparable(a).compare(comparable(b), Qt::CaseInsensitive) == 0;
}

} // namespace

QString BackupActions::saveStartFolder() const {
    // A "-" value counts as unset. A saves folder equal to the data or local data folder is also
    // rejected, because checkSaveTarget would refuse to save there.
    const QString saves = Settings(run_).ReadMachineSetting(keys::CALESALVARI).trimmed();
    const bool usable = !saves.isEmpty() && saves != QStringLiteral("-") &&
                        QFileInfo(saves).isDir() && !sameFolder(saves, run_.dataFolder) &&
                        !sameFolder(saves, run_.localDataFolder);
    if (usable)
        return saves;
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString BackupActions::withArchiveExtension(const QString& path) {
    // Only a name with no suffix is changed: "copie" becomes "copie.crv", while "copie.zip" stays
    // as it is.
    if (path.isEmpty() || !QFileInfo(path).suffix().isEmpty())
        return path;
    return path + QStringLiteral(".crv");
}

BackupActions::SaveOutcome BackupActions::saveCopy(const QString& chosenPath) {
    const QString path = checkSaveTarget(chosenPath);
    if (path.isEmpty())
        return SaveOutcome::Refused;
    const SaveOutcome outcome = writeCopy(path);
    if (outcome == SaveOutcome::Saved)
        afterSave(path);
    return outcome;
}

QString BackupActions::checkSaveTarget(const QString& chosen) {
    const QString chosenPath = withArchiveExtension(chosen);
    // absolutePath resolves a relative choice against the current folder before it is compared.
    const QString folder = QFileInfo(chosenPath).absolutePath();
    if (sameFolder(folder, run_.dataFolder) || sameFolder(folder, run_.localDataFolder)) {
        prompter_.Mesaj(QStringLiteral("Salvare date"), QStringLiteral("\nNu puteti salva aici!"),
                        BtnOK, KindError);
        return {};
    }
    // The question is asked only when the file exists. Any answer other than Da gives an empty
    // path, which saveCopy turns into Refused.
    if (QFileInfo::exists(chosenPath) &&
        prompter_.Mesaj(QStringLiteral("Atentionare"),
                        QStringLiteral("\nVreti sa inlocuiti salvarea ") + chosenPath + u'?',
                        BtnDa | BtnNu, KindWarning) != ResultDa)
        return {};
    return chosenPath;
}

BackupActions::SaveOutcome BackupActions::writeCopy(const QString& path) {
    // This stays false unless PackDataFolder returns true inside the lambda, so a run that does
    // not complete the lambda yields NothingSaved.
    bool written = false;
    runAction(prompter_, QStringLiteral("Salvare date"), [&] {
        progress_.describe(QStringLiteral("Pregatesc datele..."));
        written = PackDataFolder(path);
    });
    return written ? SaveOutcome::Saved : SaveOutcome::NothingSaved;
}

void BackupActions::afterSave(const QString& path) {
    prompter_.Mesaj(QStringLiteral("Informatie"), QStringLiteral("\nSalvare incheiata cu succes !"),
                    BtnOK, KindInformation);
    // The remote question is asked even when no hook is set. The hook is called only on a Da
    // answer and only when it is set.
    if (prompter_.Mesaj(QStringLiteral("Copie la Distanta"),
                        QStringLiteral("\nDoriti sa transmiteti salvarea si pe Server?"),
                        BtnDa | BtnNu | BtnDefaultDa, KindConfirmation) == ResultDa &&
        openRemoteWindow)
        openRemoteWindow(path);
}

bool BackupActions::PackDataFolder(const QString& archivePath) {
    // The qualified call reaches the free function, not this member.
    if (corvalis::PackDataFolder(run_.dataFolder, archivePath, progress_))
        return true;
    prompter_.Mesaj(QStringLiteral("Salvare"), QStringLiteral("\nNu pot scrie pe harddisk!!"),
                    BtnOK, KindError);
    return false;
}

bool BackupActions::RestoreArchive(const QString& archivePath) {
    const QString unpack = MakeWorkSubfolder(run_.workFolder, QStringLiteral("ZOR"));
    // An empty result means the work subfolder could not be made, so nothing has been unpacked and
    // the data folder is untouched.
    if (unpack.isEmpty()) {
        prompter_.Mesaj(QStringLiteral("Incarcare date"),
                        QStringLiteral("\nNu pot scrie pe harddisk!"), BtnOK, KindError);
        return false;
    }
    // The destructor runs on every return below and while an exception unwinds, so the unpacked
    // files never outlive the call.
    struct RemoveUnpack {
        QString folder;
        ~RemoveUnpack() { DeleteFolderTree(folder); }
    } removeUnpack{unpack};

    QString failure;
    try {
        progress_.describe(QStringLiteral("Desfac baza de date..."));
        UnpackArchive(archivePath, unpack, progress_);
        // An archive without a single non-empty file is refused there, before
        // the data folder is touched.
        ReplaceDataFolderFiles(unpack, run_.dataFolder,
                               PathIn(run_.workFolder, QStringLiteral("DataBAK")), *ops_);
    } catch (const Error& e) {
        failure = e.message();
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!failure.isEmpty()) {
        // Diacritics are stripped from the failure text before it is shown under the fixed
        // heading.
        prompter_.Mesaj(QStringLiteral("Restaurare date"),
                        backup_texts::kRestoreFailed + u'\n' + StripDiacritics(failure), BtnOK,
                        KindError);
        return false;
    }
    prompter_.Mesaj(QStringLiteral("Informatie"),
                    QStringLiteral("Restaurare incheiata cu succes !\nVa rog sa porniti programul "
                                   "din nou !"),
                    BtnOK, KindInformation);
    return true;
}

} // namespace corvalis
