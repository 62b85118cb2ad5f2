// What the backup and restore window does, without the window: saving a copy
// of the database to a chosen archive, restoring the database from an archive,
// and packing the data folder for others (the remote upload). It asks the user
// through the Prompter and reports through the ProgressSink, so it is tested
// without a display. The remote backup window is reached through a hook the
// program wires up; nothing here depends on remote code.
#pragma once

#include "backups/archive/FileOps.h"
#include "core/FileKinds.h"
#include "core/Progress.h"
#include "core/Prompter.h"
#include "core/RunContext.h"

#include <QString>
#include <functional>

class QWidget;

namespace corvalis {

namespace backup_texts {
// "Salvare Corvalis (*.crv)", the name the pickers also show in their Type column.
inline const QString kDialogFilter = kArchiveFile.filter();
inline const QString kSaveDialogTitle = QStringLiteral("Unde salvam datele ?");
inline const QString kOpenDialogTitle = QStringLiteral("Indicati o salvare CORVALIS!");
inline const QString kRestoreFailed = QStringLiteral("Restaurare esuata!");
} // namespace backup_texts

class BackupActions {
public:
    BackupActions(const RunContext& run, Prompter& prompter, ProgressSink& progress)
        : run_(run), prompter_(prompter), progress_(progress) {}

    // Opens the remote backup window with an archive to send (or none); set
    // by the program. Empty: there is no remote window.
    std::function<void(const QString& archiveToSend)> openRemoteWindow;

    // The outcome of a save, for the window to decide whether it stays open.
    enum class SaveOutcome {
        Refused,      // a folder where no copy may go, or the user kept the old one: stay open
        NothingSaved, // no data to save, or writing failed (the user was told): close
        Saved,        // written, the user was told: close
    };
    // Saves a copy of the database to `chosenPath` (".crv" added when the name
    // has no extension): refuses the data folder and the local data folder,
    // asks before replacing an existing archive, writes under a temporary name
    // and renames only when complete, then offers the remote copy. Every
    // failure is shown here.
    SaveOutcome saveCopy(const QString& chosenPath);
    // The same in three steps, so the window can hide itself before writing
    // and close before the closing messages:
    // the checked path (empty when refused: the user was told or kept the old one),
    QString checkSaveTarget(const QString& chosenPath);
    // the writing (every failure shown here),
    SaveOutcome writeCopy(const QString& path);
    // and the success message with the offer of a remote copy.
    void afterSave(const QString& path);

    // Replaces the database by the archive's tables; the replaced files are
    // kept in "DataBAK" of the work folder. True when the data folder now holds
    // the archive's tables (the run must end; the user is told so). On any
    // failure the user is told and the data folder is as it was.
    bool RestoreArchive(const QString& archivePath);

    // Packs the data folder into `archivePath` for the remote upload; when
    // there is nothing to pack the user is told ("Salvare") and false is
    // returned. Raises Error when writing fails.
    bool PackDataFolder(const QString& archivePath);

    // The seam through which tests make a restore fail half-way.
    void setFileOps(FileOps& ops) { ops_ = &ops; }

    // Where the save dialog opens: the automatic-backup folder ("Salvari_Date"
    // setting) when it is set and exists, else the documents folder; never
    // the data folder, where no copy may be saved.
    QString saveStartFolder() const;

    // The path the user chose, with ".crv" when it had no extension.
    static QString withArchiveExtension(const QString& path);

private:
    const RunContext& run_;
    Prompter& prompter_;
    ProgressSink& progress_;
    FileOps* ops_ = &FileOps::real();
};

} // namespace corvalis
