#include "unit/UnitProfile.h"

#include "core/Codec1250.h"
#include "core/Error.h"
#include "core/RunContext.h"

namespace corvalis::unit {

UnitProfile ReadProfile(const Settings& settings) {
    UnitProfile d;
    auto text = [&](const QString& key) { return settings.ReadDataSetting(keys::CONST, key); };
    d.UNITATE = text(keys::UNITATE);
    d.LOCALIT = text(keys::LOCALIT);
    d.PRIMAR = text(keys::PRIMAR);
    d.CODFISCAL = text(keys::CODFISCAL);
    d.ADRESA = text(keys::ADRESA);
    d.TELEFON = text(keys::TELEFON);
    d.EMAIL = text(keys::EMAIL);
    d.CONTABILSEF = text(keys::CONTABILSEF);
    // Compared whole before it is narrowed: 2^32 + 3 is no county, not the fourth.
    const int64_t county = settings.ReadDataNumber(keys::CONST, keys::JUDET).wholePart();
    d.JUDET = county >= 0 && county < Counties().size() ? int(county) : -1;
    d.DATACHELT = settings.readExpensesDate();
    return d;
}

UnitProfile ReadProfile(const QString& dataFolder) {
    RunContext run;
    run.dataFolder = run.localDataFolder = run.workFolder = dataFolder;
    return ReadProfile(Settings(run));
}

void SaveProfile(const Settings& settings, const UnitProfile& d) {
    auto put = [&](const QString& key, const QString& value) {
        settings.WriteDataSetting(keys::CONST, key, value);
    };
    put(keys::UNITATE, d.UNITATE);
    put(keys::LOCALIT, d.LOCALIT);
    settings.WriteDataNumber(keys::CONST, keys::JUDET, Amount::fromInt(d.JUDET));
    put(keys::PRIMAR, d.PRIMAR);
    put(keys::CODFISCAL, d.CODFISCAL);
    put(keys::ADRESA, d.ADRESA);
    put(keys::TELEFON, d.TELEFON);
    put(keys::EMAIL, d.EMAIL);
    put(keys::CONTABILSEF, d.CONTABILSEF);
    put(keys::DATACHELT, d.DATACHELT.toString(QStringLiteral("dd.MM.yyyy")));
}

bool IsValidFiscalCode(const QString& text) {
    QString s = text.toUpper();
    s.remove(u' ');
    if (s.size() < 3)
        return false;
    qsizetype start = 0;
    while (start < s.size() && !(s[start] >= u'0' && s[start] <= u'9'))
        ++start;
    s = s.mid(start);
    for (QChar c : s)
        if (!(c >= u'0' && c <= u'9'))
            return false;
    if (s.size() > 10 || s.size() < 3)
        return false;
    s = s.rightJustified(10, u'0');
    static constexpr int weights[9] = {7, 5, 3, 2, 1, 7, 5, 3, 2};
    int sum = 0;
    for (int i = 0; i < 9; ++i)
        sum += (s[i].unicode() - u'0') * weights[i];
    return (sum * 10 % 11) % 10 == s[9].unicode() - u'0';
}

bool HasAdminPassword(const Settings& settings) {
    return !settings.ReadDataSetting(keys::INIT, keys::WIN).isEmpty();
}

bool AdminPasswordMatches(const Settings& settings, const QString& password) {
    return PasswordMatches(password, settings.ReadDataSetting(keys::INIT, keys::WIN));
}

void SetAdminPassword(const Settings& settings, const QString& password) {
    settings.WriteDataSetting(keys::INIT, keys::WIN,
                              password.isEmpty() ? QString() : CodeazaStr(password));
}

namespace {

// The generator the scrambling was made with: a 32-bit linear congruential
// state; draw(N) is the high part of state × N.
class Generator {
public:
    explicit Generator(uint32_t seed) : state_(seed) {}
    int draw(int range) {
        state_ = state_ * 134775813u + 1u;
        return int((uint64_t(state_) * uint64_t(uint32_t(range))) >> 32);
    }

private:
    uint32_t state_;
};

// What a value looks like after a round trip through a settings file: the
// profile functions drop surrounding blanks and one pair of quotes.
QString asReadBack(QString v) {
    v = v.trimmed();
    if (v.size() >= 2 &&
        ((v.startsWith(u'"') && v.endsWith(u'"')) || (v.startsWith(u'\'') && v.endsWith(u'\''))))
        v = v.mid(1, v.size() - 2);
    return v.left(2047);
}

} // namespace

QString CodeazaStr(const QString& text) {
    QByteArray s = cp1250::encode(text);
    uint32_t sum = 0;
    for (char c : s)
        sum += uint8_t(c);
    Generator g(sum);
    const int count = g.draw(30) + 6;
    for (int k = 0; k < count; ++k) {
        const int p = g.draw(int(s.size()));
        const int c = g.draw(150) + 32;
        s.insert(p, char(uint8_t(c)));
    }
    const int swaps = g.draw(50) + 50;
    s.prepend(' ');
    for (int k = 0; k < swaps; ++k) {
        const int len = int(s.size());
        const int i = g.draw(len - 2) + 2 - 1; // 1-based position 2..len-1
        const int j = g.draw(len - 2) + 2 - 1;
        s[0] = s[i];
        s[i] = s[j];
        s[j] = s[0];
    }
    return cp1250::decode(s);
}

bool PasswordMatches(const QString& password, const QString& stored) {
    if (password.isEmpty() || stored.isEmpty())
        return false;
    try {
        // The scrambled text may begin or end with a blank, which the settings
        // file does not keep; compare as read back, or a password could never match.
        return asReadBack(CodeazaStr(password)) == asReadBack(stored);
    } catch (const Error&) {
        return false; // a character no stored password can hold
    }
}

} // namespace corvalis::unit
