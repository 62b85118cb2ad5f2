// The application frame: the run-wide state and every window of the frame,
// created once at entry and living for the whole run. `start()` shows the
// start-up window; its timer runs the start-up sequence, the main window and
// the cleanup, and then ends the application.
#pragma once

#include "app/startup/Services.h"
#include "app/startup/Startup.h"
#include "core/RunContext.h"

#include <QObject>
#include <memory>

namespace corvalis {

class QtPrompter;
class StartupWindow;
class MainWindow;
class AdminWindow;
class ProgressWindow;
class HistoryWindow;
class Prompter;

class Frame : public QObject {
    Q_OBJECT
public:
    // `prompter`: the dialogs service; null means the real one (QtPrompter).
    Frame(Environment env, Services services, Prompter* prompter = nullptr);
    ~Frame() override;

    void start();
    // The start-up sequence, the main window and the cleanup; then the
    // application is asked to quit. Returns the sequence's outcome.
    StartupSequence::Outcome runSequence();

    // Another start asked this one to come to the front.
    void raiseToFront();

    RunContext& run() { return run_; }
    Services& services() { return services_; }
    Prompter& prompter() { return *prompter_; }
    StartupWindow& startupWindow() { return *startup_; }
    MainWindow& mainWindow() { return *main_; }
    AdminWindow& adminWindow() { return *admin_; }
    ProgressWindow& progressWindow() { return *progress_; }
    HistoryWindow& historyWindow() { return *history_; }

    // Whether the main window runs modally (false in tests, which drive it).
    void setRunMainModal(bool modal) { runMainModal_ = modal; }

private:
    Environment env_;
    Services services_;
    RunContext run_;
    std::unique_ptr<QtPrompter> ownPrompter_;
    Prompter* prompter_ = nullptr;
    std::unique_ptr<StartupWindow> startup_;
    std::unique_ptr<ProgressWindow> progress_;
    std::unique_ptr<HistoryWindow> history_;
    std::unique_ptr<AdminWindow> admin_;
    std::unique_ptr<MainWindow> main_;
    bool started_ = false;
    bool runMainModal_ = true;
};

} // namespace corvalis
