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
class TForm1;
class TForm3;
class TForm4;
class TContor;
class TLogView;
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
    TForm1& startupWindow() { return *startup_; }
    TForm3& mainWindow() { return *main_; }
    TForm4& adminWindow() { return *admin_; }
    TContor& progressWindow() { return *progress_; }
    TLogView& logView() { return *log_; }

    // Whether the main window runs modally (false in tests, which drive it).
    void setRunMainModal(bool modal) { runMainModal_ = modal; }

private:
    Environment env_;
    Services services_;
    RunContext run_;
    std::unique_ptr<QtPrompter> ownPrompter_;
    Prompter* prompter_;
    std::unique_ptr<TForm1> startup_;
    std::unique_ptr<TContor> progress_;
    std::unique_ptr<TLogView> log_;
    std::unique_ptr<TForm4> admin_;
    std::unique_ptr<TForm3> main_;
    bool started_ = false;
    bool runMainModal_ = true;
};

} // namespace corvalis
