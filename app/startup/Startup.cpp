/*
 * Decides the run's folders and runs the start-up steps in order. Environment::fromSystem gathers
 * paths, overrides and arguments, and the Decide functions turn them into the program and system
 * folders. StartupSequence::run then fills the RunContext, writes the version settings, may hand
 * over to the program's own file, and picks archive, network or local mode before table upkeep and
 * the daily pack. Every exit returns an Outcome, and most failures call cleanup to delete the temp
 * folders. The free helpers build names and captions, extract resources and register the ".crv"
 * file type.
 */
#include "app/startup/Startup.h"

#include "app/startup/Administration.h"
#include "core/Error.h"
#include "core/ErrorReport.h"
#include "core/Helpers.h"
#include "core/Prompter.h"
#include "core/SafeWrite.h"
#include "core/Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>
#include <QSysInfo>

namespace corvalis {

// Both the upkeep checks and the daily pack go through this list in this order.
const QStringList& TableNames() {
    static const QStringList names = {kLogTable, kInvestmentsTable};
    return names;
}

Environment Environment::fromSystem(const QStringList& arguments) {
    Environment env;
    env.executablePath = QCoreApplication::applicationFilePath();
    env.homeOverride = qEnvironmentVariable("CORVALIS_HOME");
    env.systemOverride = qEnvironmentVariable("CORVALIS_SYSTEM_DIR");
    env.appLocalData = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    env.configHome = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    env.dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    env.documentsFolder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    env.installedBinFolder = QStringLiteral(CORVALIS_INSTALL_BINDIR);
    env.systemDataFolders = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    // Only the system-wide data folders remain, for ArchiveTypeInstalled to search.
    env.systemDataFolders.removeAll(env.dataHome);
    env.hostName = QSysInfo::machineHostName();
    // There is no numeric fallback here. An empty name becomes "Unknown" in OperatorName.
    env.userName = qEnvironmentVariable("USER");
    if (env.userName.isEmpty())
        env.userName = qEnvironmentVariable("LOGNAME");
    env.arguments = arguments;
    return env;
}

namespace {

// For example, "/opt/corvalis//" becomes "/opt/corvalis", while "/" stays "/" because of the size
// guard.
QString withoutTrailingSlash(QString path) {
    path = QDir::cleanPath(path);
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

bool writableFolder(const QString& folder) {
    QFileInfo fi(folder);
    return fi.isDir() && fi.isWritable();
}

} // namespace

// The order is CORVALIS_HOME, then the executable's folder, then the app local data. An executable
// in the installed bin folder, or in a folder it cannot write, always lands in the app local data.
QString DecideProgramFolder(const Environment& env) {
    if (!env.homeOverride.isEmpty())
        return withoutTrailingSlash(QFileInfo(env.homeOverride).absoluteFilePath());
    const QString exeFolder = withoutTrailingSlash(QFileInfo(env.executablePath).absolutePath());
    const bool installed = !env.installedBinFolder.isEmpty() &&
                           exeFolder == withoutTrailingSlash(env.installedBinFolder);
    if (!env.executablePath.isEmpty() && !installed && writableFolder(exeFolder))
        return exeFolder;
    return withoutTrailingSlash(env.appLocalData);
}

// For example, configHome "/home/u/.config" gives "/home/u/.config/corvalis".
QString DecideSystemFolder(const Environment& env) {
    if (!env.systemOverride.isEmpty())
        return withoutTrailingSlash(QFileInfo(env.systemOverride).absoluteFilePath());
    return withoutTrailingSlash(env.configHome + QStringLiteral("/corvalis"));
}

QString OperatorName(const QString& hostName, const QString& userName) {
    // The host is cut to 15 characters: host "workstation-number-7" and user "ana" give
    // "workstation-num - ana".
    return hostName.left(15) + QStringLiteral(" - ") +
           (userName.isEmpty() ? QStringLiteral("Unknown") : userName);
}

QString ShortDateText(const QDate& date) {
    return date.toString(QStringLiteral("dd.MM.yyyy"));
}

QString MainCaption() {
    return kProductWord + QStringLiteral("  ver.") + kProgramVersionText;
}

QString VersionLabel() {
    return QStringLiteral("ver. ") + kProgramVersionText;
}

bool ExtractResource(const QString& type, const QString& name, const QString& path) {
    // Matching ignores case: ("pdf", "manual") gives "PDF/MANUAL". An unknown key leaves the
    // resource empty and throws.
    const QString key = type.toUpper() + u'/' + name.toUpper();
    QString resource;
    if (key == QStringLiteral("PDF/MANUAL"))
        resource = QStringLiteral(":/corvalis/Manual.pdf");
    else if (key == QStringLiteral("ICO/POZA"))
        resource = QStringLiteral(":/corvalis/ico1.ico");
    QFile in(resource);
    if (resource.isEmpty() || !in.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Resursa %1 lipseste din program.").arg(key));
    const QByteArray bytes = in.readAll();
    WriteFileSafely(path, bytes);
    // Returns true only after the write; every failure is reported by throwing.
    return true;
}

void RegisterArchiveType(const QString& dataHome, const QString& executablePath,
                         const QString& iconPath) {
    if (dataHome.isEmpty())
        return;
    const QString mimeFile = dataHome + QStringLiteral("/mime/packages/corvalis-crv.xml");
    const QString desktopFile = dataHome + QStringLiteral("/applications/corvalis.desktop");
    // An existing registration, even one that points elsewhere, stays as it is.
    if (QFileInfo::exists(mimeFile))
        return;
    QDir().mkpath(QFileInfo(mimeFile).absolutePath());
    QDir().mkpath(QFileInfo(desktopFile).absolutePath());
    const QByteArray mime =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
        "  <mime-type type=\"application/x-corvalis-archive\">\n"
        "    <comment>Salvare Corvalis</comment>\n"
        "    <glob pattern=\"*.crv\"/>\n"
        "    <glob pattern=\"*.CRV\"/>\n"
        "  </mime-type>\n"
        "</mime-info>\n";
    // Escapes backslashes and double quotes, then wraps the path in quotes. That way "/opt/my
    // app/corvalis" stays one argument in the Exec line.
    auto quoted = [](const QString& p) {
        QString q = p;
        q.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
        return u'"' + q + u'"';
    };
    const QString desktop = QStringLiteral("[Desktop Entry]\n"
                                           "Type=Application\n"
                                           "Name=Corvalis\n"
                                           "Exec=%1 %f\n"
                                           "Icon=%2\n"
                                           "MimeType=application/x-corvalis-archive;\n"
                                           "NoDisplay=true\n")
                                .arg(quoted(executablePath), iconPath);
    // The desktop file is written before the MIME file. Any Error becomes one generic message, and
    // a failure on the MIME file leaves the desktop file written.
    for (const auto& [path, bytes] :
         {std::pair{desktopFile, desktop.toUtf8()}, std::pair{mimeFile, mime}}) {
        try {
            WriteFileSafely(path, bytes);
        } catch (const Error&) {
            throw Error(QStringLiteral("Nu pot inregistra tipul de fisier .crv."));
        }
    }
}

// Looks for the package's "corvalis.xml", not the user's "corvalis-crv.xml" written above.
bool ArchiveTypeInstalled(const QStringList& systemDataFolders) {
    for (const QString& folder : systemDataFolders)
        if (QFileInfo::exists(folder + QStringLiteral("/mime/packages/corvalis.xml")))
            return true;
    return false;
}

namespace {

// What a sequence without a start-up window reports to: nobody.
class NoView : public StartupView {
public:
    void setStatus(const QString&) override {}
    void setProgressMaximum(int) override {}
    void setProgress(int) override {}
};

// A null view is replaced by one shared do-nothing view, so view_ can always be called.
StartupView& viewOrNone(StartupView* view) {
    static NoView none;
    return view ? *view : none;
}

} // namespace

// view_ is a reference bound here, so any view given must outlive the sequence.
StartupSequence::StartupSequence(RunContext& run, Prompter& prompter, Services services,
                                 StartupView* view)
    : run_(run), prompter_(prompter), services_(std::move(services)), view_(viewOrNone(view)) {}

void StartupSequence::setStatus(const QString& text) {
    // The last status text is kept as well as shown.
    status_ = text;
    view_.setStatus(text);
}

StartupSequence::Outcome StartupSequence::run(const Environment& env) {
    auto through = [&] { view_.letMessagesThrough(); };
    // The operator name and the access flag are reset at each run, so administration starts
    // locked.
    run_.operatorName = OperatorName(env.hostName, env.userName);
    run_.adminAccess = false;
    // The number and date formats of the whole run: "." decimals, "," thousands,
    // "dd.MM.yyyy" dates, whatever the desktop's language says.
    QLocale::setDefault(QLocale::c());
    view_.setProgressMaximum(100);

    run_.systemFolder = DecideSystemFolder(env);
    run_.programFolder = DecideProgramFolder(env);
    // The work and data folders start under the program folder. Archive mode and networkTest may
    // move them later.
    run_.workFolder = run_.programFolder;
    run_.dataFolder = run_.programFolder + QStringLiteral("/Data");
    run_.localDataFolder = run_.dataFolder;
    run_.openedArchive.clear();

    run_.enginePrivateFolder = PathIn(run_.programFolder, QStringLiteral("TEMPORAR"));
    QDir().mkpath(run_.enginePrivateFolder); // the engine keeps nothing there; errors ignored
    through();
    QDir().mkpath(run_.dataFolder);
    run_.programTempFolder = WorkTempFolder(run_.programFolder);
    QDir().mkpath(run_.programTempFolder);

    const Settings settings(run_);
    // Version settings. A refused write ends the run with the message: the
    // system folder or the data folder is not writable.
    try {
        QDir().mkpath(run_.systemFolder);
        settings.WriteMachineSetting(keys::CALE, run_.programFolder);
        settings.WriteMachineSetting(keys::VER, kProgramVersionText);
        // The version is also stored as a number in the data folder's settings.
        settings.WriteDataNumber(kProgramSection, keys::VER, *Amount::parse(kProgramVersionText));
    } catch (const Error& e) {
        prompter_.Mesaj(QStringLiteral("Pornire program"), StripDiacritics(e.message()), BtnOK,
                        KindError);
        // The temp folders were already created above, so they are deleted before ending.
        cleanup();
        return Outcome::End;
    }
    through();

    // Hand-over: a copy of the program under another name starts the program's
    // own file and ends. The running file cannot be opened for writing, so the
    // program never hands over to itself.
    const QString ownFile = run_.programFolder + QStringLiteral("/corvalis");
    // Canonical paths are compared, so a symlink to the program's own file counts as the same file
    // and does not hand over.
    if (QFileInfo(ownFile).isFile() && QFileInfo(ownFile).canonicalFilePath() !=
                                           QFileInfo(env.executablePath).canonicalFilePath()) {
        QFile f(ownFile);
        if (f.open(QIODevice::ReadWrite)) {
            f.close();
            services_.startDetached(ownFile, {env.executablePath}, run_.programFolder);
            return Outcome::HandOver;
        }
    }

    // Command line: an existing file is the archive candidate; without one the
    // file type is registered.
    if (!env.arguments.isEmpty() && QFileInfo(env.arguments.first()).isFile()) {
        // Any existing file is taken here. Only a ".crv" suffix, in any case, leads to archive
        // mode below; any other file is cleared.
        run_.openedArchive = QFileInfo(env.arguments.first()).absoluteFilePath();
    } else if (!ArchiveTypeInstalled(env.systemDataFolders)) {
        // The package's registration serves every user; a second one of the
        // user's own would outlive the package and point at a removed program.
        try {
            RegisterArchiveType(env.dataHome, env.executablePath,
                                run_.workFolder + QStringLiteral("/ico1.ico"));
            services_.notifyAssociations(env.dataHome);
        } catch (...) {
            // a desktop without a writable data folder simply has no association
        }
    }

    if (!run_.openedArchive.isEmpty() &&
        QFileInfo(run_.openedArchive).suffix().toUpper() == QStringLiteral("CRV")) {
        if (!chooseArchiveFolder()) {
            prompter_.Mesaj(QStringLiteral("Deschidere Salvare"),
                            QStringLiteral("\nNu pot scrie in ") + run_.systemFolder +
                                QStringLiteral("/TEMP !"),
                            BtnOK, KindError);
            // Ends without the cleanup, as nothing of this run is in the temp folders.
            return Outcome::End;
        }
        // The tables of the archive live in the chosen DIRn folder, not in the program folder.
        run_.dataFolder = run_.workFolder + QStringLiteral("/Data");
        run_.localDataFolder = run_.dataFolder;
        QDir().mkpath(run_.dataFolder);
        // A damaged archive ends the run with its message. Going on with empty
        // tables would let the exit backup write them over the user's archive.
        if (!runAction(prompter_, QStringLiteral("Deschidere Salvare"),
                       [&] { services_.openArchive(run_.openedArchive, run_.dataFolder); })) {
            // The work folder holds only what the unpack wrote, so the whole tree is removed.
            DeleteFolderTree(run_.workFolder);
            cleanup();
            return Outcome::End;
        }
        // The current directory follows the archive's work folder.
        QDir::setCurrent(run_.workFolder);
    } else {
        run_.openedArchive.clear();
        // Only outside archive mode can the server path replace the local data folder.
        networkTest();
    }
    through();

    // Unit data, table upkeep and the daily pack. Their errors (a table held open
    // by another workstation, a folder that is not writable) end the run cleanly
    // with the message instead of leaving the program half started.
    const bool started = runAction(prompter_, QStringLiteral("Pornire program"), [&] {
        // The result is discarded. The call only stores the default backup folder and may throw,
        // which ends the run.
        LoadAdminData(settings, env.documentsFolder);
        // Network mode skips table upkeep and the daily pack, so tables on the server are never
        // packed from here.
        if (run_.mode() == WorkingMode::Network) {
            setStatus(QStringLiteral("Lucru in retea: ") + run_.dataFolder);
        } else {
            tableUpkeep();
            if (run_.mode() == WorkingMode::Archive)
                setStatus(QStringLiteral("Lucru in salvarea: ") +
                          QFileInfo(run_.openedArchive).fileName().toUpper() + u'.');
            else
                setStatus(QStringLiteral("Lucru local."));
        }
    });
    if (!started) {
        cleanup();
        return Outcome::End;
    }
    return Outcome::RunMain;
}

// Tries DIR1 to DIR99 under TEMP and takes the first that can be made empty. For example, an
// undeletable DIR1 moves on to DIR2.
bool StartupSequence::chooseArchiveFolder() {
    const QString temp = PathIn(run_.systemFolder, QStringLiteral("TEMP"));
    for (int n = 1; n < 100; ++n) {
        const QString candidate = temp + QStringLiteral("/DIR") + QString::number(n);
        QFileInfo fi(candidate);
        bool taken = false;
        // A broken symlink reports not existing but is a link, so it takes the delete branch.
        if (!fi.exists() && !fi.isSymLink())
            taken = QDir().mkpath(candidate);
        else
            taken = DeleteFolderTree(candidate) && QDir().mkpath(candidate);
        if (taken) {
            run_.workFolder = candidate;
            return true;
        }
    }
    return false;
}

// The server folder is used only when every table file is present. Otherwise the message is shown
// and the local data folder stays.
void StartupSequence::networkTest() {
    const Settings settings(run_);
    const QString server = settings.ReadMachineSetting(keys::SERVER);
    if (server.isEmpty())
        return;
    const QString folder = withoutTrailingSlash(server);
    for (const QString& name : TableNames()) {
        if (!QFileInfo(PathIn(folder, name + QStringLiteral(".dbf"))).isFile()) {
            prompter_.Mesaj(QStringLiteral("Conectare server"),
                            QStringLiteral("Baza de date ") + server +
                                QStringLiteral("\nNU este accesibila sau este incompleta!\n"
                                               "Verificati conexiunea si baza si reporniti "
                                               "programul!"),
                            BtnOK, KindError);
            return;
        }
    }
    run_.dataFolder = folder;
}

void StartupSequence::tableUpkeep() {
    setStatus(QStringLiteral("Verific baza de date ..."));
    view_.setProgress(0);
    services_.ensureLogTable(run_);
    services_.ensureInvestmentsTable(run_.dataFolder);
    services_.trimLog(run_);
    // The archive icon is the one file deployed beside the program.
    const QString icon = PathIn(run_.workFolder, QStringLiteral("ico1.ico"));
    if (!QFileInfo::exists(icon))
        ExtractResource(QStringLiteral("ICO"), QStringLiteral("POZA"), icon);
    // The maximum becomes the table count, so dailyPack's steps fill the bar.
    view_.setProgressMaximum(int(TableNames().size()));
    dailyPack();
}

void StartupSequence::dailyPack() {
    const Settings settings(run_);
    const int64_t last = settings.ReadDataNumber(keys::CONST, keys::LASTPACK).wholePart();
    const int64_t today = dayNumber(services_.clock().date());
    // Days are compared as whole numbers, so at most one pack runs per calendar day.
    if (last == today)
        return;
    // Stamp first: a pack that fails is not retried at every start of the day.
    settings.WriteDataNumber(keys::CONST, keys::LASTPACK, Amount::fromInt(today));
    // packed_ records that a pack started, even when packTable later throws.
    packed_ = true;
    int done = 0;
    for (const QString& name : TableNames()) {
        services_.packTable(PathIn(run_.dataFolder, name + QStringLiteral(".dbf")));
        view_.setProgress(++done);
        view_.letMessagesThrough();
    }
}

void StartupSequence::cleanup() {
    // Empty paths are skipped, so an unset folder never reaches DeleteFolderTree.
    if (!run_.programTempFolder.isEmpty())
        DeleteFolderTree(run_.programTempFolder);
    if (!run_.enginePrivateFolder.isEmpty())
        DeleteFolderTree(run_.enginePrivateFolder);
}

} // namespace corvalis
