#include "app/Wiring.h"

#include "app/ui/Frame.h"
#include "app/ui/MainWindow.h"

namespace corvalis {

void WireWindows(Frame& frame) {
    MainWindowHooks hooks;
    // Windows of the other parts are connected here as they become part of the
    // build; until then the main window says they are not available yet.
    frame.mainWindow().setHooks(std::move(hooks));
}

} // namespace corvalis
