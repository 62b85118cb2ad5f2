/*
 * Holds a workbook's styles part as a pugixml document and answers cell format questions by xf
 * index. load parses the given text, or a built-in minimal stylesheet when the text is empty. It
 * then caches the cellXfs, font and border nodes in vectors whose positions match their indexes,
 * and every query reads through those nodes. New formats are made by appending altered copies of
 * an xf to cellXfs. Each copy is remembered per (xf, change, argument) so repeated requests return
 * the same index, and save serialises the changed document.
 */
#include "workbooks/xlsx/Styles.h"

#include "workbooks/xlsx/XlsxError.h"

#include <sstream>

namespace corvalis::xlsx {
namespace {

const char* kMinimalStyles =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
    R"(<fonts count="1"><font><sz val="10"/><name val="Arial"/><family val="2"/></font></fonts>)"
    R"(<fills count="2"><fill><patternFill patternType="none"/></fill>)"
    R"(<fill><patternFill patternType="gray125"/></fill></fills>)"
    R"(<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>)"
    R"(<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>)"
    R"(<cellXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/></cellXfs>)"
    R"(<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles>)"
    R"(</styleSheet>)";

// Children of <styleSheet> in schema order, for inserting a missing one.
const char* kOrder[] = {"numFmts",    "fonts", "fills",       "borders", "cellStyleXfs", "cellXfs",
                        "cellStyles", "dxfs",  "tableStyles", "colors",  "extLst"};

// Returns the existing child if there is one. Otherwise it inserts the child before the first
// existing sibling that comes later in kOrder, or appends it, so adding numFmts to a sheet that
// has fonts puts it ahead of fonts. `name` must be one of kOrder.
pugi::xml_node childInOrder(pugi::xml_node parent, const char* name) {
    if (auto n = parent.child(name))
        return n;
    int index = 0;
    while (std::string(kOrder[index]) != name)
        ++index;
    for (int k = index + 1; k < int(std::size(kOrder)); ++k)
        if (auto next = parent.child(kOrder[k]))
            return parent.insert_child_before(name, next);
    return parent.append_child(name);
}

void updateCount(pugi::xml_node list) {
    // Counts every child node of the list and writes that count to the count attribute, prepending
    // the attribute when it is missing.
    const auto n = std::distance(list.children().begin(), list.children().end());
    if (auto a = list.attribute("count"))
        a.set_value(int(n));
    else
        list.prepend_attribute("count").set_value(int(n));
}

} // namespace

void Styles::load(const std::string& xml) {
    // Empty text loads the minimal stylesheet: one font, two fills, one border and one cell
    // format.
    const std::string& text = xml.empty() ? std::string(kMinimalStyles) : xml;
    if (!doc_.load_buffer(text.data(), text.size(), pugi::parse_default))
        throw XlsxError(ErrorKind::BadXml, "styles.xml is not well-formed");
    pugi::xml_node sheet = doc_.child("styleSheet");
    if (!sheet)
        throw XlsxError(ErrorKind::BadXml, "styles.xml has no styleSheet");
    // Clearing lets load run again on the same object, since the cached nodes and clone indexes
    // belong to the previous document.
    xfs_.clear();
    fonts_.clear();
    borders_.clear();
    clones_.clear();
    for (auto x : sheet.child("cellXfs").children("xf"))
        xfs_.push_back(x);
    for (auto f : sheet.child("fonts").children("font"))
        fonts_.push_back(f);
    for (auto b : sheet.child("borders").children("border"))
        borders_.push_back(b);
    if (xfs_.empty()) { // a cell format 0 must exist for cells without style
        auto list = childInOrder(sheet, "cellXfs");
        auto x = list.append_child("xf");
        x.append_attribute("numFmtId") = 0;
        x.append_attribute("fontId") = 0;
        x.append_attribute("fillId") = 0;
        x.append_attribute("borderId") = 0;
        xfs_.push_back(x);
        updateCount(list);
    }
}

std::string Styles::save() const {
    std::ostringstream out;
    // Written with an empty indent and format_raw, so no indentation or line breaks are added.
    doc_.save(out, "", pugi::format_raw);
    return out.str();
}

pugi::xml_node Styles::xf(uint32_t index) const {
    // An index out of range falls back to xf 0, which load always makes sure exists.
    return index < xfs_.size() ? xfs_[index] : xfs_.front();
}

FontInfo Styles::font(uint32_t index) const {
    FontInfo info;
    const unsigned id = xf(index).attribute("fontId").as_uint(0);
    // An unknown font id gives a default-constructed FontInfo.
    if (id >= fonts_.size())
        return info;
    pugi::xml_node f = fonts_[id];
    if (auto n = f.child("name"))
        info.name = n.attribute("val").as_string("Arial");
    if (auto s = f.child("sz"))
        info.size = s.attribute("val").as_double(10);
    // A <b/> element without a val counts as bold.
    if (auto b = f.child("b"))
        info.bold = b.attribute("val").as_bool(true);
    return info;
}

int Styles::numberFormatId(uint32_t index) const {
    return xf(index).attribute("numFmtId").as_int(0);
}

// Only custom formats listed under numFmts are found, so built-in ids give an empty string.
std::string Styles::numberFormatCode(int id) const {
    for (auto n : doc_.child("styleSheet").child("numFmts").children("numFmt"))
        if (n.attribute("numFmtId").as_int(-1) == id)
            return n.attribute("formatCode").as_string();
    return {};
}

bool Styles::wraps(uint32_t index) const {
    return xf(index).child("alignment").attribute("wrapText").as_bool(false);
}

CellFormat Styles::format(uint32_t index) const {
    CellFormat f;
    f.font = font(index);
    pugi::xml_node x = xf(index);
    pugi::xml_node align = x.child("alignment");
    f.horizontal = align.attribute("horizontal").as_string();
    f.vertical = align.attribute("vertical").as_string();
    f.wrap = align.attribute("wrapText").as_bool(false);
    const unsigned border = x.attribute("borderId").as_uint(0);
    if (border < borders_.size()) {
        auto drawn = [&](const char* side) {
            pugi::xml_node n = borders_[border].child(side);
            const std::string style = n.attribute("style").as_string();
            // A side counts as drawn only when its element exists and has a style other than
            // "none".
            return n && !style.empty() && style != "none";
        };
        f.left = drawn("left");
        f.right = drawn("right");
        f.top = drawn("top");
        f.bottom = drawn("bottom");
    }
    f.numFmtId = numberFormatId(index);
    f.numFmtCode = numberFormatCode(f.numFmtId);
    return f;
}

int Styles::ensureNumberFormat(const std::string& code) {
    // "@" maps to kTextNumberFormat without touching the document.
    if (code == "@")
        return kTextNumberFormat;
    pugi::xml_node list = doc_.child("styleSheet").child("numFmts");
    // Custom ids are numbered above 163. With none defined, the first new id is 164; with ids 164
    // and 170 present, the next is 171. A code that is already listed is reused instead.
    int highest = 163;
    for (auto n : list.children("numFmt")) {
        if (code == n.attribute("formatCode").as_string())
            return n.attribute("numFmtId").as_int();
        highest = std::max(highest, n.attribute("numFmtId").as_int());
    }
    // numFmts may not exist yet, in which case childInOrder creates it in its schema position.
    list = childInOrder(doc_.child("styleSheet"), "numFmts");
    auto n = list.append_child("numFmt");
    n.append_attribute("numFmtId") = highest + 1;
    n.append_attribute("formatCode") = code.c_str();
    updateCount(list);
    return highest + 1;
}

uint32_t Styles::withNumberFormat(uint32_t index, int numFmtId) {
    if (numberFormatId(index) == numFmtId)
        return index;
    // Operation 1 of clone; arg is the number format id.
    return clone(index, 1, numFmtId);
}

uint32_t Styles::withWrap(uint32_t index) {
    if (wraps(index))
        return index;
    // Operation 2 of clone; its arg is unused and fixed at 0 so the cache key stays the same.
    return clone(index, 2, 0);
}

uint32_t Styles::clone(uint32_t index, int op, int arg) {
    // An index out of range is treated as 0, matching xf().
    if (index >= xfs_.size())
        index = 0;
    const auto key = std::make_tuple(index, op, arg);
    // Cached, so calling withWrap(5) twice returns the same appended index instead of adding a
    // second copy.
    if (auto it = clones_.find(key); it != clones_.end())
        return it->second;
    pugi::xml_node list = doc_.child("styleSheet").child("cellXfs");
    // The copy goes to the end of cellXfs, so its index is the last position of xfs_ once it is
    // pushed.
    pugi::xml_node copy = list.append_copy(xfs_[index]);
    auto set = [&](const char* name, const char* value) {
        if (auto a = copy.attribute(name))
            a.set_value(value);
        else
            copy.append_attribute(name) = value;
    };
    if (op == 1) {
        set("numFmtId", std::to_string(arg).c_str());
        set("applyNumberFormat", "1");
    } else {
        pugi::xml_node align = copy.child("alignment");
        // A new alignment element is prepended so it comes before the xf's other child elements.
        if (!align)
            align = copy.prepend_child("alignment");
        if (auto a = align.attribute("wrapText"))
            a.set_value("1");
        else
            align.append_attribute("wrapText") = "1";
        set("applyAlignment", "1");
    }
    xfs_.push_back(copy);
    updateCount(list);
    const uint32_t result = uint32_t(xfs_.size() - 1);
    clones_[key] = result;
    return result;
}

} // namespace corvalis::xlsx
