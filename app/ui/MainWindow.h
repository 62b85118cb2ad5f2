// The main window (TForm3): the strip of large buttons across the top of the
// screen, the utilities menu, the closing questions and the program exit.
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
class TContor;
class TForm4;
class TLogView;

// The windows of other parts that the main window opens. An empty entry shows
// that the window is not part of this build yet.
struct MainWindowHooks {
    std::function<void(QWidget* owner)> openRegister;
    // True when a restore replaced the database (the program then ends).
    std::function<bool(QWidget* owner)> openBackup;
    std::function<void(QWidget* owner)> openSuggestions;
};

class TForm3 : public QDialog {
    Q_OBJECT
public:
    TForm3(RunContext& run, Services& services, Prompter& prompter, TContor& progress,
           TForm4& admin, TLogView& logView, QWidget* parent = nullptr);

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
    void MBut1Click();
    void MButAdmClick();
    void BackupClick();
    void ManualClick();
    void SuggestionsClick();
    void HistoryClick();

    // The end of the run was requested (server path changed): close without
    // the questions and without an exit backup.
    void requestEnd();

    bool exitBackupRequested() const { return exitBackup_; }

    QToolButton *MBut1, *MBut3, *MButAdm, *ModelF;
    QLabel* DataAzi;
    QMenu* UtilitareMenu;

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    void wheelEvent(QWheelEvent* event) override;

private:
    bool allowClose();
    void notAvailable(const QString& title);

    RunContext& run_;
    Services& services_;
    Prompter& prompter_;
    TContor& progress_;
    TForm4& admin_;
    TLogView& logView_;
    MainWindowHooks hooks_;
    QLabel* statusMode_;
    bool exitBackup_ = false;
    bool ending_ = false;
};

} // namespace corvalis
