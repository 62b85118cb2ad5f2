// Entry of the desktop program: one instance per user and display, the frame's
// windows, and the message loop. The start-up window's timer does the rest.
#include "app/Wiring.h"
#include "app/startup/Services.h"
#include "app/startup/SingleInstance.h"
#include "app/startup/Startup.h"
#include "app/ui/Desktop.h"
#include "app/ui/Frame.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("corvalis"));
    // Romanian in Qt's own dialogs, "*" in password fields, titles as set,
    // hints 6 seconds on white.
    const corvalis::DesktopSetup desktop(app);
    // Ties the windows to the installed menu entry (its icon in the task bar).
    QApplication::setDesktopFileName(QStringLiteral("ro.corvalis.Corvalis"));

    // A second start brings the first to the front and ends, also when it was
    // given an archive.
    corvalis::SingleInstance single(corvalis::SingleInstance::serverNameFromSystem());
    if (single.askRunningToRaise())
        return 0;
    single.listen();

    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    corvalis::Frame frame(corvalis::Environment::fromSystem(arguments),
                          corvalis::defaultServices());
    corvalis::WireWindows(frame);
    QObject::connect(&single, &corvalis::SingleInstance::raiseRequested, &frame,
                     &corvalis::Frame::raiseToFront);
    frame.start();
    return app.exec();
}
