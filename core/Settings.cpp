/*
 * Maps the three settings kinds to their files, computing each path from the RunContext folders at
 * every call. Reads go straight to IniFile. Writes go through lockedWrite, which holds an
 * exclusive lock on the file's sidecar lock for the duration of the single IniFile write.
 * NextCounter keeps that lock across its read and its write, so the increment is one step for
 * every workstation.
 */
#include "core/Settings.h"

#include "core/Error.h"
#include "core/FileLock.h"
#include "core/IniFile.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace corvalis {

QString Settings::machineFile() const {
    return run_.systemFolder + u'/' + kMachineSettingsFile;
}
QString Settings::dataFile() const {
    return run_.dataFolder + u'/' + kDataSettingsFile;
}
QString Settings::localFile() const {
    return run_.workFolder + u'/' + kLocalSettingsFile;
}

namespace {

// Writers of one file take its lock, so two workstations writing different keys
// of a shared file at once do not lose either change.
void lockedWrite(const QString& file, const QString& section, const QString& key,
                 const QString& value) {
    // The lock lives until the function returns, after IniFile::write has renamed the new file
    // into place.
    FileLock lock(FileLock::sidecarFor(file), FileLock::Exclusive);
    IniFile::write(file, section, key, value);
}

} // namespace

QString Settings::ReadMachineSetting(const QString& key) const {
    return IniFile::read(machineFile(), kProgramSection, key);
}
void Settings::WriteMachineSetting(const QString& key, const QString& value) const {
    lockedWrite(machineFile(), kProgramSection, key, value);
}

QString Settings::ReadDataSetting(const QString& section, const QString& key) const {
    return IniFile::read(dataFile(), section, key);
}
void Settings::WriteDataSetting(const QString& section, const QString& key,
                                const QString& value) const {
    lockedWrite(dataFile(), section, key, value);
}
Amount Settings::ReadDataNumber(const QString& section, const QString& key) const {
    return Amount::parseOr(ReadDataSetting(section, key), Amount());
}
void Settings::WriteDataNumber(const QString& section, const QString& key, Amount value) const {
    WriteDataSetting(section, key, value.toShortestString());
}

QString Settings::ReadLocalSetting(const QString& section, const QString& key) const {
    return IniFile::read(localFile(), section, key);
}
void Settings::WriteLocalSetting(const QString& section, const QString& key,
                                 const QString& value) const {
    lockedWrite(localFile(), section, key, value);
}

int64_t Settings::NextCounter(const QString& key) const {
    const QString file = dataFile();
    FileLock lock(FileLock::sidecarFor(file), FileLock::Exclusive);
    // wholePart drops any fraction, and text that is not a number falls back to the default
    // Amount.
    int64_t value = Amount::parseOr(IniFile::read(file, keys::INDEX, key), Amount()).wholePart();
    // A missing, zero or negative value restarts at 1. For example, a stored "5" returns 5 and
    // stores 6, while a missing key returns 1 and stores 2.
    if (value <= 0)
        value = 1;
    // IniFile::write is called directly inside the lock taken above, so no other writer can read
    // between this read and this write.
    IniFile::write(file, keys::INDEX, key, QString::number(value + 1));
    return value;
}

QDate Settings::readExpensesDate() const {
    QDate d = parseDotDate(ReadDataSetting(keys::CONST, keys::DATACHELT));
    // An empty or malformed "DATACHELT" gives an invalid date, which is replaced by 31.12.2025.
    return d.isValid() ? d : QDate(2025, 12, 31);
}

} // namespace corvalis
