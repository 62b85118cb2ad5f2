// The exit backup: what closing the main window asks, where the backup goes,
// and writing it. Plain functions, no windows: the main window asks the
// question through its Prompter and calls WriteExitBackup when the user said Da.
#pragma once

#include "core/Progress.h"
#include "core/RunContext.h"

#include <QDate>
#include <QString>

namespace corvalis {

// The question closing the main window asks (once administrator access was
// granted and no restore just ran; otherwise it closes without a question).
struct ClosingQuestion {
    QString title;
    QString text;
    // Archive mode and local mode with an existing automatic-backup folder:
    // Da requests the exit backup and closes, Nu closes, any other answer
    // keeps the window open. Otherwise only Da closes, and no backup is made.
    bool offersBackup = false;
};
// `autoBackupFolder` is the automatic-backup folder as the administration
// window shows it ("-" when switched off).
ClosingQuestion ClosingQuestionFor(const RunContext& run, const QString& autoBackupFolder);

// The archive the exit backup writes: in archive mode the opened archive;
// otherwise the first "yyyyMMdd_n.crv" (n = 0, 1, …) that does not exist in
// `autoBackupFolder`, which is created with its parents when missing. Raises
// Error when the folder cannot be made.
QString ExitBackupTarget(const RunContext& run, const QString& autoBackupFolder,
                         const QDate& today);

// Writes the exit backup of `run.dataFolder` to ExitBackupTarget(...): packed
// under a temporary name beside the target and renamed over it in one step.
// In archive mode, after a successful save, the unpack folder (the work
// folder) is deleted. Returns the archive written.
// Raises Error carrying the whole text for the "Salvare date" message when the
// backup could not be written; the target is then unchanged, and in archive
// mode the unpack folder is kept (it holds the user's changes) and the text
// says where it is.
QString WriteExitBackup(const RunContext& run, const QString& autoBackupFolder, const QDate& today,
                        ProgressSink& progress);

// Title of the message that shows WriteExitBackup's error.
inline const QString kExitBackupTitle = QStringLiteral("Salvare date");

} // namespace corvalis
