// One worksheet: its cells (values, cached formula results, styles), rows with
// their heights, merges, column widths and page setup. Cells and rows live in
// sorted vectors of what the sheet really holds, so a hostile dimension or a
// far-away cell costs nothing; the XML around sheetData (views, margins,
// header and footer, everything we do not model) is kept as a DOM and written
// back unchanged.
#pragma once

#include "workbooks/xlsx/CellRef.h"
#include "workbooks/xlsx/Limits.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace corvalis::xlsx {

enum class CellType : uint8_t { Empty, Number, String, Boolean, Error };

// A cell's text (its value, or its formula), immutable, in 16 bytes: a text
// of up to 15 bytes (an amount, a short label, most formulas) is held inside
// it, with no allocation; a longer one is held once and shared by the cells
// that show it: the cells of one shared string all refer to the one copy the
// workbook holds, so a long string that every cell repeats costs its length
// once, not once a cell. Reads as a std::string_view.
class CellText {
public:
    CellText() noexcept { reset(); }
    CellText(std::string_view text);
    CellText(const std::string& text) : CellText(std::string_view(text)) {}
    CellText(const char* text) : CellText(std::string_view(text)) {}
    CellText(const CellText& other) noexcept;
    CellText(CellText&& other) noexcept;
    CellText& operator=(const CellText& other) noexcept;
    CellText& operator=(CellText&& other) noexcept;
    ~CellText() { release(); }

    std::string_view str() const noexcept;
    operator std::string_view() const noexcept { return str(); }
    std::string string() const { return std::string(str()); }
    bool empty() const noexcept { return size() == 0; }
    size_t size() const noexcept { return str().size(); }
    const char* data() const noexcept { return str().data(); }
    void clear() noexcept {
        release();
        reset();
    }

    friend bool operator==(const CellText& a, const CellText& b) { return a.str() == b.str(); }
    friend bool operator==(const CellText& a, std::string_view b) { return a.str() == b; }
    friend bool operator==(const CellText& a, const std::string& b) { return a.str() == b; }
    friend bool operator==(const CellText& a, const char* b) { return a.str() == b; }
    friend std::ostream& operator<<(std::ostream& out, const CellText& t) { return out << t.str(); }

private:
    struct Shared;
    static constexpr unsigned char kShared = 0xff; // the last byte, for a shared text
    static constexpr size_t kInside = 15;
    void reset() noexcept {
        bytes_[0] = 0;
        bytes_[kInside] = 0;
    }
    bool shared() const noexcept { return bytes_[kInside] == kShared; }
    Shared* block() const noexcept;
    void release() noexcept;
    alignas(8) unsigned char bytes_[16];
};

// The shared string table as the sheets refer to it.
using SharedStrings = std::vector<CellText>;

// The running count of a workbook's budgets (Limits.h) while its parts are
// read. Every add raises XlsxError TooLarge once its budget is passed.
class ReadBudget {
public:
    explicit ReadBudget(const BookLimits& limits = {}) : limits_(limits) {}
    const BookLimits& limits() const { return limits_; }
    void addCells(int64_t n);
    void addText(int64_t bytes);

private:
    BookLimits limits_;
    int64_t cells_ = 0;
    int64_t text_ = 0;
};

struct Cell {
    int col = 0; // 1-based
    CellType type = CellType::Empty;
    uint32_t style = 0;
    CellText value;   // number text as written, UTF-8 text, "0"/"1", "#N/A"...
    CellText formula; // without the leading '='; empty when none
    bool operator==(const Cell&) const = default;
};

struct Row {
    int number = 0; // 1-based
    double height = 0;
    bool hasHeight = false;
    bool customHeight = false;
    // Attributes we carry without meaning (s, customFormat, hidden, ...).
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<Cell> cells; // sorted by col
};

struct PageSetup {
    int paperSize = 9; // A4
    bool landscape = true;
    int scale = 100; // percent; the spreadsheet ignores it while fitToPage is on
    bool centerHorizontally = false;
    // Fit to fitToWidth pages across and fitToHeight down (0: as many as needed).
    bool fitToPage = false;
    int fitToWidth = 1;
    int fitToHeight = 1;
};

// Page margins in inches, as the file holds them; header and footer are the
// distances of their text from the paper's edge.
struct PageMargins {
    double left = 0.7, right = 0.7, top = 0.75, bottom = 0.75, header = 0.3, footer = 0.3;
};

class Styles;

class Worksheet {
public:
    explicit Worksheet(std::string name) : name_(std::move(name)) {}

    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }

    // Parses a worksheet part. `sharedStrings` resolves string indexes; an
    // index outside it raises SharedStringIndex. Rows beyond the grid or out of
    // order raise BadReference. The rows are parsed a chunk at a time; cells
    // and texts count against `budget` (TooLarge when it runs out).
    void load(const std::string& xml, const SharedStrings& sharedStrings, ReadBudget& budget);
    // The same with the strings given as texts, under the default budget.
    void load(const std::string& xml, const std::vector<std::string>& sharedStrings);

    // --- cells
    const Cell* cell(int row, int col) const;
    Cell& cellAt(int row, int col); // created empty (style 0) when missing
    CellType type(int row, int col) const;
    std::string text(int row, int col) const; // value text; "" for an empty cell
    uint32_t style(int row, int col) const;
    void setStyle(int row, int col, uint32_t style);
    void setNumber(int row, int col, std::string numberText);
    void setString(int row, int col, std::string text);
    void setFormula(int row, int col, std::string formula, std::string cachedNumber);
    // Empties value and formula; style, merges and heights stay.
    void clearContents(int row, int col);
    void clearContents(const RangeAddress& range);

    // --- rows
    const std::vector<Row>& rows() const { return rows_; }
    const Row* row(int number) const;
    Row& rowAt(int number);
    int lastRow() const { return rows_.empty() ? 0 : rows_.back().number; }
    double defaultRowHeight() const;
    void setDefaultRowHeight(double points);
    double rowHeight(int number) const; // explicit height or the default
    void setRowHeight(int number, double points);

    // Inserts `count` empty rows at `at`: rows, cells and merges from `at` on
    // move down, and the formulas of this sheet follow. Defined names are the
    // workbook's business (Workbook::insertRows does both).
    void insertRows(int at, int count);
    // Copies rows src..src+count-1 to dest.. (`repeat` times, one block after
    // the other): values, formulas (moved like a paste), styles, row
    // attributes and the merges lying inside the source.
    void copyRows(int src, int count, int dest, int repeat = 1);

    // --- merges
    const std::vector<RangeAddress>& merges() const { return merges_; }
    // Merges `range`, dropping any merge it overlaps (a cell belongs to one merge).
    void merge(const RangeAddress& range);

    // --- columns and page
    double columnWidth(int col) const;
    void setColumnWidth(int col, double width);
    PageSetup pageSetup() const;
    void setPageSetup(const PageSetup& setup);
    PageMargins pageMargins() const;
    void setPageMargins(const PageMargins& margins);
    // Manual page breaks between rows: each number is the last row of a page.
    std::vector<int> rowBreaks() const;
    void setRowBreaks(const std::vector<int>& lastRows);
    // Header and footer texts with the spreadsheet's codes (&P page, &N pages,
    // &L/&C/&R sections); empty texts drop the element.
    std::string oddHeader() const;
    std::string oddFooter() const;
    void setHeaderFooter(const std::string& oddHeader, const std::string& oddFooter);

    // The XML around sheetData, for parts we do not model.
    pugi::xml_document& dom() {
        defaultHeight_.reset(); // the caller may change it there
        return *dom_;
    }
    const pugi::xml_document& dom() const { return *dom_; }

private:
    std::vector<Row>::iterator findRow(int number);
    std::vector<Row>::const_iterator findRow(int number) const;
    pugi::xml_node root() const;
    pugi::xml_node ensureChild(const char* name);

    std::string name_;
    std::vector<Row> rows_; // sorted by number
    std::vector<RangeAddress> merges_;
    mutable std::optional<double> defaultHeight_;
    std::unique_ptr<pugi::xml_document> dom_ = std::make_unique<pugi::xml_document>();
};

// Serialisation helpers shared with Workbook. `intern` gives the shared
// string index of a text.
std::string escapeXml(std::string_view text);
std::string sheetXml(const Worksheet& sheet,
                     const std::function<uint32_t(const std::string&)>& intern);
// Gives `intern` every shared text of the sheet, in the order sheetXml and
// SheetXmlPieces ask for them.
void internSheetStrings(const Worksheet& sheet,
                        const std::function<uint32_t(const std::string&)>& intern);

// The same XML as sheetXml, made piece by piece (a few hundred rows at a
// time) so that a large sheet is never held whole as text. The sheet must
// stay unchanged while the pieces are taken.
class SheetXmlPieces {
public:
    SheetXmlPieces(const Worksheet& sheet, std::function<uint32_t(const std::string&)> intern);
    // Appends the next piece to `out`; false once the part is complete.
    bool next(std::string& out);

private:
    struct Piece {
        enum Kind { Text, Rows, Merges } kind;
        size_t from = 0, to = 0; // the frame's text, for Text
    };
    const Worksheet& sheet_;
    std::function<uint32_t(const std::string&)> intern_;
    std::string frame_; // the XML around the rows and the merges
    std::vector<Piece> pieces_;
    size_t piece_ = 0, row_ = 0;
};

// Text of an <is> or <si> element: plain <t>, or the runs <r><t> joined;
// phonetic runs (<rPh>) are not part of the text.
std::string richText(pugi::xml_node node);

} // namespace corvalis::xlsx
