// The unit's profile: the fiscal code check, the counties, the password's
// scrambling, set and check, and one reading of the profile for every reader.
#include "unit/UnitProfile.h"
#include "core/Codec1250.h"
#include "core/Settings.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace corvalis {
namespace {

// Accepted forms include an RO prefix in either case and spaces between digits; a letter among the
// digits, a bare prefix, two digits, an 11-digit string and the empty string are refused, and a
// wrong last digit makes a code invalid.
TEST(FiscalCode, CheckDigit) {
    const struct {
        const char* code;
        bool valid;
    } cases[] = {
        {"18547290", true},   {"RO18547290", true}, {"ro 1854 7290", true}, {"18547291", false},
        {"4568", true},       {"353", true},        {"1234567897", true},   {"1234567890", false},
        {"12", false},        {"RO", false},        {"1854A7290", false},   {"12345678970", false},
        {"0000000000", true}, {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(unit::IsValidFiscalCode(QString::fromLatin1(c.code)), c.valid);
    }
}

// The list keeps its stored order, which is not alphabetical at the end; an index past the last
// gives an empty name.
TEST(Counties, FortyTwoInStoredOrder) {
    ASSERT_EQ(Counties().size(), 42);
    EXPECT_EQ(CountyAt(0), QStringLiteral("ALBA"));
    EXPECT_EQ(CountyAt(5), QStringLiteral("BISTRITA-NASAUD"));
    EXPECT_EQ(CountyAt(8), QStringLiteral("BRAILA"));
    EXPECT_EQ(CountyAt(31), QStringLiteral("SATU-MARE"));
    EXPECT_EQ(CountyAt(41), QStringLiteral("BUCURESTI"));
    EXPECT_TRUE(CountyAt(42).isEmpty());
}

TEST(Password, ScramblingMatchesTheStoredForm) {
    // Values the scrambling gives, as Windows-1250 bytes (the stored form of
    // existing installations).
    const struct {
        const char* password;
        const char* hex;
    } cases[] = {
        {"abc", "4895602c734861413c5c93708d626b63"},
        {"parola", "6c6d2a294e612f6f296c4a707261"},
        {"A", "447b9e293c44323441"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.password);
        // The scrambled QString is turned into Windows-1250 bytes before comparing, so the check
        // covers the characters as they would be stored.
        const QString scrambled = unit::CodeazaStr(QString::fromLatin1(c.password));
        EXPECT_EQ(cp1250::encode(scrambled).toHex(), QByteArray(c.hex));
    }
}

TEST(Password, RoundTripThroughTheSettingsFile) {
    QTemporaryDir dir;
    RunContext run;
    run.dataFolder = dir.path();
    const Settings settings(run);
    // Includes Romanian letters and leading and trailing spaces, which must survive being written
    // to and read from the settings file.
    for (const QString& pw : {QStringLiteral("abc"), QStringLiteral("Parola lunga 2026!"),
                              QStringLiteral("ţară"), QStringLiteral(" x ")}) {
        SCOPED_TRACE(pw.toStdString());
        settings.WriteDataSetting(keys::INIT, keys::WIN, unit::CodeazaStr(pw));
        const QString stored = settings.ReadDataSetting(keys::INIT, keys::WIN);
        EXPECT_TRUE(unit::PasswordMatches(pw, stored));
        // A longer password and the empty one never match a stored value.
        EXPECT_FALSE(unit::PasswordMatches(pw + u'x', stored));
        EXPECT_FALSE(unit::PasswordMatches(QString(), stored));
    }
}

TEST(Password, SetCheckAndRemove) {
    QTemporaryDir dir;
    RunContext run;
    run.dataFolder = dir.path();
    const Settings settings(run);
    EXPECT_FALSE(unit::HasAdminPassword(settings));
    unit::SetAdminPassword(settings, QStringLiteral("secret"));
    EXPECT_TRUE(unit::HasAdminPassword(settings));
    EXPECT_TRUE(unit::AdminPasswordMatches(settings, QStringLiteral("secret")));
    EXPECT_FALSE(unit::AdminPasswordMatches(settings, QStringLiteral("Secret")));
    EXPECT_FALSE(unit::AdminPasswordMatches(settings, QString()));
    // Setting an empty password leaves the unit with no admin password.
    unit::SetAdminPassword(settings, QString());
    EXPECT_FALSE(unit::HasAdminPassword(settings));
}

TEST(UnitProfile, SavedAndReadBackTheSameByEveryReader) {
    QTemporaryDir dir;
    RunContext run;
    run.dataFolder = run.localDataFolder = run.workFolder = dir.path();
    const Settings settings(run);
    unit::UnitProfile p;
    p.UNITATE = QStringLiteral("COMUNA FLORESTI");
    p.LOCALIT = QStringLiteral("FLORESTI");
    p.JUDET = 12;
    p.PRIMAR = QStringLiteral("ION POPESCU");
    p.CONTABILSEF = QStringLiteral("MARIA IONESCU");
    p.CODFISCAL = QStringLiteral("18547290");
    p.DATACHELT = QDate(2026, 6, 30);
    unit::SaveProfile(settings, p);
    // One profile is read through the Settings object and one straight from the folder path; both
    // must give what was saved, with county 12 read as CLUJ.
    for (const unit::UnitProfile& r :
         {unit::ReadProfile(settings), unit::ReadProfile(dir.path())}) {
        EXPECT_EQ(r.UNITATE, p.UNITATE);
        EXPECT_EQ(r.county(), QStringLiteral("CLUJ"));
        EXPECT_EQ(r.PRIMAR, p.PRIMAR);
        EXPECT_EQ(r.CONTABILSEF, p.CONTABILSEF);
        EXPECT_EQ(r.DATACHELT, p.DATACHELT);
    }
}

TEST(UnitProfile, ADamagedCountyIndexIsNoCountyForEveryReader) {
    QTemporaryDir dir;
    RunContext run;
    run.dataFolder = run.localDataFolder = run.workFolder = dir.path();
    const Settings settings(run);
    // 2^32 + 12 would be CLUJ once cut to 32 bits; 42 is past the list.
    for (const char* stored : {"42", "-1", "4294967308"}) {
        SCOPED_TRACE(stored);
        settings.WriteDataSetting(keys::CONST, keys::JUDET, QString::fromLatin1(stored));
        // Each out-of-range value reads as -1, and the folder reader gives no county name.
        EXPECT_EQ(unit::ReadProfile(settings).JUDET, -1);
        EXPECT_TRUE(unit::ReadProfile(dir.path()).county().isEmpty());
    }
}

} // namespace
} // namespace corvalis
