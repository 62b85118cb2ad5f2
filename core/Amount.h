// Fixed-point number with four decimals in a signed 64-bit integer: the amounts
// of the register (thousand lei), the numbers of the settings files and the
// program version. Parsing and formatting never pass through floating point, so
// every total is exact to the last ten-thousandth.
#pragma once

#include <string>

#include <QString>
#include <compare>
#include <cstdint>
#include <optional>
#include <string_view>

namespace corvalis {

class Amount {
public:
    static constexpr int64_t kScale = 10000;

    constexpr Amount() = default;
    static constexpr Amount fromRaw(int64_t raw) {
        Amount a;
        a.raw_ = raw;
        return a;
    }
    static constexpr Amount fromInt(int64_t whole) { return fromRaw(whole * kScale); }

    constexpr int64_t raw() const { return raw_; }

    // Parses a plain decimal number: optional sign, digits, at most one '.',
    // optionally an exponent "E[+-]digits". Digits past the fourth decimal are
    // rounded half away from zero. Surrounding blanks are not accepted here.
    // nullopt when the text is not such a number or does not fit.
    static std::optional<Amount> parse(std::u16string_view text);
    static std::optional<Amount> parse(const QString& text) {
        return parse(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                         size_t(text.size())));
    }
    // Lenient parse used for settings values: trims blanks; anything that is not
    // a number gives `fallback`.
    static Amount parseOr(const QString& text, Amount fallback);

    // "#,##0.00" (thousands separated) or "0.00", rounded half away from zero.
    QString format(bool thousands) const;
    QString formatGrouped() const { return format(true); }
    QString formatPlain() const { return format(false); }
    // "0.0000"
    QString formatFourDecimals() const;
    // Shortest decimal text: "2026", "1.0001", "-0.5".
    QString toShortestString() const;
    // The same text in UTF-8, made without QString: what a workbook cell
    // holds, written hundreds of thousands of times by a large export.
    std::string toShortestUtf8() const;
    // formatPlain()'s text in UTF-8, made without QString (a listing writes
    // twelve a row).
    std::string formatPlainUtf8() const;
    // Whole part, truncated toward zero.
    constexpr int64_t wholePart() const { return raw_ / kScale; }

    constexpr Amount operator+(Amount o) const { return fromRaw(raw_ + o.raw_); }
    constexpr Amount operator-(Amount o) const { return fromRaw(raw_ - o.raw_); }
    constexpr Amount& operator+=(Amount o) {
        raw_ += o.raw_;
        return *this;
    }
    constexpr auto operator<=>(const Amount&) const = default;

private:
    int64_t raw_ = 0;
};

} // namespace corvalis
