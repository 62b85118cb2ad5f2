// The unit: its identification (name, place, county, fiscal code, address,
// contacts), its signatories, the date its expenses are reported up to, and
// the administrator password. One profile, read from and saved to the data
// folder's settings file (section "CONST", the password in "INIT"), with the
// checks the administration window applies. Every window, the report and the
// command line read the unit through here.
#pragma once

#include "core/Counties.h"
#include "core/Settings.h"

#include <QDate>
#include <QString>

namespace corvalis::unit {

struct UnitProfile {
    QString UNITATE, LOCALIT, PRIMAR, CODFISCAL, ADRESA, TELEFON, EMAIL, CONTABILSEF;
    int JUDET = -1;                        // index into Counties(); -1: none (or a damaged value)
    QDate DATACHELT = QDate(2025, 12, 31); // expenses reported up to this date

    // The county's name; empty when none is chosen.
    QString county() const { return CountyAt(JUDET); }
};

// The profile of the data folder `settings` reads, read only. A county index
// outside the list (a damaged or hand-edited file) reads as no county, so no
// report ever prints a county that was not chosen.
UnitProfile ReadProfile(const Settings& settings);
// The same for a data folder given by path (the command line, the report).
UnitProfile ReadProfile(const QString& dataFolder);

// Writes the profile (section "CONST" of the data settings file).
void SaveProfile(const Settings& settings, const UnitProfile& profile);

// The Romanian fiscal code check (check digit with the weights 7,5,3,2,1,7,5,3,2).
bool IsValidFiscalCode(const QString& text);

// The administrator password.
// True when a password is stored.
bool HasAdminPassword(const Settings& settings);
// True when `password` is the stored one (an empty entry never is).
bool AdminPasswordMatches(const Settings& settings, const QString& password);
// Stores `password` scrambled; an empty one removes the password. Raises Error
// when the text holds a character without a Windows-1250 form, or the file
// cannot be written.
void SetAdminPassword(const Settings& settings, const QString& password);

// The scrambling under which the administrator password is stored ("INIT"/"WIN").
// It works on the Windows-1250 codes of the text, exactly as older installations
// did, so their settings files keep their passwords. Raises Error when the text
// holds a character without a Windows-1250 form.
QString CodeazaStr(const QString& text);

// True when `password` is the one stored in `stored` (the value as read back from
// the settings file, which drops surrounding blanks and one pair of quotes).
bool PasswordMatches(const QString& password, const QString& stored);

} // namespace corvalis::unit
