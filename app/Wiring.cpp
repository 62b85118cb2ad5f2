#include "app/Wiring.h"

#include "app/ui/AdminWindow.h"
#include "app/ui/Frame.h"
#include "app/ui/MainWindow.h"
#include "app/ui/ProgressWindow.h"

#if CORVALIS_HAVE_REGISTER_UI
#include "register/ui/TEvidenta.h"
#endif
#if CORVALIS_HAVE_BACKUPS_UI
#include "backups/ui/BackupWindow.h"
#endif

namespace corvalis {

void WireWindows(Frame& frame) {
    MainWindowHooks hooks;
    QWidget* owner = &frame.mainWindow();
    // The windows are children of the main window and live as long as it does.
#if CORVALIS_HAVE_REGISTER_UI
    auto* registerWindow =
        new TEvidenta(frame.prompter(), frame.run(), frame.progressWindow(), owner);
    RegisterServices services;
    TForm4* admin = &frame.adminWindow();
    services.unitData = [admin] {
        const AdminData d = admin->data();
        return UnitData{d.UNITATE, d.county(), d.PRIMAR, d.CONTABILSEF, d.DATACHELT};
    };
    services.openAdministration = [admin] { admin->OpenAdministration(); };
    registerWindow->setServices(std::move(services));
    hooks.openRegister = [registerWindow](QWidget*) { registerWindow->ShowRegister(); };
#endif
#if CORVALIS_HAVE_BACKUPS_UI
    auto* backupWindow = new TForm6(frame.run(), frame.prompter(), frame.progressWindow(), owner);
    hooks.openBackup = [backupWindow](QWidget*) { return backupWindow->ShowBackupWindow(); };
#endif
    Q_UNUSED(owner);
    frame.mainWindow().setHooks(std::move(hooks));
}

} // namespace corvalis
