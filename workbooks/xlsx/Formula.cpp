/*
 * Evaluates a small arithmetic subset of formulas against one Worksheet. A recursive-descent
 * Parser (expression, term, unary, primary) reads the text. Each cell reference calls back into
 * State::cell, which either parses a stored number or evaluates that cell's formula with a new
 * Parser on the same State. State carries the shared budget: nesting depth, accumulated work, and
 * a memo of formula cells that both caches results and detects cycles. A limit that is met throws
 * Stop, which only State::guarded catches, turning it into a failure that lasts as long as the
 * evaluator.
 */
#include "workbooks/xlsx/Formula.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <string>
#include <unordered_map>

namespace corvalis::xlsx {

namespace {

// Unwinds the whole evaluation when a limit is met; caught in the public calls.
struct Stop {
    // Which limit was met; guarded copies it into both failure and sticky.
    FormulaFailure why;
};

// Accepts only text that from_chars consumes entirely and that is finite. "12abc", an empty
// string, and a value out of double range all give nullopt.
std::optional<double> parseNumber(const std::string& text) {
    double v = 0;
    auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

} // namespace

struct FormulaEvaluator::State {
    State(const Worksheet& s, FormulaLimits l) : sheet(s), limits(l) {}

    const Worksheet& sheet;
    FormulaLimits limits;
    // Current nesting, counted up and down by Deeper.
    int depth = 0;
    // Steps spent across every call on this evaluator and never reset, so maxWork bounds the
    // evaluator's whole life rather than one formula.
    int64_t work = 0;
    // failure describes the last public call. sticky, once set by a Stop, replaces the result of
    // every later call.
    FormulaFailure failure = FormulaFailure::None;
    FormulaFailure sticky = FormulaFailure::None;

    // A formula cell is Computing from the moment its formula is entered
    // until its value is known; meeting it again in between is a cycle.
    struct Memo {
        bool computing = true;
        std::optional<double> value;
    };
    // Keyed by row in the high 32 bits and column in the low 32 bits. Row 3, column 2 gives key
    // 0x0000000300000002.
    std::unordered_map<uint64_t, Memo> memo;

    void spend(int64_t steps) {
        work += steps;
        if (work > limits.maxWork)
            throw Stop{FormulaFailure::TooMuchWork};
    }

    // One level of recursion, given back when the scope ends.
    class Deeper {
    public:
        explicit Deeper(State& s) : s_(s) {
            // Throwing before the increment leaves depth unchanged. The destructor undoes each
            // increment that happened, including while a Stop unwinds.
            if (s_.depth >= s_.limits.maxDepth)
                throw Stop{FormulaFailure::TooDeep};
            ++s_.depth;
        }
        ~Deeper() { --s_.depth; }
        Deeper(const Deeper&) = delete;
        Deeper& operator=(const Deeper&) = delete;

    private:
        State& s_;
    };

    std::optional<double> formula(std::string_view text);
    std::optional<double> cell(int row, int col, bool inRange);

    // Every public call enters here. A nullopt returned without a throw means the formula is
    // outside the subset or an operand was unusable, and it is reported as Unsupported. After a
    // Stop, memo can keep entries still marked computing; because sticky makes every later call
    // return at once, those entries are never read as cycles.
    template <class F> std::optional<double> guarded(F&& f) {
        if (sticky != FormulaFailure::None) {
            failure = sticky;
            return std::nullopt;
        }
        try {
            auto v = f();
            failure = v ? FormulaFailure::None : FormulaFailure::Unsupported;
            return v;
        } catch (const Stop& stop) {
            sticky = failure = stop.why;
            depth = 0;
            return std::nullopt;
        }
    }
};

namespace {

using State = FormulaEvaluator::State;

class Parser {
public:
    Parser(State& state, std::string_view text) : st_(state), s_(text) {}

    std::optional<double> run() {
        // Charges the text length plus one, so even an empty formula costs a step. With memo, each
        // formula cell's text is charged once.
        st_.spend(int64_t(s_.size()) + 1);
        auto v = expression();
        skipBlanks();
        // Trailing text fails the whole formula, so "1+2)" gives nullopt, not 3.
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
        // Left-associative: "10-2-3" is (10-2)-3 = 5. Once an operand fails, the loop stops and
        // the nullopt is returned.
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
                // Division by zero fails like an unsupported operand instead of producing
                // infinity.
                if (!r || *r == 0)
                    return std::nullopt;
                v = *v / *r;
            } else {
                break;
            }
        }
        return v;
    }
    // Every way back into expression() (signs, parentheses, SUM arguments,
    // another cell's formula) passes here, so this one guard bounds the stack.
    std::optional<double> unary() {
        State::Deeper level(st_);
        if (eat('-')) {
            // Each sign takes one depth level, so "--5" is 5 at two extra levels.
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
        // Works on the local cursor j and commits pos_ only after a whole reference parses, so a
        // failed attempt leaves the parser where it was.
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
            // Scans the longest [$]letters[$]digits run and lets parseCell judge it. "SUM1"
            // therefore reads as column SUM (13403), row 1.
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
        // Only the rows and cells the sheet holds inside the range are
        // visited: a range over the whole grid costs what the sheet contains.
        const auto& rows = st_.sheet.rows();
        auto row = std::lower_bound(rows.begin(), rows.end(), r.row1,
                                    [](const Row& x, int n) { return x.number < n; });
        // lower_bound assumes rows are ordered by number and the cells of a row by col. Cells the
        // sheet does not hold add nothing, which matches their value of 0. Each row and each cell
        // visited spends one step.
        for (; row != rows.end() && row->number <= r.row2; ++row) {
            st_.spend(1);
            auto c = std::lower_bound(row->cells.begin(), row->cells.end(), r.col1,
                                      [](const Cell& x, int n) { return x.col < n; });
            for (; c != row->cells.end() && c->col <= r.col2; ++c) {
                st_.spend(1);
                // inRange is true, so text and boolean cells count as 0 here instead of failing.
                auto v = st_.cell(row->number, c->col, true);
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
        // from_chars accepts forms such as "12", ".5" or "1e3", while a lone "." fails. Signs were
        // already taken by unary.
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
                // An empty argument list, as in "SUM()", gives 0.
                if (eat(')'))
                    return 0.0;
                do {
                    const size_t save = pos_;
                    auto ref = reference();
                    skipBlanks();
                    // An argument that is a bare reference followed by ',', ';' or ')' is summed
                    // as a range. Anything else, such as "A1*2", rewinds to save and is parsed as
                    // an expression, where a multi-cell range is refused.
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
            return st_.cell(ref->row1, ref->col1, false);
        }
        return std::nullopt;
    }

    State& st_;
    std::string_view s_;
    size_t pos_ = 0;
};

} // namespace

std::optional<double> FormulaEvaluator::State::formula(std::string_view text) {
    return Parser(*this, text).run();
}

std::optional<double> FormulaEvaluator::State::cell(int row, int col, bool inRange) {
    const Cell* c = sheet.cell(row, col);
    if (!c)
        return 0.0;
    switch (c->type) {
    case CellType::Number:
        // The number is parsed from the cell's stored text with parseNumber, so stored text it
        // cannot read gives nullopt.
        return parseNumber(c->value.string());
    case CellType::Empty: {
        // An empty cell without a formula counts as 0.
        if (c->formula.empty())
            return 0.0;
        const uint64_t key = (uint64_t(uint32_t(row)) << 32) | uint32_t(col);
        auto known = memo.find(key);
        if (known != memo.end()) {
            // Meeting a cell again while it is being computed is a cycle, for example A1 = B1 and
            // B1 = A1.
            if (known->second.computing)
                throw Stop{FormulaFailure::Circular};
            // The result is cached even when it is a nullopt, so a formula that cannot be computed
            // is parsed only once.
            return known->second.value;
        }
        memo.emplace(key, Memo{});
        auto v = formula(c->formula);
        // The key is looked up again instead of reusing an iterator from emplace, because the
        // nested formula may insert into memo and rehash it.
        memo[key] = Memo{false, v};
        return v;
    }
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

// State is complete only in this file, so the destructor is defaulted here where unique_ptr can
// destroy it.
FormulaEvaluator::FormulaEvaluator(const Worksheet& sheet, FormulaLimits limits)
    : state_(std::make_unique<State>(sheet, limits)) {}

FormulaEvaluator::~FormulaEvaluator() = default;

std::optional<double> FormulaEvaluator::evaluate(std::string_view formula) {
    return state_->guarded([&] { return state_->formula(formula); });
}

std::optional<double> FormulaEvaluator::cellValue(int row, int col) {
    return state_->guarded([&] { return state_->cell(row, col, false); });
}

FormulaFailure FormulaEvaluator::failure() const {
    return state_->failure;
}

// Each one-shot call builds a new evaluator: no memo is shared, and work starts again at 0.
std::optional<double> evaluateFormula(const Worksheet& sheet, std::string_view formula) {
    return FormulaEvaluator(sheet).evaluate(formula);
}

std::optional<double> numericValue(const Worksheet& sheet, int row, int col) {
    return FormulaEvaluator(sheet).cellValue(row, col);
}

} // namespace corvalis::xlsx
