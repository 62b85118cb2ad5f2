/*
 * Creates every window of the run once and carries the run from the start-up window's request to
 * the end of the application. The main window is built last because it holds references to the
 * prompter and to the progress, admin and history windows. The start-up window's startRequested
 * signal is what calls runSequence, which runs the start-up sequence at most once. On RunMain it
 * either runs the main window modally and then the cleanup, or shows the main window and returns
 * so a test can drive it; every other path ends by queueing a quit.
 */
#include "app/ui/Frame.h"

#include "app/ui/AdminWindow.h"
#include "app/ui/HistoryWindow.h"
#include "app/ui/MainWindow.h"
#include "app/ui/ProgressWindow.h"
#include "app/ui/QtPrompter.h"
#include "app/ui/StartupWindow.h"
#include "core/ErrorReport.h"

#include <QApplication>
#include <QTimer>

namespace corvalis {

Frame::Frame(Environment env, Services services, Prompter* prompter)
    : env_(std::move(env)), services_(std::move(services)) {
    // Without a given prompter the frame owns a QtPrompter, so prompter_ is never null afterwards.
    if (!prompter) {
        ownPrompter_ = std::make_unique<QtPrompter>();
        prompter = ownPrompter_.get();
    }
    prompter_ = prompter;
    // The run ends when the exit sequence is done (runSequence), not when the
    // main window closes: the exit backup's progress, its messages and the
    // history warnings come after that, and each must be seen.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    startup_ = std::make_unique<StartupWindow>();
    progress_ = std::make_unique<ProgressWindow>();
    history_ = std::make_unique<HistoryWindow>(*prompter_);
    admin_ = std::make_unique<AdminWindow>(run_, *prompter_, env_.documentsFolder);
    main_ =
        std::make_unique<MainWindow>(run_, services_, *prompter_, *progress_, *admin_, *history_);
    connect(startup_.get(), &StartupWindow::startRequested, this, [this] { runSequence(); });
}

Frame::~Frame() = default;

void Frame::start() {
    startup_->show();
}

StartupSequence::Outcome Frame::runSequence() {
    // A repeated start request runs nothing and reports End.
    if (started_)
        return StartupSequence::Outcome::End;
    started_ = true;
    StartupSequence sequence(run_, *prompter_, services_, startup_.get());
    const StartupSequence::Outcome outcome = sequence.run(env_);
    if (outcome == StartupSequence::Outcome::RunMain) {
        main_->setStatusText(sequence.statusText());
        startup_->unsetCursor();
        startup_->hide();
        if (runMainModal_) {
            try {
                main_->RunMainWindow();
            } catch (const std::exception& e) {
                showError(*prompter_, QStringLiteral("Corvalis"), QString::fromUtf8(e.what()));
            }
            // The cleanup runs after the modal main window returns, including when it ended with
            // an exception reported just above.
            sequence.cleanup();
        } else {
            main_->beforeShow();
            main_->show();
            return outcome;
        }
    }
    // Queued with a zero delay, so the quit is handled by the event loop after this call returns.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    return outcome;
}

void Frame::raiseToFront() {
    QWidget* w = main_->isVisible() ? static_cast<QWidget*>(main_.get()) : startup_.get();
    if (w->isMinimized())
        w->showNormal();
    w->raise();
    w->activateWindow();
}

} // namespace corvalis
