// The three settings files: machine ("ZOR.dII" in the system folder, section
// "108"), data ("Corvalis.set" beside the tables) and local ("Local.set" in the
// work folder). Every read opens the file anew, so it sees what other
// workstations wrote; nothing is cached.
#pragma once

#include "core/Amount.h"
#include "core/RunContext.h"

#include "core/Dates.h"

#include <QDate>
#include <QString>

namespace corvalis {

namespace keys {
// machine file, section "108"
inline const QString CALE = QStringLiteral("CALE");
inline const QString VER = QStringLiteral("VER");
inline const QString SERVER = QStringLiteral("SERVER");
inline const QString CALESALVARI = QStringLiteral("CALESALVARI");
inline const QString Telefon_fax = QStringLiteral("Telefon_fax");
inline const QString Mail = QStringLiteral("Mail");
inline const QString SugestieNume = QStringLiteral("SugestieNume");
inline const QString SugestieComuna = QStringLiteral("SugestieComuna");
// data file
inline const QString CONST = QStringLiteral("CONST");
inline const QString INIT = QStringLiteral("INIT");
inline const QString INDEX = QStringLiteral("INDEX");
inline const QString CORVALIS = QStringLiteral("CORVALIS");
inline const QString S108 = QStringLiteral("108");
inline const QString LASTPACK = QStringLiteral("LASTPACK");
inline const QString UNITATE = QStringLiteral("UNITATE");
inline const QString LOCALIT = QStringLiteral("LOCALIT");
inline const QString JUDET = QStringLiteral("JUDET");
inline const QString PRIMAR = QStringLiteral("PRIMAR");
inline const QString CODFISCAL = QStringLiteral("CODFISCAL");
inline const QString ADRESA = QStringLiteral("ADRESA");
inline const QString TELEFON = QStringLiteral("TELEFON");
inline const QString EMAIL = QStringLiteral("EMAIL");
inline const QString CONTABILSEF = QStringLiteral("CONTABILSEF");
inline const QString DATACHELT = QStringLiteral("DATACHELT");
inline const QString MEMOPASS = QStringLiteral("MEMOPASS");
inline const QString WIN = QStringLiteral("WIN");
inline const QString IDLOG = QStringLiteral("IDLOG");
inline const QString ANUL = QStringLiteral("ANUL");
// local file, section "CONST"
inline const QString EM = QStringLiteral("EM");
inline const QString PS = QStringLiteral("PS");
} // namespace keys

inline const QString kMachineSettingsFile = QStringLiteral("ZOR.dII");
inline const QString kDataSettingsFile = QStringLiteral("Corvalis.set");
inline const QString kLocalSettingsFile = QStringLiteral("Local.set");

class Settings {
public:
    // Reads the folders from `run` at each call, so a change of data folder is seen.
    explicit Settings(const RunContext& run) : run_(run) {}

    QString machineFile() const;
    QString dataFile() const;
    QString localFile() const;

    QString ReadMachineSetting(const QString& key) const;
    void WriteMachineSetting(const QString& key, const QString& value) const;

    QString ReadDataSetting(const QString& section, const QString& key) const;
    void WriteDataSetting(const QString& section, const QString& key, const QString& value) const;
    // 0 when missing or not a number.
    Amount ReadDataNumber(const QString& section, const QString& key) const;
    void WriteDataNumber(const QString& section, const QString& key, Amount value) const;

    QString ReadLocalSetting(const QString& section, const QString& key) const;
    void WriteLocalSetting(const QString& section, const QString& key, const QString& value) const;

    // Next id of counter `key` in section "INDEX": 1, 2, 3, … The stored number
    // is always the next id to hand out. Read, increment and write happen under
    // an exclusive file lock, so two workstations never receive the same id.
    int64_t NextCounter(const QString& key) const;

    // "DATACHELT" as a date; 31.12.2025 when missing or unreadable.
    QDate readExpensesDate() const;

private:
    const RunContext& run_;
};

} // namespace corvalis
