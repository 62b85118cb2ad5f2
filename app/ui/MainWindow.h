// The main window (object name "Form3"): the strip of large buttons across the
// top of the screen, the utilities menu, the closing questions and the program
// exit.
#pragma once

#include "app/startup/Services.h"
#include "core/RunContext.h"

#include <QDialog>
#include <functional>

class QLabel;
class QMenu;
class QToolButton;

namespace corvalis {

class Prompter;
class ProgressWindow;
class AdminWindow;
class HistoryWindow;

// The windows of other parts that the main window opens (the program wires
// them all; one a test leaves out opens nothing).
struct MainWindowHooks {
    std::function<void(QWidget* owner)> openRegister = [](QWidget*) {};
    // True when a restore replaced the database (the program then ends).
    std::function<bool(QWidget* owner)> openBackup = [](QWidget*) { return false; };
    std::function<void(QWidget* owner)> openSuggestions = [](QWidget*) {};
};

class MainWindow : public QDialog {
    Q_OBJECT
public:
    MainWindow(RunContext& run, Services& services, Prompter& prompter, ProgressWindow& progress,
               AdminWindow& admin, HistoryWindow& history, QWidget* parent = nullptr);

    void setHooks(MainWindowHooks hooks) { hooks_ = std::move(hooks); }
    void setStatusText(const QString& text);

    // Writes "Pornire program", shows the window modally, writes "Inchidere
    // Program." and makes the exit backup when it was asked for.
    void RunMainWindow();
    // Its parts around the modal showing, for tests.
    void beforeShow();
    void afterClose();

    void GrantAccess();

    // Handlers, public so that tests press them without a modal loop.
    void mBut1Click();
    void mButAdmClick();
    void backupClick();
    void manualClick();
    void suggestionsClick();
    void historyClick();

    // The end of the run was requested (server path changed): close without
    // the questions and without an exit backup.
    void requestEnd();

    bool exitBackupRequested() const { return exitBackup_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    bool allowClose();

    QToolButton* MBut1 = nullptr;
    QToolButton* MBut3 = nullptr;
    QToolButton* MButAdm = nullptr;
    QToolButton* ModelF = nullptr;
    QLabel* DataAzi = nullptr;
    QMenu* UtilitareMenu = nullptr;
    RunContext& run_;
    Services& services_;
    Prompter& prompter_;
    ProgressWindow& progress_;
    AdminWindow& admin_;
    HistoryWindow& history_;
    MainWindowHooks hooks_;
    QLabel* statusMode_ = nullptr;
    bool exitBackup_ = false;
    bool ending_ = false;
};

} // namespace corvalis
