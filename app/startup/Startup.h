// The start-up sequence: folders, working mode (local, network, archive),
// version settings, table upkeep with the daily pack, and the cleanup at the
// end. A plain class without windows: it talks to the user through the
// Prompter and reports its progress to a StartupView, so tests run it whole.
#pragma once

#include "app/startup/Services.h"
#include "core/RunContext.h"

#include <QString>
#include <QStringList>

namespace corvalis {

class Prompter;

// What the sequence learns from the world outside: environment variables,
// standard folders, names, the command line. main() fills it from the system;
// tests fill it with temporary folders.
struct Environment {
    QString executablePath;  // full path of the running program
    QString homeOverride;    // CORVALIS_HOME
    QString systemOverride;  // CORVALIS_SYSTEM_DIR
    QString appLocalData;    // per-user application data folder
    QString configHome;      // per-user config folder (~/.config)
    QString dataHome;        // per-user data folder (~/.local/share): file types
    QString documentsFolder; // default place of the automatic backups
    // Where the package installs the program (/usr/bin). That folder is never
    // the program folder, even for a user who may write there (root): an
    // installed program keeps its files in the per-user folders.
    QString installedBinFolder;
    // The system's data folders (/usr/share, ...), where the package registers
    // the ".crv" file type for every user.
    QStringList systemDataFolders;
    QString hostName, userName;
    QStringList arguments; // without the program name

    static Environment fromSystem(const QStringList& arguments);
};

// Program folder: CORVALIS_HOME, else the executable's folder when writable
// and not the installed program's folder, else the per-user application data
// folder.
QString DecideProgramFolder(const Environment& env);
// System folder (machine settings, TEMP/DIRn): CORVALIS_SYSTEM_DIR, else
// <config>/corvalis.
QString DecideSystemFolder(const Environment& env);
// "host - user": the host name cut to 15 characters, "Unknown" for a missing user.
QString OperatorName(const QString& hostName, const QString& userName);

// Short date text of the whole program, "dd.MM.yyyy".
QString ShortDateText(const QDate& date);
// The main window's caption: "CORVALIS  ver.1.0001".
QString MainCaption();
// The start-up window's version label: "ver. 1.0001".
QString VersionLabel();

// Writes a resource of the program to a file, replacing it. Known resources:
// ("PDF", "MANUAL") the user guide, ("ICO", "POZA") the archive icon. Raises
// Error when the resource is missing or the file cannot be written.
bool ExtractResource(const QString& type, const QString& name, const QString& path);

// Registers ".crv" with the desktop (a shared MIME type and a .desktop entry
// under `dataHome`). An existing registration is left as it is. Errors are
// ignored by the caller. The start-up skips it when the installed package
// already registers the type (ArchiveTypeInstalled).
void RegisterArchiveType(const QString& dataHome, const QString& executablePath,
                         const QString& iconPath);

// True when one of `systemDataFolders` holds the package's registration of
// the ".crv" type (mime/packages/corvalis.xml).
bool ArchiveTypeInstalled(const QStringList& systemDataFolders);

// What the start-up window shows while the sequence runs.
class StartupView {
public:
    virtual ~StartupView() = default;
    virtual void setStatus(const QString& text) = 0;
    virtual void setProgressMaximum(int maximum) = 0;
    virtual void setProgress(int value) = 0;
    virtual void letMessagesThrough() {}
};

class StartupSequence {
public:
    enum class Outcome {
        RunMain,  // folders and tables are ready: run the main window, then cleanup()
        HandOver, // another copy of the program was started; end now
        End,      // the run ends (message shown); cleanup() already ran when it had to
    };

    // Without a view nothing is shown while the sequence runs.
    StartupSequence(RunContext& run, Prompter& prompter, Services services,
                    StartupView* view = nullptr);

    // Steps up to the main window. The folders and the mode end up in `run`.
    Outcome run(const Environment& env);

    // Deletes the program temp and the engine private folders.
    void cleanup();

    // The text of the main window's second status panel.
    const QString& statusText() const { return status_; }
    // True when the daily pack ran in this start.
    bool packed() const { return packed_; }

private:
    bool chooseArchiveFolder();
    void networkTest();
    void tableUpkeep();
    void dailyPack();
    void setStatus(const QString& text);

    RunContext& run_;
    Prompter& prompter_;
    Services services_;
    StartupView& view_;
    QString status_;
    bool packed_ = false;
};

// The table list: "Log" then "Corvalis".
const QStringList& TableNames();

} // namespace corvalis
