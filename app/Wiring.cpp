#include "app/Wiring.h"

#include <QToolButton>

#include "app/ui/AdminWindow.h"
#include "app/ui/Desktop.h"
#include "app/ui/Frame.h"
#include "app/ui/MainWindow.h"
#include "app/ui/ProgressWindow.h"

#include "backups/ui/BackupWindow.h"
#include "core/Settings.h"
#include "register/ui/RegisterWindow.h"
#include "remote/client/RemoteHosts.h"
#include "remote/ui/RemoteBackupWindow.h"
#include "remote/ui/SuggestionWindow.h"
#include "unit/UnitProfile.h"

namespace corvalis {

void WireWindows(Frame& frame) {
    MainWindowHooks hooks;
    QWidget* owner = &frame.mainWindow();
    // The windows are children of the main window and live as long as it does.
    auto* registerWindow =
        new RegisterWindow(frame.prompter(), frame.run(), frame.progressWindow(), owner);
    // The register reads the unit's profile from the data folder, as saved.
    RegisterServices services;
    AdminWindow* admin = &frame.adminWindow();
    services.openAdministration = [admin] { admin->OpenAdministration(); };
    registerWindow->setServices(std::move(services));
    hooks.openRegister = [registerWindow](QWidget*) { registerWindow->ShowRegister(); };
    auto* backupWindow =
        new BackupWindow(frame.run(), frame.prompter(), frame.progressWindow(), owner);
    hooks.openBackup = [backupWindow](QWidget*) { return backupWindow->ShowBackupWindow(); };
    // The settings object the remote windows keep a reference to lives as long
    // as the main window.
    auto* settings = new Settings(frame.run());
    QObject::connect(owner, &QObject::destroyed, [settings] { delete settings; });
    // The hosts are read when used: while the windows are wired the start-up
    // has not yet decided where the machine settings live.
    const auto hosts = remote::RemoteHosts();
    auto hostsNow = [settings] { return remote::RemoteHosts::fromSettings(*settings); };
    auto unitPlace = [settings] {
        const unit::UnitProfile profile = unit::ReadProfile(*settings);
        return std::pair<QString, QString>(profile.LOCALIT, profile.county());
    };
    auto* suggestions =
        new SuggestionWindow(frame.run(), *settings, frame.prompter(), hosts, owner);
    suggestions->unitPlace = unitPlace;
    suggestions->hostsSource = hostsNow;
    suggestions->progress = &frame.progressWindow();
    hooks.openSuggestions = [suggestions](QWidget*) { suggestions->ShowSuggestionForm(); };
    auto* remoteWindow =
        new RemoteBackupWindow(frame.run(), *settings, frame.prompter(), hosts, owner);
    remoteWindow->unitPlace = unitPlace;
    remoteWindow->hostsSource = hostsNow;
    remoteWindow->packCurrentData = [backupWindow](const QString& target) {
        return backupWindow->actions().PackDataFolder(target);
    };
    remoteWindow->restoreArchive = [backupWindow](const QString& archive) {
        return backupWindow->actions().RestoreArchive(archive);
    };
    // A restore from the remote service ends the run like a local one.
    MainWindow* mainWindow = &frame.mainWindow();
    remoteWindow->endProgram = [remoteWindow, backupWindow, mainWindow] {
        remoteWindow->reject();
        backupWindow->reject();
        mainWindow->requestEnd();
    };
    backupWindow->actions().openRemoteWindow = [remoteWindow](const QString& archive) {
        remoteWindow->ShowRemoteWindow(archive);
    };
    // These open centred on the screen, not over the main strip at its top.
    for (QWidget* w :
         std::initializer_list<QWidget*>{registerWindow, backupWindow, suggestions, remoteWindow})
        KeepCentredOnScreen(w);
    frame.mainWindow().setHooks(std::move(hooks));
}

} // namespace corvalis
