#include "workbooks/xlsx/Formula.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <string>

namespace corvalis::xlsx {
namespace {

constexpr int kMaxDepth = 64; // formulas referring to formulas, at most this deep

std::optional<double> cellValue(const Worksheet& sheet, int row, int col, int depth, bool inRange);

class Parser {
public:
    Parser(const Worksheet& sheet, std::string_view text, int depth)
        : sheet_(sheet), s_(text), depth_(depth) {}

    std::optional<double> run() {
        auto v = expression();
        skipBlanks();
        if (!v || pos_ != s_.size())
            return std::nullopt;
        return v;
    }

private:
    void skipBlanks() {
        while (pos_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[pos_])))
            ++pos_;
    }
    bool eat(char c) {
        skipBlanks();
        if (pos_ < s_.size() && s_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    std::optional<double> expression() {
        auto v = term();
        while (v) {
            if (eat('+')) {
                auto r = term();
                v = r ? std::optional<double>(*v + *r) : std::nullopt;
            } else if (eat('-')) {
                auto r = term();
                v = r ? std::optional<double>(*v - *r) : std::nullopt;
            } else {
                break;
            }
        }
        return v;
    }
    std::optional<double> term() {
        auto v = unary();
        while (v) {
            if (eat('*')) {
                auto r = unary();
                v = r ? std::optional<double>(*v * *r) : std::nullopt;
            } else if (eat('/')) {
                auto r = unary();
                if (!r || *r == 0)
                    return std::nullopt;
                v = *v / *r;
            } else {
                break;
            }
        }
        return v;
    }
    std::optional<double> unary() {
        if (eat('-')) {
            auto v = unary();
            return v ? std::optional<double>(-*v) : std::nullopt;
        }
        if (eat('+'))
            return unary();
        return primary();
    }
    // A cell or range reference at the current position (after blanks).
    std::optional<RangeAddress> reference() {
        skipBlanks();
        size_t j = pos_;
        auto part = [&]() -> std::optional<CellAddress> {
            const size_t start = j;
            if (j < s_.size() && s_[j] == '$')
                ++j;
            while (j < s_.size() && std::isalpha(static_cast<unsigned char>(s_[j])))
                ++j;
            if (j < s_.size() && s_[j] == '$')
                ++j;
            while (j < s_.size() && std::isdigit(static_cast<unsigned char>(s_[j])))
                ++j;
            return parseCell(s_.substr(start, j - start));
        };
        auto a = part();
        if (!a)
            return std::nullopt;
        RangeAddress r{a->row, a->col, a->row, a->col};
        if (j < s_.size() && s_[j] == ':') {
            ++j;
            auto b = part();
            if (!b)
                return std::nullopt;
            r = {std::min(a->row, b->row), std::min(a->col, b->col), std::max(a->row, b->row),
                 std::max(a->col, b->col)};
        }
        pos_ = j;
        return r;
    }
    std::optional<double> sumRange(const RangeAddress& r) {
        double total = 0;
        // Only the rows the sheet holds are visited: a range over the whole
        // grid costs what the sheet contains.
        for (const Row& row : sheet_.rows()) {
            if (row.number < r.row1)
                continue;
            if (row.number > r.row2)
                break;
            for (const Cell& c : row.cells) {
                if (c.col < r.col1 || c.col > r.col2)
                    continue;
                auto v = cellValue(sheet_, row.number, c.col, depth_ + 1, true);
                if (!v)
                    return std::nullopt;
                total += *v;
            }
        }
        return total;
    }
    std::optional<double> primary() {
        skipBlanks();
        if (pos_ >= s_.size())
            return std::nullopt;
        if (eat('(')) {
            auto v = expression();
            return v && eat(')') ? v : std::nullopt;
        }
        const char c = s_[pos_];
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') {
            double v = 0;
            auto r = std::from_chars(s_.data() + pos_, s_.data() + s_.size(), v);
            if (r.ec != std::errc())
                return std::nullopt;
            pos_ = size_t(r.ptr - s_.data());
            return v;
        }
        // SUM( ... )
        if (s_.size() - pos_ >= 4) {
            std::string name(s_.substr(pos_, 3));
            for (char& ch : name)
                ch = char(std::toupper(static_cast<unsigned char>(ch)));
            size_t j = pos_ + 3;
            while (j < s_.size() && s_[j] == ' ')
                ++j;
            if (name == "SUM" && j < s_.size() && s_[j] == '(') {
                pos_ = j + 1;
                double total = 0;
                if (eat(')'))
                    return 0.0;
                do {
                    const size_t save = pos_;
                    auto ref = reference();
                    skipBlanks();
                    if (ref && pos_ < s_.size() &&
                        (s_[pos_] == ',' || s_[pos_] == ';' || s_[pos_] == ')')) {
                        auto v = sumRange(*ref);
                        if (!v)
                            return std::nullopt;
                        total += *v;
                    } else {
                        pos_ = save;
                        auto v = expression();
                        if (!v)
                            return std::nullopt;
                        total += *v;
                    }
                } while (eat(',') || eat(';'));
                return eat(')') ? std::optional<double>(total) : std::nullopt;
            }
        }
        if (auto ref = reference()) {
            if (ref->row1 != ref->row2 || ref->col1 != ref->col2)
                return std::nullopt; // a range outside SUM
            return cellValue(sheet_, ref->row1, ref->col1, depth_ + 1, false);
        }
        return std::nullopt;
    }

    const Worksheet& sheet_;
    std::string_view s_;
    size_t pos_ = 0;
    int depth_;
};

std::optional<double> parseNumber(const std::string& text) {
    double v = 0;
    auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<double> cellValue(const Worksheet& sheet, int row, int col, int depth, bool inRange) {
    if (depth > kMaxDepth)
        return std::nullopt;
    const Cell* c = sheet.cell(row, col);
    if (!c)
        return 0.0;
    switch (c->type) {
    case CellType::Number:
        return parseNumber(c->value);
    case CellType::Empty:
        if (c->formula.empty())
            return 0.0;
        return Parser(sheet, c->formula, depth).run();
    case CellType::String:
    case CellType::Boolean:
        // SUM passes over texts and booleans in ranges, as the spreadsheet does.
        if (inRange)
            return 0.0;
        return std::nullopt;
    case CellType::Error:
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

std::optional<double> evaluateFormula(const Worksheet& sheet, std::string_view formula) {
    return Parser(sheet, formula, 0).run();
}

std::optional<double> numericValue(const Worksheet& sheet, int row, int col) {
    return cellValue(sheet, row, col, 0, false);
}

} // namespace corvalis::xlsx
