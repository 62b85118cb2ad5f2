/*
 * Amount keeps a signed 64-bit raw value with four decimal places and converts it to and from
 * text. parse collects an optional sign, digits with at most one point and an optional exponent
 * into a digit string plus the count of digits before the point, and digitsToRaw rounds that to
 * four decimals, refusing overflow. Formatting rounds the magnitude half away from zero to two or
 * four decimals, optionally with thousands commas; the shortest forms drop zero fraction digits.
 */
#include "core/Amount.h"

#include <charconv>
#include <limits>

namespace corvalis {
namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

bool isDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// Rounds the decimal digit string `digits` with `point` digits before the
// decimal point to a raw value with four decimals; false on overflow.
bool digitsToRaw(const std::u16string& digits, long point, int64_t* out) {
    // Raw value = the digits up to position point+4, rounded by the next one.
    const long keep = point + 4;
    // Every digit lies below the fourth decimal: 1e-6 gives point -5 and keep -1, so the result is
    // 0.
    if (keep < 0) {
        *out = 0;
        return true;
    }
    int64_t v = 0;
    for (long i = 0; i < keep; ++i) {
        int d = i < long(digits.size()) ? digits[size_t(i)] - u'0' : 0;
        // Stops before v * 10 + d would pass the int64 maximum.
        if (v > (kMax - d) / 10)
            return false;
        v = v * 10 + d;
    }
    // Rounds the magnitude half up: "12.34567" has digits 1234567 and point 2, so keep 6 gives
    // 123456, and the next digit 7 makes 123457.
    if (keep < long(digits.size()) && digits[size_t(keep)] >= u'5') {
        if (v == kMax)
            return false;
        ++v;
    }
    *out = v;
    return true;
}

} // namespace

std::optional<Amount> Amount::parse(std::u16string_view t) {
    size_t i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-'))
        negative = t[i++] == u'-';
    std::u16string digits;
    long point = -1;
    bool anyDigit = false;
    for (; i < t.size(); ++i) {
        char16_t c = t[i];
        if (isDigit(c)) {
            anyDigit = true;
            if (digits.empty() && c == u'0' && point < 0)
                continue; // leading zeros carry no value
            if (digits.size() > 4000)
                return std::nullopt;
            digits.push_back(c);
        } else if (c == u'.' && point < 0) {
            // A second point ends the scan, and the remaining text then fails the end check.
            point = long(digits.size());
        } else {
            break;
        }
    }
    // A lone sign, a lone point or empty text has no digit and is rejected.
    if (!anyDigit)
        return std::nullopt;
    if (point < 0)
        point = long(digits.size());
    if (i < t.size() && (t[i] == u'e' || t[i] == u'E')) {
        ++i;
        bool expNeg = false;
        if (i < t.size() && (t[i] == u'+' || t[i] == u'-'))
            expNeg = t[i++] == u'-';
        if (i >= t.size() || !isDigit(t[i]))
            return std::nullopt;
        long e = 0;
        // The exponent stops growing at 100000 or more, so a huge one ends in overflow or zero
        // instead of wrapping.
        for (; i < t.size() && isDigit(t[i]); ++i)
            if (e < 100000)
                e = e * 10 + (t[i] - u'0');
        point += expNeg ? -e : e;
    }
    if (i != t.size())
        return std::nullopt;
    // Leading zeros after the point were kept in `digits`, so `point` still counts right.
    int64_t raw = 0;
    if (!digitsToRaw(digits, point, &raw))
        return std::nullopt;
    return fromRaw(negative ? -raw : raw);
}

Amount Amount::parseOr(const QString& text, Amount fallback) {
    auto v = parse(text.trimmed());
    return v ? *v : fallback;
}

namespace {

QString formatDecimals(int64_t raw, int decimals, bool thousands) {
    // raw has four decimals; round half away from zero to `decimals`.
    const bool negative = raw < 0;
    uint64_t mag = negative ? uint64_t(0) - uint64_t(raw) : uint64_t(raw);
    uint64_t div = 1;
    for (int i = decimals; i < 4; ++i)
        div *= 10;
    // With decimals 2: raw 12345 gives div 100 and (12345 + 50) / 100 = 123, printed 1.23; raw
    // 12350 gives 124.
    uint64_t rounded = (mag + div / 2) / div; // in units of 10^-decimals
    uint64_t scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    QString whole = QString::number(rounded / scale);
    if (thousands)
        for (qsizetype pos = whole.size() - 3; pos > 0; pos -= 3)
            whole.insert(pos, u',');
    // No sign when rounding reaches zero: raw -40 prints 0.00.
    QString out = (negative && rounded != 0) ? QStringLiteral("-") + whole : whole;
    if (decimals > 0)
        out += u'.' + QString::number(rounded % scale).rightJustified(decimals, u'0');
    return out;
}

} // namespace

QString Amount::format(bool thousands) const {
    return formatDecimals(raw_, 2, thousands);
}

QString Amount::formatFourDecimals() const {
    return formatDecimals(raw_, 4, false);
}

std::string Amount::toShortestUtf8() const {
    const bool negative = raw_ < 0;
    const uint64_t mag = negative ? uint64_t(0) - uint64_t(raw_) : uint64_t(raw_);
    char text[32];
    char* end = text;
    if (negative)
        *end++ = '-';
    end = std::to_chars(end, text + sizeof text, mag / uint64_t(kScale)).ptr;
    // Fraction digits are written from the tenths down and stop once the rest is zero, so a
    // fraction of 5000 prints .5.
    uint64_t fraction = mag % uint64_t(kScale);
    if (fraction != 0) {
        *end++ = '.';
        for (uint64_t digit = uint64_t(kScale) / 10; digit > 0 && fraction != 0; digit /= 10) {
            *end++ = char('0' + fraction / digit);
            fraction %= digit;
        }
    }
    return std::string(text, end);
}

std::string Amount::formatPlainUtf8() const {
    // As formatDecimals(raw_, 2, false): hundredths, half away from zero.
    const bool negative = raw_ < 0;
    const uint64_t mag = negative ? uint64_t(0) - uint64_t(raw_) : uint64_t(raw_);
    const uint64_t hundredths = (mag + 50) / 100;
    char text[32];
    char* end = text;
    if (negative && hundredths != 0)
        *end++ = '-';
    // Both hundredths digits are always written: raw 12345 gives 123 hundredths, printed 1.23.
    end = std::to_chars(end, text + sizeof text, hundredths / 100).ptr;
    *end++ = '.';
    *end++ = char('0' + hundredths % 100 / 10);
    *end++ = char('0' + hundredths % 10);
    return std::string(text, end);
}

QString Amount::toShortestString() const {
    QString s = formatDecimals(raw_, 4, false);
    // Trailing zeros and then a bare point go, so 1.5000 becomes 1.5 and 2.0000 becomes 2.
    while (s.endsWith(u'0'))
        s.chop(1);
    if (s.endsWith(u'.'))
        s.chop(1);
    return s == QStringLiteral("-0") ? QStringLiteral("0") : s;
}

} // namespace corvalis
