// The unit's identification data, the administrator password and the checks of
// the administration window, without any window: the window, the start-up and
// the report export all read the unit data through these functions.
#pragma once

#include "core/Counties.h"
#include "core/Settings.h"

#include <QDate>
#include <QString>
#include <QStringList>

namespace corvalis {

class Prompter;

// What the administration window shows and the other windows read.
struct AdminData {
    QString UNITATE, LOCALIT, PRIMAR, CODFISCAL, ADRESA, TELEFON, EMAIL, CONTABILSEF;
    int JUDET = 0;                             // index into Counties()
    QDate DATACHELT = QDate(2025, 12, 31);     // expenses reported up to this date
    QString caleServer = QStringLiteral("-");  // server path, "-" when none
    QString caleSalvari = QStringLiteral("-"); // automatic-backup folder, "-" when off

    QString county() const { return CountyAt(JUDET); }
};

// The unit data of the current data folder and the two paths of the machine,
// read only: nothing is written. For the windows that need the unit's name,
// county or signatories.
AdminData ReadAdminData(const Settings& settings);

// As the administration window loads itself: like ReadAdminData, and when the
// automatic-backup folder is not set yet, "Salvari_Date" in `documentsFolder`
// is created and stored; "-" (nothing stored) when it cannot be created.
AdminData LoadAdminData(const Settings& settings, const QString& documentsFolder);

// Writes the unit data (section "CONST" of the data settings file). The paths are
// written by their own actions, not here.
void SaveAdminData(const Settings& settings, const AdminData& data);

// The Romanian fiscal code check (check digit with the weights 7,5,3,2,1,7,5,3,2).
bool IsValidFiscalCode(const QString& text);

// The scrambling under which the administrator password is stored ("INIT"/"WIN").
// It works on the Windows-1250 codes of the text, exactly as older installations
// did, so their settings files keep their passwords. Raises Error when the text
// holds a character without a Windows-1250 form.
QString CodeazaStr(const QString& text);

// True when `password` is the one stored in `stored` (the value as read back from
// the settings file, which drops surrounding blanks and one pair of quotes).
bool PasswordMatches(const QString& password, const QString& stored);

// True when `folder` holds every table of a database (the server path check).
bool IsDatabaseFolder(const QString& folder);

// True when a file can be created in `folder` (the automatic-backup path
// check). The probe is a fresh temporary file, removed at once, so no file of
// the user's is touched.
bool CanWriteIn(const QString& folder);

// The access check of the "Administrare" button without access. Returns true when
// access is to be granted. Asks through `prompter`; a confirmed empty entry while
// a password is stored is a wrong password, never access.
bool CheckAdminAccess(const Settings& settings, Prompter& prompter, class QWidget* parent);

} // namespace corvalis
