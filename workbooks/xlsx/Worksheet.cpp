/*
 * Loads a worksheet part into a sorted row/cell model plus a small XML tree holding everything
 * else, lets callers edit cells, rows, merges, columns and page settings, and writes the part back
 * out in pieces. load parses the rows a chunk of text at a time, expands shared formulas, charges
 * cells and text to a ReadBudget, and leaves a marker where sheetData stood. Cell edits go through
 * rowAt and cellAt, which keep rows_ sorted by number and each row's cells sorted by column; other
 * settings edit the shell tree, adding new children at their schema place via insertInOrder. On
 * save, SheetXmlPieces serialises a copy of the shell with a fresh dimension and a merge marker,
 * then emits it piece by piece, splicing rows and merges in at the markers and taking
 * shared-string indexes from the intern callback. CellText keeps short text inline and longer text
 * in a reference-counted block that copies share.
 */
#include "workbooks/xlsx/Worksheet.h"

#include "workbooks/xlsx/XlsxError.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <cstring>
#include <sstream>

namespace corvalis::xlsx {
namespace {

// Namespace declarations given to a worksheet element that SheetXmlPieces builds from nothing,
// when the shell tree has no worksheet element.
const char* kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const char* kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
// Markers left in the DOM where the modelled parts are spliced in on save.
const char* kSheetDataMark = "@@CORVALIS-SHEETDATA@@";
// Placed only in the copied tree at save time; load removes mergeCells outright rather than
// marking it, since merges_ holds the ranges.
const char* kMergeMark = "@@CORVALIS-MERGES@@";

// Children of <worksheet> in schema order.
const char* kOrder[] = {"sheetPr",
                        "dimension",
                        "sheetViews",
                        "sheetFormatPr",
                        "cols",
                        "sheetData",
                        "sheetCalcPr",
                        "sheetProtection",
                        "protectedRanges",
                        "scenarios",
                        "autoFilter",
                        "sortState",
                        "dataConsolidate",
                        "customSheetViews",
                        "mergeCells",
                        "phoneticPr",
                        "conditionalFormatting",
                        "dataValidations",
                        "hyperlinks",
                        "printOptions",
                        "pageMargins",
                        "pageSetup",
                        "headerFooter",
                        "rowBreaks",
                        "colBreaks",
                        "customProperties",
                        "cellWatches",
                        "ignoredErrors",
                        "smartTags",
                        "drawing",
                        "legacyDrawing",
                        "legacyDrawingHF",
                        "picture",
                        "oleObjects",
                        "controls",
                        "webPublishItems",
                        "tableParts",
                        "extLst"};

// Linear search for the schema position of an element name; a name not in kOrder ranks one past
// the last entry, so it sorts after every known child.
int orderOf(const char* name) {
    for (int i = 0; i < int(std::size(kOrder)); ++i)
        if (std::strcmp(kOrder[i], name) == 0)
            return i;
    return int(std::size(kOrder));
}

// Adds a new child `name` to <worksheet> at its place in schema order.
pugi::xml_node insertInOrder(pugi::xml_node ws, const char* name) {
    // Inserts before the first child that ranks later: adding "cols" (4) to sheetPr, sheetData,
    // pageMargins puts it before sheetData (5). Unknown children rank last, so a new known child
    // goes before them.
    const int order = orderOf(name);
    for (auto child : ws.children())
        if (orderOf(child.name()) > order)
            return ws.insert_child_before(name, child);
    // Reached when no child ranks later, including an empty worksheet element.
    return ws.append_child(name);
}

// The whole string must be a decimal int: "12" gives 12, while "12a", " 12", "" or a value past
// int's range give `fallback`, because from_chars accepts no blanks and r.ptr must reach the end.
int toInt(const char* s, int fallback = 0) {
    int v = fallback;
    const char* end = s + std::strlen(s);
    auto r = std::from_chars(s, end, v);
    return r.ec == std::errc() && r.ptr == end ? v : fallback;
}

// An existing attribute is overwritten in place, so its position in the tag is kept; otherwise it
// is appended.
void setAttr(pugi::xml_node node, const char* name, const std::string& value) {
    if (auto a = node.attribute(name))
        a.set_value(value.c_str());
    else
        node.append_attribute(name) = value.c_str();
}

// std::to_chars with no precision writes the shortest text that reads back as the same double,
// e.g. 0.75 gives "0.75" and 15 gives "15"; 32 bytes hold the longest such form.
std::string numberText(double v) {
    char buffer[32];
    auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
    return std::string(buffer, r.ptr);
}

} // namespace

// Output serves both element text and double-quoted attribute values; single quotes stay as they
// are, since every attribute written in this file uses double quotes.
std::string escapeXml(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        // A raw carriage return would be turned into a line feed by an XML parser's line-end
        // handling, so it is written as a character reference to survive a round trip.
        case '\r':
            out += "&#13;";
            break;
        default:
            // Other control characters are not allowed in XML 1.0: write them
            // the way Excel escapes them in text (_x0001_).
            if (c < 0x20 && c != '\n' && c != '\t') {
                // A byte below 0x20 always gives seven characters, e.g. 0x01 gives "_x0001_",
                // which with the terminator fits the 8-byte buffer.
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "_x%04X_", c);
                out += buffer;
            } else {
                // Bytes from 0x20 up, including each byte of a multi-byte UTF-8 sequence, pass
                // through unchanged.
                out += char(c);
            }
        }
    }
    return out;
}

// Returns a null node when the document has no worksheet element; pugixml lookups on a null node
// yield null nodes and empty attributes, so the readers below chain child() and attribute()
// without checks.
pugi::xml_node Worksheet::root() const {
    return dom_->child("worksheet");
}

// Returns the first existing child of that name, or creates one at its schema place so the written
// part keeps the required child order.
pugi::xml_node Worksheet::ensureChild(const char* name) {
    pugi::xml_node ws = root();
    if (auto n = ws.child(name))
        return n;
    return insertInOrder(ws, name);
}

namespace {

// Where the rows of sheetData lie in the part's text: [begin, end) of the
// element's content, and the text that stands for the whole element.
struct SheetDataSpan {
    // For "<x><sheetData><row/></sheetData></x>": start 3 (the '<'), begin 14 (after '>'), end 20
    // (the '<' of the closing tag), stop 32 (just past it). For "<sheetData/>", begin, end and
    // stop all sit just past the tag.
    size_t start = 0, begin = 0, end = 0, stop = 0; // element start, content, element end
    // When false, load parses the whole part as the shell and reads no rows.
    bool found = false;
};

// Plain text search for the first opening tag; 10 is the length of "<sheetData", and the check on
// the following character skips longer names that merely begin with it.
SheetDataSpan findSheetData(const std::string& xml) {
    SheetDataSpan span;
    size_t at = 0;
    while ((at = xml.find("<sheetData", at)) != std::string::npos) {
        // A match at the very end of the text reads '\0', which fails the test, so the search
        // continues and ends at npos.
        const char next = at + 10 < xml.size() ? xml[at + 10] : '\0';
        if (next == '>' || next == '/' || std::isspace(static_cast<unsigned char>(next)))
            break;
        at += 10;
    }
    // No sheetData tag at all: span.found stays false.
    if (at == std::string::npos)
        return span;
    const size_t close = xml.find('>', at);
    if (close == std::string::npos)
        return span;
    span.start = at;
    // A self-closing tag has no content: begin equals end, so no chunk is ever parsed.
    if (xml[close - 1] == '/') { // <sheetData/>
        span.begin = span.end = close + 1;
        span.stop = close + 1;
        span.found = true;
        return span;
    }
    // The first closing tag after the opening one ends the span; sheetData does not nest.
    const size_t end = xml.find("</sheetData>", close);
    if (end == std::string::npos)
        return span;
    span.begin = close + 1;
    span.end = end;
    // 12 is the length of "</sheetData>".
    span.stop = end + 12;
    span.found = true;
    return span;
}

// Start of the next "<row" tag at or after `from`, or `limit`.
size_t nextRowTag(const std::string& xml, size_t from, size_t limit) {
    // Like findSheetData, the character after "<row" must be '>', '/' or a blank, so longer names
    // are skipped; a match at or past `limit` counts as none and `limit` is returned.
    while ((from = xml.find("<row", from)) != std::string::npos && from < limit) {
        const char c = from + 4 < limit ? xml[from + 4] : '\0';
        if (c == '>' || c == '/' || std::isspace(static_cast<unsigned char>(c)))
            return from;
        // Step past this "<row" so the next find does not return it again.
        from += 4;
    }
    return limit;
}

} // namespace

// Running total over every call on this budget; the call that crosses maxCells throws, so in load
// the cell that crossed it is counted but never stored.
void ReadBudget::addCells(int64_t n) {
    cells_ += n;
    if (cells_ > limits_.maxCells)
        throw XlsxError(ErrorKind::TooLarge, "the workbook holds more than " +
                                                 std::to_string(limits_.maxCells) + " cells");
}

// Fixes the layout at compile time: any change that grows CellText or Cell fails the build instead
// of silently growing every cell.
static_assert(sizeof(CellText) == 16 && sizeof(Cell) == 48, "a report holds many cells");

// Heap block for text longer than kInside bytes; refs counts the CellText objects pointing at it,
// starting at 1 for the one that created it, and the holder whose release drops it from 1 deletes
// it.
struct CellText::Shared {
    std::atomic<int64_t> refs{1};
    std::string text;
};

// Up to kInside bytes are copied into bytes_, with the length in the byte at kInside; longer text
// goes to a new Shared block whose pointer is stored in the first bytes, with kShared in the
// length byte marking it.
CellText::CellText(std::string_view text) {
    if (text.size() <= kInside) {
        std::memcpy(bytes_, text.data(), text.size());
        bytes_[kInside] = static_cast<unsigned char>(text.size());
        return;
    }
    Shared* b = new Shared{1, std::string(text)};
    std::memcpy(bytes_, &b, sizeof b);
    bytes_[kInside] = kShared;
}

// Shares the block and adds one reference; a relaxed increment suffices because `other` already
// holds a reference that keeps the block alive.
CellText::CellText(const CellText& other) noexcept {
    std::memcpy(bytes_, other.bytes_, sizeof bytes_);
    if (shared())
        block()->refs.fetch_add(1, std::memory_order_relaxed);
}

// Takes over the bytes, block pointer included, without touching refs; `other` is then reset so
// that destroying it does not release the block.
CellText::CellText(CellText&& other) noexcept {
    std::memcpy(bytes_, other.bytes_, sizeof bytes_);
    other.reset();
}

// The source's count is raised before this object's own block is released, so when both already
// share one block the count never reaches zero in between: refs 2 goes to 3, then back to 2.
CellText& CellText::operator=(const CellText& other) noexcept {
    if (this != &other) {
        if (other.shared())
            other.block()->refs.fetch_add(1, std::memory_order_relaxed);
        release();
        std::memcpy(bytes_, other.bytes_, sizeof bytes_);
    }
    return *this;
}

// This object's own block is released before taking over `other`'s bytes; the self check keeps a
// self-move from releasing the block it is about to keep.
CellText& CellText::operator=(CellText&& other) noexcept {
    if (this != &other) {
        release();
        std::memcpy(bytes_, other.bytes_, sizeof bytes_);
        other.reset();
    }
    return *this;
}

// The view points into bytes_ or into the shared block, so it is valid only while this object
// lives unchanged.
std::string_view CellText::str() const noexcept {
    if (shared())
        return block()->text;
    return {reinterpret_cast<const char*>(bytes_), bytes_[kInside]};
}

// memcpy reads the pointer out of the byte array without any alignment requirement on bytes_.
CellText::Shared* CellText::block() const noexcept {
    Shared* b = nullptr;
    std::memcpy(&b, bytes_, sizeof b);
    return b;
}

// acq_rel on the decrement makes every earlier write by other holders visible to the one that
// deletes; only the holder that takes refs from 1 to 0 deletes.
void CellText::release() noexcept {
    if (shared() && block()->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete block();
}

// Running byte total across calls; the message gives the limit in MiB by shifting right by 20,
// e.g. a limit of 64 << 20 bytes reads "64 MiB".
void ReadBudget::addText(int64_t bytes) {
    text_ += bytes;
    if (text_ > limits_.maxTextBytes)
        throw XlsxError(ErrorKind::TooLarge, "the workbook holds more than " +
                                                 std::to_string(limits_.maxTextBytes >> 20) +
                                                 " MiB of text and formulas");
}

// Converts the plain strings into the SharedStrings table and reads with a fresh ReadBudget of its
// own, so cells and text are counted for this sheet alone.
void Worksheet::load(const std::string& xml, const std::vector<std::string>& shared) {
    SharedStrings strings;
    strings.reserve(shared.size());
    for (const std::string& s : shared)
        strings.emplace_back(s);
    ReadBudget budget;
    load(xml, strings, budget);
}

// Each call replaces all earlier state. The rows are read from the text straight into rows_; only
// the part outside sheetData becomes a tree, and it is kept as dom_ after the rows and merges are
// taken out.
void Worksheet::load(const std::string& xml, const SharedStrings& shared, ReadBudget& budget) {
    // Cleared first so a second load starts empty; defaultHeight_ is dropped because it caches a
    // value read from the old tree.
    rows_.clear();
    merges_.clear();
    dom_ = std::make_unique<pugi::xml_document>();
    defaultHeight_.reset();
    // The rows are parsed a chunk of bytes at a time, so the tree never holds
    // a large sheet at once; the rest of the part is parsed whole (it must be
    // small).
    const SheetDataSpan span = findSheetData(xml);
    // Shell size is the part minus the whole sheetData element: a 10 MB part with 9.9 MB of
    // sheetData leaves 100 KB to compare with maxWholePartBytes.
    const size_t shellSize = span.found ? xml.size() - (span.stop - span.start) : xml.size();
    if (shellSize > budget.limits().maxWholePartBytes)
        throw XlsxError(ErrorKind::TooLarge,
                        "worksheet " + name_ + " is too large outside its rows");
    // An empty "<sheetData/>" takes the element's place, so the shell still has sheetData among
    // its siblings for the marker set at the end.
    const std::string shell =
        span.found ? xml.substr(0, span.start) + "<sheetData/>" + xml.substr(span.stop) : xml;
    if (!dom_->load_buffer(shell.data(), shell.size(), pugi::parse_default))
        throw XlsxError(ErrorKind::BadXml, "worksheet " + name_ + " is not well-formed");
    pugi::xml_node ws = root();
    if (!ws)
        throw XlsxError(ErrorKind::BadXml, "worksheet " + name_ + " has no worksheet element");

    // Shared formulas are expanded into one formula per cell, so that row
    // insertion and copying only ever deal with plain formulas.
    struct SharedFormula {
        // The master formula's text and its cell, against which each dependent cell's offset is
        // measured.
        std::string text;
        int row = 0, col = 0;
    };
    // Indexed by si and filled as masters are met; a dependent cell met before its master keeps an
    // empty formula.
    std::vector<SharedFormula> sharedFormulas;

    constexpr int kRowsPerChunk = 2000;
    size_t cursor = span.begin;
    pugi::xml_document chunk;
    // Yields the next slice of whole rows as a parsed chunk; returns false when there is no
    // sheetData or its content is used up. Each slice ends where a row tag starts, so no row is
    // ever cut in two.
    auto nextChunk = [&]() -> bool {
        if (!span.found || cursor >= span.end)
            return false;
        // Whole rows, up to kRowsPerChunk of them or the chunk's bytes
        // (a row of thousands of empty cells is a tree of thousands of nodes).
        size_t stop = cursor;
        // Step n == 0 finds the start of the current row; each later step moves past one row, so a
        // chunk holds at most kRowsPerChunk rows. The byte check starts at n == 2, so a chunk
        // always holds at least one row, however large that row is.
        for (int n = 0; n <= kRowsPerChunk && stop < span.end; ++n) {
            if (n > 1 && stop - cursor >= budget.limits().rowChunkBytes)
                break;
            stop = nextRowTag(xml, n == 0 ? stop : stop + 4, span.end);
        }
        // The slice is wrapped in its own sheetData element so it parses as a document of its own.
        std::string text = "<sheetData>";
        text.append(xml, cursor, stop - cursor);
        text += "</sheetData>";
        cursor = stop;
        // Frees the previous chunk's tree before the next one is parsed, so one chunk's tree is
        // held at a time.
        chunk.reset();
        if (!chunk.load_buffer(text.data(), text.size(), pugi::parse_default))
            throw XlsxError(ErrorKind::BadXml, "worksheet " + name_ + " is not well-formed");
        return true;
    };

    int lastRow = 0;
    while (nextChunk())
        for (auto r : chunk.child("sheetData").children("row")) {
            Row row;
            const char* rAttr = r.attribute("r").value();
            // A row without r takes the previous number plus one; an r that is not a plain int
            // becomes -1 and is rejected below.
            row.number = *rAttr ? toInt(rAttr, -1) : lastRow + 1;
            // Rows must be strictly increasing; rows_ is then sorted by number, which findRow's
            // binary search relies on.
            if (row.number < 1 || row.number > kMaxRows || row.number <= lastRow)
                throw XlsxError(ErrorKind::BadReference, "row number out of range or order");
            lastRow = row.number;
            for (auto a : r.attributes()) {
                const char* n = a.name();
                // r is rebuilt from row.number on save; spans is dropped and never written back.
                if (std::strcmp(n, "r") == 0 || std::strcmp(n, "spans") == 0)
                    continue;
                if (std::strcmp(n, "ht") == 0) {
                    // A height outside (0, 409.5] stays in row.height but hasHeight is false, so
                    // rowHeight falls back to the default and appendRow writes no ht.
                    row.height = a.as_double(0);
                    row.hasHeight = row.height > 0 && row.height <= 409.5;
                } else if (std::strcmp(n, "customHeight") == 0) {
                    row.customHeight = a.as_bool(false);
                } else {
                    // Every other row attribute is kept as text, in file order, and written back
                    // by appendRow.
                    row.attributes.emplace_back(n, a.value());
                }
            }
            int lastCol = 0;
            for (auto c : r.children("c")) {
                Cell cell;
                const char* ref = c.attribute("r").value();
                if (*ref) {
                    auto address = parseCell(ref);
                    // An explicit reference must lie in this row; a cell without r takes the
                    // column after the previous cell.
                    if (!address || address->row != row.number)
                        throw XlsxError(ErrorKind::BadReference,
                                        std::string("bad cell reference ") + ref);
                    cell.col = address->col;
                } else {
                    cell.col = lastCol + 1;
                }
                // Columns must be strictly increasing, which keeps each row's cells sorted for the
                // lower_bound in cell() and cellAt().
                if (cell.col <= lastCol || cell.col > kMaxColumns)
                    throw XlsxError(ErrorKind::BadReference, "cells out of order");
                lastCol = cell.col;
                cell.style = c.attribute("s").as_uint(0);
                const std::string t = c.attribute("t").value();
                pugi::xml_node v = c.child("v");
                // The formula's own text counts against the budget before any shared expansion
                // below.
                if (pugi::xml_node f = c.child("f")) {
                    cell.formula = f.text().get();
                    budget.addText(int64_t(cell.formula.size()));
                    const std::string ft = f.attribute("t").value();
                    if (ft == "shared") {
                        const unsigned si = f.attribute("si").as_uint(0);
                        if (si > 1000000)
                            throw XlsxError(ErrorKind::BadReference,
                                            "shared formula index out of range");
                        // The table grows only for a master (non-empty text), and si is capped at
                        // 1,000,000, which bounds its size.
                        if (sharedFormulas.size() <= si && !cell.formula.empty())
                            sharedFormulas.resize(si + 1);
                        // A shared-formula cell with text is the master and is recorded with its
                        // position; one without text is a dependent.
                        if (!cell.formula.empty())
                            sharedFormulas[si] = {cell.formula.string(), row.number, cell.col};
                        else if (si < sharedFormulas.size() && !sharedFormulas[si].text.empty()) {
                            // Written out for this cell, so counted for it.
                            budget.addText(int64_t(sharedFormulas[si].text.size()));
                            // The master's text is moved by the dependent's offset: master at row
                            // 2, column 3 and dependent at row 5, column 3 give a shift of 3 rows
                            // and 0 columns.
                            cell.formula = translateFormula(sharedFormulas[si].text,
                                                            row.number - sharedFormulas[si].row,
                                                            cell.col - sharedFormulas[si].col);
                        }
                    }
                }
                if (t == "s") {
                    if (v) {
                        const char* text = v.text().get();
                        // toInt returns -1 for text that is not a plain int, so a bad index and a
                        // negative one fail the same test.
                        const long index = toInt(text, -1);
                        if (index < 0 || size_t(index) >= shared.size())
                            throw XlsxError(ErrorKind::SharedStringIndex,
                                            "shared string index out of range in " +
                                                cellName(row.number, cell.col));
                        // The cell refers to the table's copy; nothing is copied.
                        cell.type = CellType::String;
                        cell.value = shared[size_t(index)];
                    }
                } else if (t == "inlineStr") {
                    // richText joins plain and run text, so inline text keeps its characters and
                    // loses its formatting.
                    cell.type = CellType::String;
                    cell.value = richText(c.child("is"));
                    budget.addText(int64_t(cell.value.size()));
                } else if (t == "str") {
                    if (v) {
                        cell.type = CellType::String;
                        cell.value = v.text().get();
                        budget.addText(int64_t(cell.value.size()));
                    }
                } else if (t == "b") {
                    if (v) {
                        cell.type = CellType::Boolean;
                        // Stored as "1" or "0" whatever form the file used, so appendRow writes a
                        // canonical value.
                        cell.value = v.text().as_bool() ? "1" : "0";
                    }
                } else if (t == "e") {
                    if (v) {
                        cell.type = CellType::Error;
                        cell.value = v.text().get();
                    }
                } else if (t == "d") {
                    if (v) { // ISO date text; kept as text, Form 14 never reads one
                        cell.type = CellType::String;
                        cell.value = v.text().get();
                    }
                } else if (v) {
                    // Covers cells with no t, with t="n" and with any other t; the trimmed text
                    // itself is stored rather than the parsed double, so " 1.50 " is kept as
                    // "1.50" and written back digit for digit.
                    std::string number = v.text().get();
                    // Leading/trailing blanks are tolerated; anything else must be a number.
                    const auto first = number.find_first_not_of(" \t\r\n");
                    const auto last = number.find_last_not_of(" \t\r\n");
                    number =
                        first == std::string::npos ? "" : number.substr(first, last - first + 1);
                    double parsed = 0;
                    auto res =
                        std::from_chars(number.data(), number.data() + number.size(), parsed);
                    // An empty or all-blank value leaves the cell Empty instead of failing.
                    if (!number.empty()) {
                        if (res.ec != std::errc() || res.ptr != number.data() + number.size())
                            throw XlsxError(ErrorKind::BadXml,
                                            "bad number in " + cellName(row.number, cell.col));
                        cell.type = CellType::Number;
                        cell.value = std::move(number);
                    }
                }
                // A cell with no value, no formula and style 0 is dropped, so it takes no memory
                // and is not counted against maxCells.
                if (cell.type == CellType::Empty && cell.formula.empty() && cell.style == 0)
                    continue;
                budget.addCells(1);
                row.cells.push_back(std::move(cell));
            }
            // A row is kept even with no cells, so its height and attributes survive a save.
            rows_.push_back(std::move(row));
        }

    // Merges are read from the shell tree; single-cell ranges are skipped, as merge() also does.
    for (auto m : ws.child("mergeCells").children("mergeCell")) {
        auto range = parseRange(m.attribute("ref").value());
        if (!range)
            throw XlsxError(ErrorKind::BadReference, "bad merge reference");
        if (range->row1 != range->row2 || range->col1 != range->col2)
            merges_.push_back(*range);
    }

    // Leave markers where the modelled parts go back in, and keep only a copy
    // of what remains: the parsed text of the cells is not held twice.
    pugi::xml_node data = ensureChild("sheetData");
    // The empty sheetData's children are cleared and the marker put in as its text, giving
    // SheetXmlPieces a fixed string to find.
    data.remove_children();
    data.text().set(kSheetDataMark);
    // mergeCells and dimension are rebuilt from merges_ and the rows on every save.
    ws.remove_child("mergeCells");
    ws.remove_child("dimension");
    auto compact = std::make_unique<pugi::xml_document>();
    compact->reset(*dom_);
    dom_ = std::move(compact);
}

// ---------------------------------------------------------------- cells

std::vector<Row>::iterator Worksheet::findRow(int number) {
    // Binary search over rows_ sorted by number: the first row whose number is not below `number`,
    // used both to look a row up and as the place to insert a new one.
    return std::lower_bound(rows_.begin(), rows_.end(), number,
                            [](const Row& r, int n) { return r.number < n; });
}
std::vector<Row>::const_iterator Worksheet::findRow(int number) const {
    return std::lower_bound(rows_.begin(), rows_.end(), number,
                            [](const Row& r, int n) { return r.number < n; });
}

const Row* Worksheet::row(int number) const {
    auto it = findRow(number);
    return it != rows_.end() && it->number == number ? &*it : nullptr;
}

// Creates an empty row at its sorted place when missing; the insert into rows_ can move other
// rows, so references to them taken earlier must not be used after it.
Row& Worksheet::rowAt(int number) {
    if (number < 1 || number > kMaxRows)
        throw XlsxError(ErrorKind::BadReference, "row outside the sheet");
    auto it = findRow(number);
    if (it != rows_.end() && it->number == number)
        return *it;
    Row r;
    r.number = number;
    return *rows_.insert(it, std::move(r));
}

// Two binary searches, by row and then by column; null when either is missing, and nothing is
// created.
const Cell* Worksheet::cell(int row, int col) const {
    const Row* r = this->row(row);
    if (!r)
        return nullptr;
    auto it = std::lower_bound(r->cells.begin(), r->cells.end(), col,
                               [](const Cell& c, int n) { return c.col < n; });
    return it != r->cells.end() && it->col == col ? &*it : nullptr;
}

// Creates the cell, and its row if needed, at the sorted place; as with rowAt, earlier references
// into the same row may not survive the insert.
Cell& Worksheet::cellAt(int row, int col) {
    if (col < 1 || col > kMaxColumns)
        throw XlsxError(ErrorKind::BadReference, "column outside the sheet");
    Row& r = rowAt(row);
    auto it = std::lower_bound(r.cells.begin(), r.cells.end(), col,
                               [](const Cell& c, int n) { return c.col < n; });
    if (it != r.cells.end() && it->col == col)
        return *it;
    Cell c;
    c.col = col;
    // A new cell takes the row's default style, as a spreadsheet does.
    for (const auto& [name, value] : r.attributes)
        if (name == "s")
            c.style = uint32_t(toInt(value.c_str()));
    // A new cell starts Empty with no formula; if the row has no "s" attribute its style stays 0.
    return *r.cells.insert(it, std::move(c));
}

CellType Worksheet::type(int row, int col) const {
    const Cell* c = cell(row, col);
    return c ? c->type : CellType::Empty;
}

std::string Worksheet::text(int row, int col) const {
    const Cell* c = cell(row, col);
    // Returns a copy of the stored text, which for a String cell without a formula is the text
    // itself, not a shared-string index.
    return c ? c->value.string() : std::string();
}

uint32_t Worksheet::style(int row, int col) const {
    const Cell* c = cell(row, col);
    return c ? c->style : 0;
}

void Worksheet::setStyle(int row, int col, uint32_t style) {
    cellAt(row, col).style = style;
}

// The text is stored as given, with no check that it is a number, and any formula is dropped.
void Worksheet::setNumber(int row, int col, std::string numberText) {
    Cell& c = cellAt(row, col);
    c.type = CellType::Number;
    c.value = std::move(numberText);
    c.formula.clear();
}

void Worksheet::setString(int row, int col, std::string text) {
    Cell& c = cellAt(row, col);
    c.type = CellType::String;
    c.value = std::move(text);
    c.formula.clear();
}

// An empty cachedNumber leaves the cell Empty with its formula, so appendRow writes <f> with no
// <v> for the spreadsheet program to fill in.
void Worksheet::setFormula(int row, int col, std::string formula, std::string cachedNumber) {
    Cell& c = cellAt(row, col);
    c.formula = std::move(formula);
    c.type = cachedNumber.empty() ? CellType::Empty : CellType::Number;
    c.value = std::move(cachedNumber);
}

// Keeps the cell and its style and clears only value and formula; a missing row is left missing,
// with nothing created.
void Worksheet::clearContents(int row, int col) {
    auto it = findRow(row);
    if (it == rows_.end() || it->number != row)
        return;
    for (Cell& c : it->cells)
        if (c.col == col) {
            c.type = CellType::Empty;
            c.value.clear();
            c.formula.clear();
        }
}

// Starts at the first row at or after row1 and stops past row2; like the single-cell form it keeps
// styles and creates nothing.
void Worksheet::clearContents(const RangeAddress& range) {
    for (auto it = findRow(range.row1); it != rows_.end() && it->number <= range.row2; ++it)
        for (Cell& c : it->cells)
            if (c.col >= range.col1 && c.col <= range.col2) {
                c.type = CellType::Empty;
                c.value.clear();
                c.formula.clear();
            }
}

// ---------------------------------------------------------------- rows

double Worksheet::defaultRowHeight() const {
    // Asked for every row without a height of its own: read from the tree
    // once, until the tree may have changed.
    if (!defaultHeight_) {
        // A missing attribute gives 15, and a zero or negative one also falls back to 15.
        const double h = root().child("sheetFormatPr").attribute("defaultRowHeight").as_double(15);
        defaultHeight_ = h > 0 ? h : 15;
    }
    return *defaultHeight_;
}

// The cache is dropped after writing so the next read takes the new value from the tree.
void Worksheet::setDefaultRowHeight(double points) {
    pugi::xml_node format = ensureChild("sheetFormatPr");
    setAttr(format, "defaultRowHeight", numberText(points));
    defaultHeight_.reset();
}

double Worksheet::rowHeight(int number) const {
    const Row* r = row(number);
    return r && r->hasHeight ? r->height : defaultRowHeight();
}

// Creates the row if needed; customHeight is set so appendRow writes the height as a custom one.
void Worksheet::setRowHeight(int number, double points) {
    Row& r = rowAt(number);
    r.height = std::clamp(points, 0.0, 409.5);
    r.hasHeight = true;
    r.customHeight = true;
}

// insertRows(5, 2) renumbers row 5 to 7 and row 8 to 10; rows before 5 stay. Every row shifts by
// the same count, so rows_ stays sorted without a re-sort.
void Worksheet::insertRows(int at, int count) {
    if (count <= 0)
        return;
    if (lastRow() + count > kMaxRows)
        throw XlsxError(ErrorKind::BadReference, "too many rows");
    // Rows from `at` on are renumbered in place; no Row objects are inserted for the new gap.
    for (auto it = findRow(at); it != rows_.end(); ++it)
        it->number += count;
    // Formulas in every row are run through shiftRows, since one above the gap can refer to cells
    // below it.
    for (Row& r : rows_)
        for (Cell& c : r.cells)
            if (!c.formula.empty())
                c.formula = shiftRows(c.formula, at, count, name_);
    // Each end moves on its own, so a merge across the gap grows: rows 3 to 6 with at = 5 become 3
    // to 8.
    for (RangeAddress& m : merges_) {
        if (m.row1 >= at)
            m.row1 += count;
        if (m.row2 >= at)
            m.row2 += count;
    }
    // A break after row b (b >= at) belongs to the rows that moved.
    for (auto b : root().child("rowBreaks").children("brk"))
        if (b.attribute("id").as_int() >= at)
            b.attribute("id").set_value(b.attribute("id").as_int() + count);
}

// copyRows(10, 2, 20, 3) writes rows 10 and 11 to rows 20-21, 22-23 and 24-25; a missing source
// row becomes an empty row, which clears whatever stood at its destination.
void Worksheet::copyRows(int src, int count, int dest, int repeat) {
    if (count <= 0 || repeat <= 0)
        return;
    // Last destination row: 20 + 2 * 3 - 1 = 25 in the example above.
    const int last = dest + count * repeat - 1;
    // The second test is interval overlap: destination [dest, last] against source [src, src +
    // count - 1].
    if (last > kMaxRows || (dest <= src + count - 1 && last >= src))
        throw XlsxError(ErrorKind::BadReference, "rows copied onto themselves or off the sheet");
    std::vector<Row> copies;
    // The product is taken in size_t so that reserve sees no int overflow.
    copies.reserve(size_t(count) * size_t(repeat));
    for (int block = 0; block < repeat; ++block)
        for (int k = 0; k < count; ++k) {
            // Each copy's formulas move by the rows between source and copy and by no columns: row
            // 22 from row 10 moves 12 rows.
            const int to = dest + block * count + k;
            Row copy;
            if (const Row* from = row(src + k))
                copy = *from;
            copy.number = to;
            for (Cell& c : copy.cells)
                if (!c.formula.empty())
                    c.formula = translateFormula(c.formula, to - (src + k), 0);
            copies.push_back(std::move(copy));
        }
    // The usual case, a gap just opened by insertRows, takes one splice;
    // otherwise the rows there are replaced one by one.
    auto first = findRow(dest);
    // With no existing row in [dest, last], every copy goes in at one sorted place in a single
    // insert.
    if (first == rows_.end() || first->number > last) {
        rows_.insert(first, std::make_move_iterator(copies.begin()),
                     std::make_move_iterator(copies.end()));
    } else {
        // Otherwise each destination row is found or created and replaced whole, dropping its old
        // cells and attributes.
        for (Row& copy : copies) {
            Row& target = rowAt(copy.number);
            target = std::move(copy);
        }
    }
    // Source and destination cover every column, so any merge touching those rows counts.
    const RangeAddress source{src, 1, src + count - 1, kMaxColumns};
    const RangeAddress destination{dest, 1, last, kMaxColumns};
    std::vector<RangeAddress> inside;
    for (const RangeAddress& m : merges_)
        if (source.contains(m.row1, m.col1) && source.contains(m.row2, m.col2))
            inside.push_back(m);
    // The destination's own merges give way to the copied ones.
    std::erase_if(merges_, [&](const RangeAddress& m) { return m.intersects(destination); });
    // Merges found wholly inside the source are added once per block, moved by that block's row
    // shift.
    for (int block = 0; block < repeat; ++block) {
        const int shift = dest + block * count - src;
        for (const RangeAddress& m : inside)
            merges_.push_back({m.row1 + shift, m.col1, m.row2 + shift, m.col2});
    }
}

// Every merge overlapping the range is removed first, so merges never overlap; a single-cell range
// only clears them.
void Worksheet::merge(const RangeAddress& range) {
    std::erase_if(merges_, [&](const RangeAddress& m) { return m.intersects(range); });
    if (range.row1 != range.row2 || range.col1 != range.col2)
        merges_.push_back(range);
}

// ---------------------------------------------------------------- columns, page

double Worksheet::columnWidth(int col) const {
    // Takes the first col element covering `col` that has a width; else defaultColWidth; else
    // baseColWidth (8 when absent) plus 0.7109375, giving 8.7109375 when neither attribute is
    // present.
    for (auto c : root().child("cols").children("col"))
        if (col >= c.attribute("min").as_int() && col <= c.attribute("max").as_int() &&
            c.attribute("width"))
            return c.attribute("width").as_double();
    pugi::xml_node format = root().child("sheetFormatPr");
    if (auto w = format.attribute("defaultColWidth"))
        return w.as_double();
    return format.attribute("baseColWidth").as_double(8) + 0.7109375;
}

// Setting column 4 inside a col element for 2 to 6 leaves copies for 2-3 and 5-6 with their other
// attributes, and narrows the original to 4 alone, so only column 4 changes.
void Worksheet::setColumnWidth(int col, double width) {
    pugi::xml_node cols = ensureChild("cols");
    for (auto c : cols.children("col")) {
        const int lo = c.attribute("min").as_int(), hi = c.attribute("max").as_int();
        if (col < lo || col > hi)
            continue;
        // Split a range so that only this column changes.
        if (lo < col) {
            // The copy before keeps every attribute of the original; only its max changes.
            auto before = cols.insert_copy_before(c, c);
            before.attribute("max").set_value(col - 1);
            c.attribute("min").set_value(col);
        }
        if (hi > col) {
            auto after = cols.insert_copy_after(c, c);
            after.attribute("min").set_value(col + 1);
            c.attribute("max").set_value(col);
        }
        setAttr(c, "width", numberText(width));
        setAttr(c, "customWidth", "1");
        return;
    }
    // No element covers the column: the new one goes before the first element with a larger min,
    // keeping col elements ordered by min.
    pugi::xml_node next;
    for (auto c : cols.children("col"))
        if (c.attribute("min").as_int() > col) {
            next = c;
            break;
        }
    pugi::xml_node c = next ? cols.insert_child_before("col", next) : cols.append_child("col");
    c.append_attribute("min") = col;
    c.append_attribute("max") = col;
    c.append_attribute("width") = numberText(width).c_str();
    c.append_attribute("customWidth") = "1";
}

// Values missing from the tree come back as paper size 1, scale 100 and fit 1 by 1; orientation
// reads as landscape only when it is exactly "landscape".
PageSetup Worksheet::pageSetup() const {
    PageSetup p;
    pugi::xml_node ps = root().child("pageSetup");
    p.paperSize = ps.attribute("paperSize").as_int(1);
    p.landscape = std::string(ps.attribute("orientation").value()) == "landscape";
    p.scale = ps.attribute("scale").as_int(100);
    p.centerHorizontally = root().child("printOptions").attribute("horizontalCentered").as_bool();
    p.fitToPage = root().child("sheetPr").child("pageSetUpPr").attribute("fitToPage").as_bool();
    p.fitToWidth = ps.attribute("fitToWidth").as_int(1);
    p.fitToHeight = ps.attribute("fitToHeight").as_int(1);
    return p;
}

// Writes printOptions, pageMargins, pageSetup and, when needed, sheetPr, each at its schema place
// through ensureChild.
void Worksheet::setPageSetup(const PageSetup& p) {
    pugi::xml_node options = ensureChild("printOptions");
    setAttr(options, "horizontalCentered", p.centerHorizontally ? "1" : "0");
    // A page setup is written with margins: default ones are added when the sheet has none, and
    // existing margins are left alone.
    if (!root().child("pageMargins"))
        setPageMargins({0.5, 0.5, 0.75, 0.75, 0.3, 0.3});
    pugi::xml_node ps = ensureChild("pageSetup");
    setAttr(ps, "paperSize", std::to_string(p.paperSize));
    setAttr(ps, "scale", std::to_string(p.scale));
    // The fit counts are written only when fitting is on; otherwise they are removed.
    if (p.fitToPage) {
        setAttr(ps, "fitToWidth", std::to_string(p.fitToWidth));
        setAttr(ps, "fitToHeight", std::to_string(p.fitToHeight));
    } else {
        ps.remove_attribute("fitToWidth");
        ps.remove_attribute("fitToHeight");
    }
    setAttr(ps, "orientation", p.landscape ? "landscape" : "portrait");
    // fitToPage lives in sheetPr, which must stay the first child.
    pugi::xml_node pr = root().child("sheetPr");
    // sheetPr and pageSetUpPr are created only to turn fitting on; an existing pageSetUpPr gets
    // "0" when it is turned off.
    if (!pr && p.fitToPage)
        pr = ensureChild("sheetPr");
    if (pr) {
        pugi::xml_node setUp = pr.child("pageSetUpPr");
        if (!setUp && p.fitToPage)
            setUp = pr.append_child("pageSetUpPr");
        if (setUp)
            setAttr(setUp, "fitToPage", p.fitToPage ? "1" : "0");
    }
}

// Each side takes its attribute or, when that is absent, the default already in PageMargins.
PageMargins Worksheet::pageMargins() const {
    PageMargins m;
    pugi::xml_node n = root().child("pageMargins");
    m.left = n.attribute("left").as_double(m.left);
    m.right = n.attribute("right").as_double(m.right);
    m.top = n.attribute("top").as_double(m.top);
    m.bottom = n.attribute("bottom").as_double(m.bottom);
    m.header = n.attribute("header").as_double(m.header);
    m.footer = n.attribute("footer").as_double(m.footer);
    return m;
}

void Worksheet::setPageMargins(const PageMargins& m) {
    pugi::xml_node n = ensureChild("pageMargins");
    setAttr(n, "left", numberText(m.left));
    setAttr(n, "right", numberText(m.right));
    setAttr(n, "top", numberText(m.top));
    setAttr(n, "bottom", numberText(m.bottom));
    setAttr(n, "header", numberText(m.header));
    setAttr(n, "footer", numberText(m.footer));
}

// Ids in file order, as stored; insertRows moves them with the rows.
std::vector<int> Worksheet::rowBreaks() const {
    std::vector<int> out;
    for (auto b : root().child("rowBreaks").children("brk"))
        out.push_back(b.attribute("id").as_int());
    return out;
}

void Worksheet::setRowBreaks(const std::vector<int>& lastRows) {
    // The whole list is replaced; an empty list leaves the sheet with no rowBreaks element.
    root().remove_child("rowBreaks");
    if (lastRows.empty())
        return;
    pugi::xml_node list = ensureChild("rowBreaks");
    list.append_attribute("count") = int(lastRows.size());
    list.append_attribute("manualBreakCount") = int(lastRows.size());
    // The id is the zero-based index of the first row of the next page, that
    // is the one-based number of the last row of this one.
    for (int row : lastRows) {
        pugi::xml_node b = list.append_child("brk");
        b.append_attribute("id") = row;
        b.append_attribute("max") = kMaxColumns - 1;
        b.append_attribute("man") = 1;
    }
}

// Empty when the sheet has no headerFooter or no oddHeader.
std::string Worksheet::oddHeader() const {
    return root().child("headerFooter").child("oddHeader").text().get();
}

std::string Worksheet::oddFooter() const {
    return root().child("headerFooter").child("oddFooter").text().get();
}

// The element is rebuilt each time; an empty header or footer is omitted, and both empty remove
// it.
void Worksheet::setHeaderFooter(const std::string& oddHeader, const std::string& oddFooter) {
    root().remove_child("headerFooter");
    if (oddHeader.empty() && oddFooter.empty())
        return;
    pugi::xml_node hf = ensureChild("headerFooter");
    if (!oddHeader.empty())
        hf.append_child("oddHeader").text().set(oddHeader.c_str());
    if (!oddFooter.empty())
        hf.append_child("oddFooter").text().set(oddFooter.c_str());
}

// ---------------------------------------------------------------- writing

namespace {

// Writes r first, then ht and customHeight when the row has a valid height, then the kept
// attributes escaped; a row without cells self-closes, so rows that carry only a height still
// appear.
void appendRow(std::string& data, const Row& r,
               const std::function<uint32_t(const std::string&)>& intern) {
    char buffer[64];
    data += "<row r=\"";
    data += std::to_string(r.number);
    data += '"';
    if (r.hasHeight) {
        data += " ht=\"";
        data += numberText(r.height);
        data += '"';
        if (r.customHeight)
            data += " customHeight=\"1\"";
    }
    for (const auto& [name, value] : r.attributes) {
        data += ' ';
        data += name;
        data += "=\"";
        data += escapeXml(value);
        data += '"';
    }
    if (r.cells.empty()) {
        data += "/>";
        return;
    }
    data += '>';
    for (const Cell& c : r.cells) {
        data += "<c r=\"";
        data += cellName(r.number, c.col);
        data += '"';
        if (c.style) {
            // 64 bytes hold the longest form, with a 10-digit uint32_t.
            std::snprintf(buffer, sizeof buffer, " s=\"%u\"", c.style);
            data += buffer;
        }
        const bool formula = !c.formula.empty();
        // A String with a formula is written inline as t="str"; without one it goes to the
        // shared-string table as t="s". Numbers and Empty cells carry no t.
        switch (c.type) {
        case CellType::String:
            data += formula ? " t=\"str\"" : " t=\"s\"";
            break;
        case CellType::Boolean:
            data += " t=\"b\"";
            break;
        case CellType::Error:
            data += " t=\"e\"";
            break;
        default:
            break;
        }
        // A cell with neither value nor formula exists only for its style and self-closes.
        if (c.type == CellType::Empty && !formula) {
            data += "/>";
            continue;
        }
        data += '>';
        if (formula) {
            data += "<f>";
            data += escapeXml(c.formula);
            data += "</f>";
        }
        // The value is written as the index that intern returns for the text.
        if (c.type == CellType::String && !formula) {
            std::snprintf(buffer, sizeof buffer, "<v>%u</v>", intern(c.value.string()));
            data += buffer;
        } else if (c.type != CellType::Empty) {
            data += "<v>";
            data += escapeXml(c.value);
            data += "</v>";
        }
        data += "</c>";
    }
    data += "</row>";
}

// Rows put into one piece of a sheet part: a few hundred kilobytes of text.
constexpr size_t kRowsPerPiece = 512;

} // namespace

// Calls intern for exactly the strings appendRow will pass to it, in the same row and cell order,
// so a shared-string table can be filled before any sheet is written.
void internSheetStrings(const Worksheet& sheet,
                        const std::function<uint32_t(const std::string&)>& intern) {
    for (const Row& r : sheet.rows())
        for (const Cell& c : r.cells)
            if (c.type == CellType::String && c.formula.empty())
                intern(c.value.string());
}

SheetXmlPieces::SheetXmlPieces(const Worksheet& sheet,
                               std::function<uint32_t(const std::string&)> intern)
    : sheet_(sheet), intern_(std::move(intern)) {
    // Cells in a row are sorted by column, so the last one holds that row's widest column.
    int maxCol = 0;
    for (const Row& r : sheet.rows())
        if (!r.cells.empty())
            maxCol = std::max(maxCol, r.cells.back().col);

    // Work on a copy of the surrounding DOM: the dimension and the mergeCells
    // marker are placed fresh on every save.
    pugi::xml_document copy;
    // Works on a copy so the sheet's tree stays unchanged and can be saved again.
    copy.reset(sheet.dom());
    pugi::xml_node ws = copy.child("worksheet");
    // A sheet whose tree holds no worksheet element gets a bare one with both namespace
    // declarations.
    if (!ws) {
        ws = copy.append_child("worksheet");
        ws.append_attribute("xmlns") = kMainNs;
        ws.append_attribute("xmlns:r") = kRelNs;
    }
    pugi::xml_node dataNode = ws.child("sheetData");
    if (!dataNode)
        dataNode = insertInOrder(ws, "sheetData");
    // Cleared and marked again, so a tree that never went through load still gets the marker.
    dataNode.remove_children();
    dataNode.text().set(kSheetDataMark);
    const int last = sheet.lastRow();
    // Last row 12 and widest column 5 give "A1:E12"; a sheet with no rows gets "A1", and std::max
    // covers rows that have no cells.
    insertInOrder(ws, "dimension").append_attribute("ref") =
        last ? ("A1:" + cellName(last, std::max(maxCol, 1))).c_str() : "A1";
    // The merge marker is added only when there are merges, so a sheet without them gets no
    // mergeCells element.
    if (!sheet.merges().empty())
        insertInOrder(ws, "mergeCells").text().set(kMergeMark);
    std::ostringstream out;
    // Raw format adds no indentation or line breaks, so the marked elements appear in frame_
    // exactly as the search strings below.
    copy.save(out, "", pugi::format_raw, pugi::encoding_utf8);
    frame_ = out.str();

    // The frame's text around its two marks: the rows go in place of the
    // sheetData mark (the tag kept), the merges in place of the whole
    // mergeCells element.
    const std::string dataMark = std::string("<sheetData>") + kSheetDataMark + "</sheetData>";
    const std::string mergeMark = std::string("<mergeCells>") + kMergeMark + "</mergeCells>";
    std::vector<std::pair<size_t, Piece>> marks;
    // Each Rows or Merges piece covers the whole marked element, from its opening tag to the end
    // of its closing tag, and next() writes the element anew.
    if (const size_t at = frame_.find(dataMark); at != std::string::npos)
        marks.push_back({at, {Piece::Rows, at, at + dataMark.size()}});
    if (const size_t at = frame_.find(mergeMark); at != std::string::npos)
        marks.push_back({at, {Piece::Merges, at, at + mergeMark.size()}});
    // Sorted by position so the pieces follow the frame's text order whichever element comes
    // first.
    std::sort(marks.begin(), marks.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    size_t from = 0;
    for (const auto& [at, piece] : marks) {
        // The frame text before each mark becomes a Text piece, then the mark's own piece follows.
        pieces_.push_back({Piece::Text, from, at});
        pieces_.push_back(piece);
        from = piece.to;
    }
    pieces_.push_back({Piece::Text, from, frame_.size()});
}

// Appends the next piece to `out` and returns false once everything is written. A Rows piece takes
// several calls; row_ counts rows written so far and is never reset, so each object writes the
// sheet once.
bool SheetXmlPieces::next(std::string& out) {
    if (piece_ >= pieces_.size())
        return false;
    const Piece& p = pieces_[piece_];
    switch (p.kind) {
    case Piece::Text:
        out.append(frame_, p.from, p.to - p.from);
        ++piece_;
        break;
    case Piece::Rows: {
        const auto& rows = sheet_.rows();
        // The opening tag goes out on the first call only; with no rows at all, one call writes
        // both tags and moves on.
        if (row_ == 0)
            out += "<sheetData>";
        // At most kRowsPerPiece rows per call, which bounds how much text one call adds.
        const size_t end = std::min(rows.size(), row_ + kRowsPerPiece);
        for (; row_ < end; ++row_)
            appendRow(out, rows[row_], intern_);
        if (row_ == rows.size()) {
            out += "</sheetData>";
            ++piece_;
        }
        break;
    }
    case Piece::Merges:
        out += "<mergeCells count=\"" + std::to_string(sheet_.merges().size()) + "\">";
        for (const RangeAddress& m : sheet_.merges())
            out += "<mergeCell ref=\"" + rangeName(m) + "\"/>";
        out += "</mergeCells>";
        ++piece_;
        break;
    }
    return true;
}

// Drains every piece into one string, for callers that want the whole part at once.
std::string sheetXml(const Worksheet& sheet,
                     const std::function<uint32_t(const std::string&)>& intern) {
    SheetXmlPieces pieces(sheet, intern);
    std::string xml;
    while (pieces.next(xml)) {
    }
    return xml;
}

// Joins the direct t children and the t of each r run; run formatting and any other children, such
// as rPh, are left out.
std::string richText(pugi::xml_node node) {
    std::string text;
    for (auto child : node.children()) {
        if (std::strcmp(child.name(), "t") == 0)
            text += child.text().get();
        else if (std::strcmp(child.name(), "r") == 0)
            text += child.child("t").text().get();
    }
    return text;
}

} // namespace corvalis::xlsx
