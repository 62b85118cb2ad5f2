/*
 * Builds the administration window's data from the settings and checks folders and access.
 * ReadAdminData copies the unit profile into the AdminData base and turns empty machine paths into
 * "-". LoadAdminData adds the one write: it creates and stores a default backup folder when none
 * is set. IsDatabaseFolder and CanWriteIn test a folder against the table list and by creating a
 * probe file. CheckAdminAccess asks for the password through the prompter.
 */
#include "app/startup/Administration.h"

#include "app/startup/Startup.h"
#include "core/Error.h"
#include "core/Helpers.h"
#include "core/Prompter.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

namespace corvalis {

AdminData ReadAdminData(const Settings& settings) {
    AdminData d;
    // Assigning through the base reference replaces only the profile part, so the two path fields
    // keep their "-" defaults until they are set below.
    static_cast<unit::UnitProfile&>(d) = unit::ReadProfile(settings);
    QString saves = settings.ReadMachineSetting(keys::CALESALVARI);
    d.caleSalvari = saves.isEmpty() ? QStringLiteral("-") : saves;
    QString server = settings.ReadMachineSetting(keys::SERVER);
    d.caleServer = server.isEmpty() ? QStringLiteral("-") : server;
    return d;
}

AdminData LoadAdminData(const Settings& settings, const QString& documentsFolder) {
    AdminData d = ReadAdminData(settings);
    // Tests the stored setting, not d.caleSalvari, because an unset path already reads "-" there.
    if (settings.ReadMachineSetting(keys::CALESALVARI).isEmpty()) {
        // For example, "/home/u/Documents/" gives "/home/u/Documents/Salvari_Date". An empty
        // documents folder leaves the candidate empty, so the path stays "-".
        const QString candidate = documentsFolder.isEmpty() ? QString()
                                                            : QDir::cleanPath(documentsFolder) +
                                                                  QStringLiteral("/Salvari_Date");
        // The path is stored only once the folder exists as a directory; otherwise nothing is
        // written.
        if (!candidate.isEmpty() && QDir().mkpath(candidate) && QFileInfo(candidate).isDir()) {
            d.caleSalvari = candidate;
            settings.WriteMachineSetting(keys::CALESALVARI, candidate);
        } else {
            d.caleSalvari = QStringLiteral("-");
        }
    }
    return d;
}

// Each name from TableNames() must have its ".dbf" file; the first missing one gives false.
bool IsDatabaseFolder(const QString& folder) {
    for (const QString& name : TableNames())
        if (!QFileInfo(PathIn(folder, name + QStringLiteral(".dbf"))).isFile())
            return false;
    return true;
}

bool CanWriteIn(const QString& folder) {
    if (!QFileInfo(folder).isDir())
        return false;
    // The XXXXXX part becomes a unique suffix, so no existing file is reused. The file is removed
    // when probe leaves scope.
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral("probe-XXXXXX.tmp")));
    return probe.open();
}

bool CheckAdminAccess(const Settings& settings, Prompter& prompter, QObject* parent) {
    // Without a stored password, access is granted after the warning.
    if (!unit::HasAdminPassword(settings)) {
        prompter.Mesaj(QStringLiteral("Administrare"),
                       QStringLiteral("\n    ATENTIE!\nNu aveti nici o parola!"), BtnOK,
                       KindWarning);
        return true;
    }
    QString entered;
    // A cancelled dialog denies access without the error message.
    if (!prompter.inputQuery(parent, QStringLiteral("Autentificare"),
                             QStringLiteral("Introduceti parola"), &entered, true))
        return false;
    // An empty entry is a wrong password: access stays off.
    if (unit::AdminPasswordMatches(settings, entered))
        return true;
    prompter.Mesaj(QStringLiteral("Greseala!"), QStringLiteral("PAROLA INCORECTA !"), BtnOK,
                   KindError);
    return false;
}

} // namespace corvalis
