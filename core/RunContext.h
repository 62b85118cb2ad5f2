// The run-wide values decided at start-up and read by every part of the program:
// the folders, the working mode, the operator name and administrator access.
#pragma once

#include <QString>

namespace corvalis {

inline constexpr int kProgramNumber = 108;
inline const QString kProgramSection = QStringLiteral("108");
inline const QString kProgramVersionText = QStringLiteral("1.0001");
inline const QString kApplicationTitle = QStringLiteral("CorvalisUAT");
inline const QString kProductWord = QStringLiteral("CORVALIS");
inline const QString kArchiveExtension = QStringLiteral("crv");
inline const QString kLogTable = QStringLiteral("Log");
inline const QString kInvestmentsTable = QStringLiteral("Corvalis");

enum class WorkingMode { Local, Network, Archive };

struct RunContext {
    QString programFolder;       // where the program keeps its files
    QString systemFolder;        // the machine settings file and TEMP/DIRn live here
    QString workFolder;          // program folder; the unpack folder in archive mode
    QString dataFolder;          // tables and the data settings file
    QString localDataFolder;     // program folder + "/Data" (the data folder in archive mode)
    QString programTempFolder;   // program folder + "/Temp"
    QString enginePrivateFolder; // program folder + "/TEMPORAR"
    QString openedArchive;       // archive given on the command line, archive mode only
    QString operatorName;        // "host - user", written into every history entry
    bool adminAccess = false;

    WorkingMode mode() const {
        if (!openedArchive.isEmpty())
            return WorkingMode::Archive;
        if (dataFolder != localDataFolder)
            return WorkingMode::Network;
        return WorkingMode::Local;
    }
    // The table file of `name` ("Log", "Corvalis") in the data folder.
    QString tablePath(const QString& name) const {
        return dataFolder + u'/' + name + QStringLiteral(".dbf");
    }
};

} // namespace corvalis
