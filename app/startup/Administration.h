// The administration window's data without the window: the unit's profile
// (unit/) with the machine's two paths (server, automatic backups), the path
// checks and the access check of the "Administrare" button.
#pragma once

#include "core/Settings.h"
#include "unit/UnitProfile.h"

#include <QString>

namespace corvalis {

class Prompter;

// What the administration window shows: the unit's profile and the two paths
// of the machine.
struct AdminData : unit::UnitProfile {
    QString caleServer = QStringLiteral("-");  // server path, "-" when none
    QString caleSalvari = QStringLiteral("-"); // automatic-backup folder, "-" when off
};

// The unit's profile of the current data folder and the two paths of the
// machine, read only: nothing is written.
AdminData ReadAdminData(const Settings& settings);

// As the administration window loads itself: like ReadAdminData, and when the
// automatic-backup folder is not set yet, "Salvari_Date" in `documentsFolder`
// is created and stored; "-" (nothing stored) when it cannot be created.
AdminData LoadAdminData(const Settings& settings, const QString& documentsFolder);

// True when `folder` holds every table of a database (the server path check).
bool IsDatabaseFolder(const QString& folder);

// True when a file can be created in `folder` (the automatic-backup path
// check). The probe is a fresh temporary file, removed at once, so no file of
// the user's is touched.
bool CanWriteIn(const QString& folder);

// The access check of the "Administrare" button without access. Returns true when
// access is to be granted. Asks through `prompter`; a confirmed empty entry while
// a password is stored is a wrong password, never access.
bool CheckAdminAccess(const Settings& settings, Prompter& prompter, QObject* parent);

} // namespace corvalis
