/*
 * Converts between A1-style names and 1-based row and column numbers, and rewrites the references
 * inside formula text. The parsers check against the grid bounds kMaxRows and kMaxColumns and
 * return 0 or nullopt for anything malformed. rewrite makes one left-to-right scan that tracks a
 * pending sheet qualifier. It recognises cell parts, cell ranges and row ranges where a token
 * starts and hands each part to a callback that may change it. Literals and all other tokens are
 * copied through, and shiftRows and translateFormula are callbacks over that scan.
 */
#include "workbooks/xlsx/CellRef.h"

#include <cctype>
#include <functional>

namespace corvalis::xlsx {

// Bijective base 26 with no zero digit, so each step subtracts one before dividing. For 28, r is 1
// ('B'), then col becomes 1 and gives 'A', so the result is "AB". Zero or a negative input yields
// an empty string.
std::string columnLetters(int col) {
    std::string s;
    while (col > 0) {
        const int r = (col - 1) % 26;
        s.insert(s.begin(), char('A' + r));
        col = (col - 1) / 26;
    }
    return s;
}

int columnNumber(std::string_view letters) {
    // More than three letters is refused before anything is accumulated, which also keeps col far
    // from int overflow.
    if (letters.empty() || letters.size() > 3)
        return 0;
    int col = 0;
    for (char c : letters) {
        const char u = char(std::toupper(static_cast<unsigned char>(c)));
        if (u < 'A' || u > 'Z')
            return 0;
        // Letters are read case-insensitively. "xfd" builds 24*676 + 6*26 + 4 = 16384, exactly
        // kMaxColumns, while "XFE" gives 16385 and becomes 0 below.
        col = col * 26 + (u - 'A' + 1);
    }
    return col <= kMaxColumns ? col : 0;
}

std::string cellName(int row, int col) {
    return columnLetters(col) + std::to_string(row);
}

std::optional<CellAddress> parseCell(std::string_view t) {
    // Accepts [$]LETTERS[$]DIGITS with nothing before or after it. "$c$17" gives row 17, column 3,
    // while "A0", "A", "17" and "A1 " all give nullopt.
    size_t i = 0;
    if (i < t.size() && t[i] == '$')
        ++i;
    const size_t letters = i;
    while (i < t.size() && std::isalpha(static_cast<unsigned char>(t[i])))
        ++i;
    const int col = columnNumber(t.substr(letters, i - letters));
    if (i < t.size() && t[i] == '$')
        ++i;
    const size_t digits = i;
    long row = 0;
    // At most eight digits are read, which keeps row within long. A ninth digit leaves i short of
    // the end, so the whole text is refused.
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])) && i - digits < 8)
        row = row * 10 + (t[i++] - '0');
    if (col == 0 || i == digits || i != t.size() || row < 1 || row > kMaxRows)
        return std::nullopt;
    return CellAddress{int(row), col};
}

std::optional<RangeAddress> parseRange(std::string_view t) {
    // Without a colon, find returns npos, substr(0, npos) is the whole text, and the range is that
    // one cell.
    const size_t colon = t.find(':');
    auto a = parseCell(t.substr(0, colon));
    if (!a)
        return std::nullopt;
    auto b = colon == std::string_view::npos ? a : parseCell(t.substr(colon + 1));
    if (!b)
        return std::nullopt;
    // The corners are normalised, so "C5:A1" yields rows 1..5 and columns 1..3, the same as
    // "A1:C5".
    return RangeAddress{std::min(a->row, b->row), std::min(a->col, b->col),
                        std::max(a->row, b->row), std::max(a->col, b->col)};
}

std::string rangeName(const RangeAddress& r) {
    if (r.row1 == r.row2 && r.col1 == r.col2)
        return cellName(r.row1, r.col1);
    return cellName(r.row1, r.col1) + ':' + cellName(r.row2, r.col2);
}

namespace {

// Characters that may continue a name, number or sheet name. A reference part must neither follow
// nor be followed by one, so the "1" in "Sheet1" and the "A1" in "A1B" are never taken as
// references.
bool isNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '\\';
}

// One reference part found in a formula: [$]LETTERS[$]DIGITS or a bare row
// [$]DIGITS on either side of ':' in a row range.
struct Part {
    bool colAbs = false, rowAbs = false;
    std::string letters; // empty for a row-only part
    long row = 0;
};

// Walks `f` and calls `edit` for every reference part with the sheet name it is
// qualified with (empty when none); `edit` may change the part. Everything else
// is copied unchanged.
std::string rewrite(std::string_view f, const std::function<void(Part&, std::string_view)>& edit) {
    std::string out;
    out.reserve(f.size() + 8);
    std::string sheet;      // qualifier of the reference being read
    bool qualified = false; // a "name!" was just read
    size_t i = 0;
    // Writes a part back in canonical form: the '$' marks are kept, the letters are already
    // upper-cased by cellPart, and the row is printed as a decimal without leading zeros, so "a01"
    // comes out as "A1".
    auto emit = [&](const Part& p) {
        if (!p.letters.empty()) {
            if (p.colAbs)
                out += '$';
            out += p.letters;
        }
        if (p.rowAbs)
            out += '$';
        out += std::to_string(p.row);
    };
    // Reads [$]DIGITS at `at` into p and returns the number of characters consumed, counting the
    // '$'. It returns 0 when there are no digits or the row is 0, and like parseCell it reads at
    // most eight digits.
    auto rowPart = [&](size_t at, Part& p) -> size_t {
        size_t j = at;
        p = Part{};
        if (j < f.size() && f[j] == '$') {
            p.rowAbs = true;
            ++j;
        }
        const size_t d0 = j;
        while (j < f.size() && std::isdigit(static_cast<unsigned char>(f[j])) && j - d0 < 8)
            p.row = p.row * 10 + (f[j++] - '0');
        if (j == d0 || p.row < 1)
            return 0;
        return j - at;
    };
    // Tries to read a cell part at i; returns its length or 0.
    auto cellPart = [&](size_t at, Part& p) -> size_t {
        size_t j = at;
        p = Part{};
        if (j < f.size() && f[j] == '$') {
            p.colAbs = true;
            ++j;
        }
        const size_t l0 = j;
        while (j < f.size() && std::isalpha(static_cast<unsigned char>(f[j])) && j - l0 < 4)
            ++j;
        // Reading stops at four letters, and a fourth letter means the run is too long for a
        // column, so "ABCD1" is not a reference.
        if (j == l0 || j - l0 > 3)
            return 0;
        p.letters = std::string(f.substr(l0, j - l0));
        for (char& c : p.letters)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        if (columnNumber(p.letters) == 0)
            return 0;
        Part rowOnly;
        const size_t rowLength = rowPart(j, rowOnly);
        if (rowLength == 0)
            return 0;
        p.rowAbs = rowOnly.rowAbs;
        p.row = rowOnly.row;
        j += rowLength;
        // A part followed by a name character, '(' or '!' is something else. Without this check,
        // "LOG10(" would read as column LOG, row 10, and "A1!" is a sheet name.
        if (j < f.size() && (isNameChar(f[j]) || f[j] == '(' || f[j] == '!'))
            return 0;
        return j - at;
    };
    while (i < f.size()) {
        const char c = f[i];
        if (c == '"') { // string literal, "" escapes a quote
            size_t j = i + 1;
            while (j < f.size()) {
                if (f[j] == '"') {
                    if (j + 1 < f.size() && f[j + 1] == '"') {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // An unterminated literal runs to the end of the formula and is copied whole; min
            // keeps j inside the text.
            j = std::min(j + 1, f.size());
            out.append(f.substr(i, j - i));
            i = j;
            qualified = false;
            continue;
        }
        if (c == '\'') { // quoted sheet name, '' escapes a quote
            std::string name;
            size_t j = i + 1;
            while (j < f.size()) {
                if (f[j] == '\'') {
                    if (j + 1 < f.size() && f[j + 1] == '\'') {
                        name += '\'';
                        j += 2;
                        continue;
                    }
                    break;
                }
                name += f[j++];
            }
            j = std::min(j + 1, f.size());
            out.append(f.substr(i, j - i));
            i = j;
            // Only a quoted name followed by '!' becomes the qualifier for the next reference.
            // `name` holds it with doubled quotes undone, so it compares equal to a plain sheet
            // name.
            if (i < f.size() && f[i] == '!') {
                out += '!';
                ++i;
                sheet = name;
                qualified = true;
            }
            continue;
        }
        // A token starts where the previous character can neither continue a name nor be a '$'.
        // Because of this, the later characters inside "Sheet1", "LOG10" or "$A$1" are never read
        // again as references.
        const bool atTokenStart = i == 0 || !(isNameChar(f[i - 1]) || f[i - 1] == '$');
        if (atTokenStart) {
            Part a, b;
            // Row range "$11:$16" or "11:16".
            if (size_t la = rowPart(i, a); la && i + la < f.size() && f[i + la] == ':') {
                // The second row must not run into a name character, so "1:2A" is not a row range.
                // Both rows get the same qualifier, so in "Data!3:5" each end belongs to Data.
                if (size_t lb = rowPart(i + la + 1, b);
                    lb && !(i + la + 1 + lb < f.size() && isNameChar(f[i + la + 1 + lb]))) {
                    std::string_view q = qualified ? std::string_view(sheet) : std::string_view();
                    edit(a, q);
                    edit(b, q);
                    emit(a);
                    out += ':';
                    emit(b);
                    i += la + 1 + lb;
                    qualified = false;
                    continue;
                }
            }
            if (size_t la = cellPart(i, a)) {
                std::string_view q = qualified ? std::string_view(sheet) : std::string_view();
                edit(a, q);
                emit(a);
                i += la;
                // The second corner shares the first corner's qualifier. When what follows ':' is
                // not a cell part, the ':' stays at i and is copied by the fallback branch.
                if (i < f.size() && f[i] == ':') {
                    if (size_t lb = cellPart(i + 1, b)) {
                        edit(b, q);
                        out += ':';
                        emit(b);
                        i += 1 + lb;
                    }
                }
                qualified = false;
                continue;
            }
            // An unquoted sheet name followed by '!'.
            size_t j = i;
            while (j < f.size() && isNameChar(f[j]))
                ++j;
            if (j > i && j < f.size() && f[j] == '!') {
                sheet = std::string(f.substr(i, j - i));
                out.append(f.substr(i, j - i + 1));
                i = j + 1;
                qualified = true;
                continue;
            }
            // Plain numbers also end up here. Digits and '.' are name characters, so "1.5" or "12"
            // is copied as one run and never edited.
            if (j > i) { // a function name, a number or another identifier
                out.append(f.substr(i, j - i));
                i = j;
                qualified = false;
                continue;
            }
        }
        // Any other character, such as an operator, comma or blank, is copied and ends a pending
        // qualifier, so in "Sheet2! A1" the A1 is unqualified.
        out += c;
        ++i;
        qualified = false;
    }
    return out;
}

} // namespace

std::string shiftRows(std::string_view formula, int at, int count, std::string_view sheet,
                      bool unqualifiedIsSheet) {
    return rewrite(formula, [&](Part& p, std::string_view q) {
        // Unqualified references belong to the edited sheet only when unqualifiedIsSheet is set.
        // With at = 5 and count = 2, A5 becomes A7 and A4 stays. "$5" moves as well, because '$'
        // marks do not stop an insertion shift. Rows are capped at kMaxRows.
        const bool ours = q.empty() ? unqualifiedIsSheet : q == sheet;
        if (ours && p.row >= at)
            p.row = std::min<long>(p.row + count, kMaxRows);
    });
}

std::string translateFormula(std::string_view formula, int rowDelta, int colDelta) {
    // Qualifiers are ignored, so references to other sheets move too. With rowDelta 2 and colDelta
    // 1, B3 becomes C5, $B3 becomes $B5 and B$3 becomes C$3. Results are clamped, so A1 moved up
    // three rows stays A1. Row-only parts have no letters, so only their row moves.
    return rewrite(formula, [&](Part& p, std::string_view) {
        if (!p.rowAbs)
            p.row = std::clamp<long>(p.row + rowDelta, 1, kMaxRows);
        if (!p.colAbs && !p.letters.empty())
            p.letters =
                columnLetters(std::clamp(columnNumber(p.letters) + colDelta, 1, kMaxColumns));
    });
}

} // namespace corvalis::xlsx
