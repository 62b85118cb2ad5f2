// The backup and restore window ("Copie - inlocuieste baza de date"),
// objectName "TForm6": save a copy of the database, restore an earlier copy,
// reach the remote backup window. The window only reads its buttons and calls
// BackupActions, which does the work and asks the questions.
#pragma once

#include "backups/ui/BackupActions.h"

#include <QDialog>

class QPushButton;

namespace corvalis {

class BackupWindow : public QDialog {
    Q_OBJECT
public:
    BackupWindow(const RunContext& run, Prompter& prompter, ProgressSink& progress,
                 QWidget* parent = nullptr);

    // Shows the window modally; true when a restore replaced the database, and
    // the run must then end (the user was told to start the program again).
    bool ShowBackupWindow();
    // Prepares a showing (what ShowBackupWindow does before the modal run):
    // clears the restored flag and enables LoadBut only outside archive mode.
    void prepareShowing();
    bool restored() const { return restored_; }

    BackupActions& actions() { return actions_; }

signals:
    // A restore has replaced the database; the run must end.
    void databaseRestored();

private:
    // Handlers, named after their buttons.
    void saveClicked();
    void loadClicked();
    void servClicked();

    const RunContext& run_;
    Prompter& prompter_;
    BackupActions actions_;
    QPushButton* SaveBut = nullptr;
    QPushButton* LoadBut = nullptr;
    QPushButton* ServBut = nullptr;
    bool restored_ = false;
};

} // namespace corvalis
