/*
 * Loads an xlsx package, given as a list of zip entries, into a workbook model, and writes it
 * back. Content types, root relationships, workbook.xml and its relationships are kept as DOMs,
 * with one entry per <sheet> in tab order, plus the shared strings, styles and defined names. A
 * worksheet is parsed the first time it is asked for, and its stored part text is then dropped.
 * Saving parses every worksheet, rebuilds the string table, drops the calculation chain and
 * regenerates styles, names and the DOM parts. The public sheet index counts worksheets only,
 * while a tab index counts every <sheet>; tabOf maps the one to the other.
 */
#include "workbooks/xlsx/Workbook.h"

#include "workbooks/xlsx/XlsxError.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <sstream>
#include <unistd.h>
#include <unordered_map>

namespace corvalis::xlsx {
namespace {

// Relationship and content types used by the package. Load compares the officeDocument type
// exactly, but matches styles, sharedStrings and worksheet relationships only by the suffix of
// their type.
const char* kRelOfficeDocument =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
const char* kRelWorksheet =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet";
const char* kRelStyles =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles";
const char* kRelSharedStrings =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings";
const char* kCtWorksheet =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";
const char* kCtStyles = "application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml";
const char* kCtSharedStrings =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml";

// An empty tail always matches. For example, endsWith("r:id", ":id") is true.
bool endsWith(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// Case folding is done byte by byte. The cast to unsigned char keeps tolower defined for bytes
// above 127, so non-ASCII bytes pass through unchanged. Part names are compared case-insensitively
// through this.
std::string lower(std::string s) {
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The folder keeps its trailing slash, so folder + file joins directly. "xl/workbook.xml" gives
// "xl/", and a name with no slash gives "", which means the package root.
std::string folderOf(const std::string& part) {
    const size_t slash = part.rfind('/');
    return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

// Resolves a relationship target against the folder of its source part.
std::string resolve(const std::string& folder, const std::string& target) {
    // A leading slash makes the target relative to the package root; otherwise it is appended to
    // the folder. For example, folder "xl/" with target "../media/a.png" splits into xl, ..,
    // media, a.png. The ".." drops xl, giving "media/a.png". A ".." above the root is ignored,
    // empty and "." pieces are skipped, and the result never starts with a slash.
    std::string path = !target.empty() && target[0] == '/' ? target.substr(1) : folder + target;
    std::vector<std::string> parts;
    std::stringstream in(path);
    for (std::string piece; std::getline(in, piece, '/');) {
        if (piece.empty() || piece == ".")
            continue;
        if (piece == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else {
            parts.push_back(piece);
        }
    }
    std::string out;
    for (const auto& p : parts)
        out += (out.empty() ? "" : "/") + p;
    return out;
}

// A part's relationships live in a _rels folder beside it. "xl/workbook.xml" gives
// "xl/_rels/workbook.xml.rels", and a root part "x.xml" gives "_rels/x.xml.rels".
std::string relsPathOf(const std::string& part) {
    const std::string folder = folderOf(part);
    return folder + "_rels/" + part.substr(folder.size()) + ".rels";
}

// format_raw adds no indentation or line breaks, so the whitespace inside elements is written back
// as it was read.
std::string serialize(const pugi::xml_document& doc) {
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw, pugi::encoding_utf8);
    return out.str();
}

// Parses a part whole into a tree; a part larger than the budget for that is
// refused first (its tree would cost many times its text).
void parse(pugi::xml_document& doc, const std::string& xml, const std::string& what,
           const BookLimits& limits) {
    // The size is checked before any parsing, so an oversized part costs no tree at all.
    if (xml.size() > limits.maxWholePartBytes)
        throw XlsxError(ErrorKind::TooLarge, what + " is too large");
    if (!doc.load_buffer(xml.data(), xml.size(), pugi::parse_default))
        throw XlsxError(ErrorKind::BadXml, what + " is not well-formed");
}

// The r:id attribute, whatever prefix the relationships namespace has.
pugi::xml_attribute relId(pugi::xml_node node) {
    // Takes the first attribute whose name ends in ":id", so "r:id" and any other prefix both
    // match. When none matches, a null attribute is returned.
    for (auto a : node.attributes())
        if (endsWith(a.name(), ":id"))
            return a;
    return {};
}

// Children of <workbook> in schema order.
const char* kWorkbookOrder[] = {"fileVersion",    "fileSharing",
                                "workbookPr",     "workbookProtection",
                                "bookViews",      "sheets",
                                "functionGroups", "externalReferences",
                                "definedNames",   "calcPr",
                                "oleSize",        "customWorkbookViews",
                                "pivotCaches",    "smartTagPr",
                                "smartTagTypes",  "webPublishing",
                                "fileRecoveryPr", "webPublishObjects",
                                "extLst"};

// An existing child is returned as is. Otherwise the new element goes before the first child whose
// schema position is later than its own. A child not in the list counts as position size, that is
// after every listed name. For example, adding definedNames (position 8) to bookViews, sheets,
// calcPr puts it before calcPr (position 9).
pugi::xml_node ensureWorkbookChild(pugi::xml_node wb, const char* name) {
    if (auto n = wb.child(name))
        return n;
    int order = 0;
    while (std::strcmp(kWorkbookOrder[order], name) != 0)
        ++order;
    for (auto child : wb.children()) {
        int o = 0;
        while (o < int(std::size(kWorkbookOrder)) &&
               std::strcmp(kWorkbookOrder[o], child.name()) != 0)
            ++o;
        if (o > order)
            return wb.insert_child_before(name, child);
    }
    return wb.append_child(name);
}

} // namespace

// Holds all the state of a Workbook.
struct Workbook::Impl {
    // One entry per <sheet> element. worksheet is false when the relationship type does not end in
    // "/worksheet". parsed stays null until parsedSheet or addSheet fills it.
    struct SheetEntry {
        std::string name;
        std::string part;    // "xl/worksheets/sheet1.xml"
        pugi::xml_node node; // its <sheet> element in workbook.xml
        bool worksheet = true;
        std::unique_ptr<Worksheet> parsed;
    };

    // Every package entry in package order. A parsed worksheet's data is emptied, because save
    // writes that part from the model.
    std::vector<ZipEntry> parts;
    // After load this holds the workbook part's name as stored in the package, including its
    // letter case.
    std::string workbookPart;
    // These DOMs are edited in place and serialized back by serializeAll.
    pugi::xml_document contentTypes, rootRels, workbook, workbookRels;
    std::vector<SheetEntry> sheets; // every <sheet>, in tab order
    SharedStrings sharedStrings;
    // Set from the BookLimits given to open before load runs. It is charged for shared string text
    // and passed to each worksheet's load.
    ReadBudget budget;
    // Part names in lower case -> index into `parts`; rebuilt when parts
    // come or go, so a lookup never walks every part.
    std::unordered_map<std::string, size_t> partIndex;
    // The parts count at the last indexing; any other count forces a rebuild. removePart sets it
    // to the largest value, so a removal followed by an addition, which leaves the count
    // unchanged, still rebuilds.
    size_t indexedParts = size_t(-1);
    std::string sharedStringsPart;
    Styles styles;
    std::string stylesPart;
    std::vector<DefinedName> names;

    // Exact names are tried first, then lower-cased ones. The lower-case keys carry a "\x01"
    // prefix so they cannot clash with exact keys. emplace keeps the first index, so among
    // duplicates the earliest part wins. For example, "xl/workbook.xml" finds a stored
    // "xl/Workbook.xml" through the second lookup. The returned pointer points into parts and is
    // valid only until parts reallocates.
    ZipEntry* find(const std::string& name) {
        if (indexedParts != parts.size()) {
            partIndex.clear();
            // The first part of a name wins, exact spelling before other cases.
            for (size_t i = 0; i < parts.size(); ++i)
                partIndex.emplace(parts[i].name, i);
            for (size_t i = 0; i < parts.size(); ++i)
                partIndex.emplace("\x01" + lower(parts[i].name), i);
            indexedParts = parts.size();
        }
        auto it = partIndex.find(name);
        if (it == partIndex.end())
            it = partIndex.find("\x01" + lower(name));
        return it == partIndex.end() ? nullptr : &parts[it->second];
    }
    // Erases every part whose name matches case-insensitively, but only the first matching
    // Override in the content types.
    void removePart(const std::string& name) {
        std::erase_if(parts, [&](const ZipEntry& e) { return lower(e.name) == lower(name); });
        indexedParts = size_t(-1);
        const std::string partName = "/" + name;
        for (auto o : contentTypes.child("Types").children("Override"))
            if (lower(o.attribute("PartName").value()) == lower(partName)) {
                contentTypes.child("Types").remove_child(o);
                break;
            }
    }
    // Does nothing when an Override for the part already exists in any letter case. PartName gets
    // the leading slash that content type names carry.
    void addOverride(const std::string& part, const char* type) {
        pugi::xml_node types = contentTypes.child("Types");
        for (auto o : types.children("Override"))
            if (lower(o.attribute("PartName").value()) == lower("/" + part))
                return;
        auto o = types.append_child("Override");
        o.append_attribute("PartName") = ("/" + part).c_str();
        o.append_attribute("ContentType") = type;
    }
    // Picks the lowest unused "rIdN", starting at 1. For example, with rId1, rId2 and rId4 present
    // it returns rId3.
    std::string addRelationship(const char* type, const std::string& target) {
        pugi::xml_node rels = workbookRels.child("Relationships");
        int n = 1;
        for (;; ++n) {
            const std::string id = "rId" + std::to_string(n);
            bool used = false;
            for (auto r : rels.children("Relationship"))
                used = used || id == r.attribute("Id").value();
            if (!used)
                break;
        }
        auto r = rels.append_child("Relationship");
        const std::string id = "rId" + std::to_string(n);
        r.append_attribute("Id") = id.c_str();
        r.append_attribute("Type") = type;
        r.append_attribute("Target") = target.c_str();
        return id;
    }
    // Part name as a target relative to the workbook's folder.
    std::string relativeTarget(const std::string& part) const {
        const std::string folder = folderOf(workbookPart);
        return part.rfind(folder, 0) == 0 ? part.substr(folder.size()) : "/" + part;
    }
    // Finds the tab of the nth worksheet, counting from 0 and skipping other sheets. For tabs
    // [worksheet, other, worksheet], index 1 gives tab 2. A negative or too large index throws.
    int tabOf(int worksheetIndex) const {
        int seen = -1;
        for (int i = 0; i < int(sheets.size()); ++i)
            if (sheets[size_t(i)].worksheet && ++seen == worksheetIndex)
                return i;
        throw XlsxError(ErrorKind::MissingPart, "no such worksheet");
    }

    void load(std::vector<ZipEntry> entries);
    void readSharedStrings(const std::string& xml);
    Worksheet& parsedSheet(int tab);
    std::vector<ZipEntry> serializeAll();
};

void Workbook::Impl::load(std::vector<ZipEntry> entries) {
    parts = std::move(entries);
    const ZipEntry* ct = find("[Content_Types].xml");
    if (!ct)
        throw XlsxError(ErrorKind::MissingPart, "[Content_Types].xml is missing");
    const BookLimits& limits = budget.limits();
    parse(contentTypes, ct->data, "[Content_Types].xml", limits);
    // This default applies when there is no _rels/.rels or it has no officeDocument relationship.
    // When there are several such relationships, the last one wins.
    workbookPart = "xl/workbook.xml";
    if (const ZipEntry* rels = find("_rels/.rels")) {
        parse(rootRels, rels->data, "_rels/.rels", limits);
        for (auto r : rootRels.child("Relationships").children("Relationship"))
            if (std::string(r.attribute("Type").value()) == kRelOfficeDocument)
                workbookPart = resolve("", r.attribute("Target").value());
    }
    const ZipEntry* wb = find(workbookPart);
    if (!wb)
        throw XlsxError(ErrorKind::MissingPart, "the workbook part is missing");
    // Later lookups and the rels path are derived from the stored spelling.
    workbookPart = wb->name;
    parse(workbook, wb->data, "workbook.xml", limits);
    if (!workbook.child("workbook"))
        throw XlsxError(ErrorKind::BadXml, "workbook.xml has no workbook element");
    const std::string wbRelsPath = relsPathOf(workbookPart);
    const ZipEntry* wbRels = find(wbRelsPath);
    if (!wbRels)
        throw XlsxError(ErrorKind::MissingPart, "the workbook relationships are missing");
    parse(workbookRels, wbRels->data, "workbook.xml.rels", limits);

    const std::string folder = folderOf(workbookPart);
    struct Rel {
        std::string type, target;
    };
    std::unordered_map<std::string, Rel> rels;
    // Relationships are keyed by Id. External targets keep an empty target because they are not
    // package parts. When there are several styles or sharedStrings relationships, the last one
    // wins.
    for (auto r : workbookRels.child("Relationships").children("Relationship")) {
        Rel rel{r.attribute("Type").value(), ""};
        if (std::string(r.attribute("TargetMode").value()) != "External")
            rel.target = resolve(folder, r.attribute("Target").value());
        rels[r.attribute("Id").value()] = rel;
        if (endsWith(rel.type, "/styles"))
            stylesPart = rel.target;
        else if (endsWith(rel.type, "/sharedStrings"))
            sharedStringsPart = rel.target;
    }
    const pugi::xml_node sheetList = workbook.child("workbook").child("sheets");
    // The sheets are counted before any entry is built, so an oversized list is refused at once.
    if (std::distance(sheetList.children("sheet").begin(), sheetList.children("sheet").end()) >
        limits.maxSheets)
        throw XlsxError(ErrorKind::TooLarge, "the workbook lists more than " +
                                                 std::to_string(limits.maxSheets) + " sheets");
    for (auto s : sheetList.children("sheet")) {
        SheetEntry e;
        e.name = s.attribute("name").value();
        e.node = s;
        // A sheet's r:id must name a relationship, or load fails. Only worksheet parts must exist;
        // other sheets may point at missing parts.
        auto it = rels.find(relId(s).value());
        if (it == rels.end())
            throw XlsxError(ErrorKind::MissingPart, "sheet " + e.name + " has no part");
        e.part = it->second.target;
        e.worksheet = endsWith(it->second.type, "/worksheet");
        if (e.worksheet && !find(e.part))
            throw XlsxError(ErrorKind::MissingPart, "the part of sheet " + e.name + " is missing");
        // Keeps the stored spelling, so a part named with different letter case matches on later
        // lookups.
        if (const ZipEntry* p = find(e.part))
            e.part = p->name;
        sheets.push_back(std::move(e));
    }

    // A table whose part is absent is treated as no table. Save then adds a new part when any
    // texts exist.
    if (!sharedStringsPart.empty()) {
        if (const ZipEntry* sst = find(sharedStringsPart)) {
            sharedStringsPart = sst->name;
            readSharedStrings(sst->data);
        } else {
            sharedStringsPart.clear();
        }
    }
    // Styles::load parses on its own rather than through parse(), so the same size limit is
    // applied here.
    if (!stylesPart.empty()) {
        if (const ZipEntry* st = find(stylesPart)) {
            stylesPart = st->name;
            if (st->data.size() > limits.maxWholePartBytes)
                throw XlsxError(ErrorKind::TooLarge, "styles.xml is too large");
            styles.load(st->data);
        } else {
            stylesPart.clear();
        }
    }
    // With no styles part, an empty text gives a minimal style sheet, and serializeAll then
    // creates the part and its relationship.
    if (stylesPart.empty())
        styles.load({});

    pugi::xml_node dn = workbook.child("workbook").child("definedNames");
    for (auto n : dn.children("definedName")) {
        DefinedName name;
        name.name = n.attribute("name").value();
        // A missing localSheetId gives -1, meaning the name is global to the workbook. The value
        // is the element's text.
        const int tab = n.attribute("localSheetId").as_int(-1);
        name.localSheetId = n.attribute("localSheetId") ? tab : -1;
        name.value = n.text().get();
        names.push_back(name);
    }
    // Names are kept by tab index, the file's own numbering.
}

// The shared string table, a chunk of <si> items at a time: each text is
// held once, whatever the number of cells that show it; the count and the
// bytes of the table are budgeted.
void Workbook::Impl::readSharedStrings(const std::string& xml) {
    // The items lie between the end of the <sst ...> tag and </sst>.
    size_t open = xml.find("<sst");
    // Skips any match where "<sst" is followed by a character other than '>', '/' or whitespace,
    // so only the sst tag itself counts.
    while (open != std::string::npos && open + 4 < xml.size() && xml[open + 4] != '>' &&
           xml[open + 4] != '/' && !std::isspace(static_cast<unsigned char>(xml[open + 4])))
        open = xml.find("<sst", open + 4);
    const size_t openEnd = open == std::string::npos ? open : xml.find('>', open);
    if (openEnd == std::string::npos)
        throw XlsxError(ErrorKind::BadXml, "sharedStrings.xml has no sst element");
    // A self-closing <sst/> holds no items.
    if (xml[openEnd - 1] == '/')
        return; // <sst/>
    // The last </sst> bounds the search, so items are sought only before it.
    const size_t close = xml.rfind("</sst>");
    if (close == std::string::npos || close < openEnd)
        throw XlsxError(ErrorKind::BadXml, "sharedStrings.xml is not well-formed");
    // Start of the next "<si" tag at or after `from`, or `close`.
    auto nextItem = [&](size_t from) {
        while ((from = xml.find("<si", from)) != std::string::npos && from < close) {
            // from < close guarantees that from + 3 lies inside the text.
            const char c = xml[from + 3];
            if (c == '>' || c == '/' || std::isspace(static_cast<unsigned char>(c)))
                return from;
            from += 3;
        }
        return close;
    };
    const BookLimits& limits = budget.limits();
    // Each pass parses only [cursor, stop), so just one chunk's tree is ever in memory.
    size_t cursor = openEnd + 1;
    pugi::xml_document chunk;
    while (cursor < close) {
        // Stops end at item boundaries, so each chunk holds whole items. The n == 0 pass always
        // takes at least one item, and further items are added until the chunk reaches
        // rowChunkBytes. For example, with 64 KiB chunks and 100-byte items, each chunk holds
        // about 656 items.
        size_t stop = nextItem(cursor);
        // Whatever precedes the first item (blanks) is part of the chunk.
        for (int n = 0; stop < close && (n == 0 || stop - cursor < limits.rowChunkBytes); ++n)
            stop = nextItem(stop + 3);
        // Wrapping the slice in <sst> makes it a document of its own.
        std::string text = "<sst>";
        text.append(xml, cursor, stop - cursor);
        text += "</sst>";
        cursor = stop;
        // reset frees the tree of the previous chunk before the next one is built.
        chunk.reset();
        if (!chunk.load_buffer(text.data(), text.size(), pugi::parse_default))
            throw XlsxError(ErrorKind::BadXml, "sharedStrings.xml is not well-formed");
        for (auto si : chunk.child("sst").children("si")) {
            // The count is checked before each item is added, so the table never exceeds
            // maxStrings.
            if (int64_t(sharedStrings.size()) >= limits.maxStrings)
                throw XlsxError(ErrorKind::TooLarge, "the workbook has more than " +
                                                         std::to_string(limits.maxStrings) +
                                                         " shared strings");
            CellText item(richText(si));
            budget.addText(int64_t(item.size()));
            sharedStrings.push_back(std::move(item));
        }
    }
}

// Parses a sheet on first use. The tab must be a valid index into sheets.
Worksheet& Workbook::Impl::parsedSheet(int tab) {
    SheetEntry& e = sheets[size_t(tab)];
    if (!e.parsed) {
        auto sheet = std::make_unique<Worksheet>(e.name);
        const ZipEntry* part = find(e.part);
        if (!part)
            throw XlsxError(ErrorKind::MissingPart, "the part of sheet " + e.name + " is missing");
        sheet->load(part->data, sharedStrings, budget);
        // Swapping with a temporary releases the text's memory, which clearing alone need not do.
        e.parsed = std::move(sheet);
        // The part is written anew from the model on save.
        std::string().swap(find(e.part)->data);
    }
    return *e.parsed;
}

std::vector<ZipEntry> Workbook::Impl::serializeAll() {
    // Every worksheet is parsed, so that the shared string table can be
    // rebuilt from the texts the sheets hold now.
    for (int tab = 0; tab < int(sheets.size()); ++tab)
        if (sheets[size_t(tab)].worksheet)
            parsedSheet(tab);
    // intern gives each distinct text an index in first-seen order, and repeated texts share one
    // index. The map is held by a shared_ptr because the returned sheet producers capture it and
    // run after this call returns.
    std::vector<std::string> strings;
    auto index = std::make_shared<std::unordered_map<std::string, uint32_t>>();
    auto intern = [&](const std::string& text) -> uint32_t {
        auto [it, added] = index->emplace(text, uint32_t(strings.size()));
        if (added)
            strings.push_back(text);
        return it->second;
    };
    // The sheets' texts are indexed first; their XML is made later, piece by
    // piece while the package is written, from the sheets as they stand.
    std::vector<std::pair<std::string, const Worksheet*>> sheetParts;
    for (auto& e : sheets)
        if (e.worksheet) {
            // The entry's name is pushed into the model before the sheet's XML is built.
            e.parsed->setName(e.name);
            internSheetStrings(*e.parsed, intern);
            sheetParts.emplace_back(e.part, e.parsed.get());
        }

    // The calculation chain lists formula cells by address; after rows moved
    // it would point at wrong cells, and the spreadsheet program rebuilds it.
    for (auto r : workbookRels.child("Relationships").children("Relationship"))
        if (endsWith(r.attribute("Type").value(), "/calcChain")) {
            removePart(resolve(folderOf(workbookPart), r.attribute("Target").value()));
            workbookRels.child("Relationships").remove_child(r);
            break;
        }

    // A new table part is created in the workbook's folder only when none exists and some text is
    // used.
    if (sharedStringsPart.empty() && !strings.empty()) {
        sharedStringsPart = folderOf(workbookPart) + "sharedStrings.xml";
        addRelationship(kRelSharedStrings, relativeTarget(sharedStringsPart));
        addOverride(sharedStringsPart, kCtSharedStrings);
        parts.push_back({sharedStringsPart, {}});
    }
    // count and uniqueCount both hold the number of distinct texts.
    if (!sharedStringsPart.empty()) {
        std::string sst =
            R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
            "\n<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\""
            " count=\"" +
            std::to_string(strings.size()) + "\" uniqueCount=\"" + std::to_string(strings.size()) +
            "\">";
        for (const auto& s : strings) {
            // preserve is set for text with a leading or trailing space, a newline, or a run of
            // two spaces, such as " a" or "a  b".
            const bool keepSpace = !s.empty() && (s.front() == ' ' || s.back() == ' ' ||
                                                  s.find('\n') != std::string::npos ||
                                                  s.find("  ") != std::string::npos);
            sst += keepSpace ? "<si><t xml:space=\"preserve\">" : "<si><t>";
            sst += escapeXml(s);
            sst += "</t></si>";
        }
        sst += "</sst>";
        find(sharedStringsPart)->data = std::move(sst);
    }
    // A styles part is always written. One is created with its relationship and override when the
    // package lacks it.
    if (stylesPart.empty()) {
        stylesPart = folderOf(workbookPart) + "styles.xml";
        addRelationship(kRelStyles, relativeTarget(stylesPart));
        addOverride(stylesPart, kCtStyles);
        parts.push_back({stylesPart, {}});
    }
    find(stylesPart)->data = styles.save();

    // definedNames is rebuilt from names on every save. When the list is empty, no element is left
    // behind.
    pugi::xml_node wb = workbook.child("workbook");
    wb.remove_child("definedNames");
    if (!names.empty()) {
        pugi::xml_node dn = ensureWorkbookChild(wb, "definedNames");
        for (const auto& n : names) {
            auto node = dn.append_child("definedName");
            node.append_attribute("name") = n.name.c_str();
            if (n.localSheetId >= 0)
                node.append_attribute("localSheetId") = n.localSheetId;
            node.text().set(n.value.c_str());
        }
    }
    // These parts exist in every loaded package, because load requires them.
    find(workbookPart)->data = serialize(workbook);
    find(relsPathOf(workbookPart))->data = serialize(workbookRels);
    find("[Content_Types].xml")->data = serialize(contentTypes);

    // A sheet's part is made while the package is written (a large sheet is
    // the bulk of the package and is never held whole as text); its stored
    // part stays empty, made anew from the model on every save. Every other
    // part is copied.
    auto entryOf = [&](const ZipEntry& e) -> ZipEntry {
        // A sheet part gets a producer that builds SheetXmlPieces only when the writer calls it.
        // Every text was interned above, so index->at finds it. The producer holds the sheet by
        // pointer, so the workbook must outlive the writing of the entries.
        for (const auto& [part, sheet] : sheetParts)
            if (part == e.name)
                return {
                    e.name, {}, [sheet = sheet, index] {
                        auto pieces = std::make_shared<SheetXmlPieces>(
                            *sheet, [index](const std::string& text) { return index->at(text); });
                        return PartPieces([pieces](std::string& out) { return pieces->next(out); });
                    }};
        return e;
    };
    std::vector<ZipEntry> out;
    out.reserve(parts.size());
    // [Content_Types].xml first, as the spreadsheet programs write it.
    for (const auto& e : parts)
        if (e.name == "[Content_Types].xml")
            out.push_back(entryOf(e));
    for (const auto& e : parts)
        if (e.name != "[Content_Types].xml")
            out.push_back(entryOf(e));
    return out;
}

// The destructor and moves are defaulted here, where Impl is a complete type.
Workbook::Workbook() : d(std::make_unique<Impl>()) {}
Workbook::~Workbook() = default;
Workbook::Workbook(Workbook&&) noexcept = default;
Workbook& Workbook::operator=(Workbook&&) noexcept = default;

// Builds a bare package with no sheets and no styles part and loads it. The style sheet that load
// made from empty text is then replaced by stylesXml, and one sheet is added. Styles and sheet
// parts get their package entries and relationships as described above.
Workbook Workbook::create(const std::string& sheetName, const std::string& stylesXml) {
    std::vector<ZipEntry> parts;
    parts.push_back(
        {"[Content_Types].xml",
         R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
         R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
         R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
         R"(<Default Extension="xml" ContentType="application/xml"/>)"
         R"(<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>)"
         R"(</Types>)"});
    parts.push_back(
        {"_rels/.rels",
         R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
         R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
         R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>)"
         R"(</Relationships>)"});
    parts.push_back(
        {"xl/workbook.xml",
         R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
         R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
         R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
         R"(<bookViews><workbookView activeTab="0"/></bookViews><sheets/></workbook>)"});
    parts.push_back(
        {"xl/_rels/workbook.xml.rels",
         R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
         R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"/>)"});
    Workbook w;
    w.d->load(std::move(parts));
    w.d->styles.load(stylesXml);
    w.addSheet(sheetName);
    return w;
}

// The budget is set before load, so its limits apply while reading.
Workbook Workbook::open(const std::string& path, const ZipLimits& limits, const BookLimits& book) {
    Workbook w;
    w.d->budget = ReadBudget(book);
    w.d->load(readZip(path, limits));
    return w;
}

Workbook Workbook::openBuffer(const std::string& bytes, const ZipLimits& limits,
                              const BookLimits& book) {
    Workbook w;
    w.d->budget = ReadBudget(book);
    w.d->load(readZipBuffer(bytes, limits));
    return w;
}

void Workbook::save(const std::string& path) {
    writeZip(path, d->serializeAll());
}

// mkstemp fills in the Xs and creates the file. Its descriptor is closed because save reopens the
// file by name. The file is removed on success and when anything throws.
std::string Workbook::saveToBuffer() {
    // libzip writes to files; go through a private temporary file.
    char name[] = "/tmp/corvalis-xlsx-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0)
        throw XlsxError(ErrorKind::Io, "cannot create a temporary file");
    close(fd);
    std::string bytes;
    try {
        save(name);
        FILE* f = std::fopen(name, "rb");
        if (!f)
            throw XlsxError(ErrorKind::Io, "cannot read back the workbook");
        char buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            bytes.append(buffer, n);
        std::fclose(f);
    } catch (...) {
        std::remove(name);
        throw;
    }
    std::remove(name);
    return bytes;
}

// Counts worksheets only; other sheets are left out.
int Workbook::sheetCount() const {
    int n = 0;
    for (const auto& e : d->sheets)
        n += e.worksheet ? 1 : 0;
    return n;
}

std::string Workbook::sheetName(int index) const {
    return d->sheets[size_t(d->tabOf(index))].name;
}

// Returns the worksheet index, not the tab, of the first worksheet with this exact name, or -1
// when none matches.
int Workbook::sheetIndex(const std::string& name) const {
    for (int i = 0, index = 0; i < int(d->sheets.size()); ++i) {
        if (!d->sheets[size_t(i)].worksheet)
            continue;
        if (d->sheets[size_t(i)].name == name)
            return index;
        ++index;
    }
    return -1;
}

// The sheet is parsed on first access, after which its stored part text is empty.
Worksheet& Workbook::sheet(int index) {
    return d->parsedSheet(d->tabOf(index));
}

// Uses the lowest free "sheetN.xml" in the worksheets folder; with sheet1 and sheet2 taken it
// picks sheet3. sheetId is one more than the largest present. The sheet becomes the last tab and
// starts from an empty worksheet model. Its part stays empty until save.
Worksheet& Workbook::addSheet(const std::string& name) {
    int n = 1;
    std::string part;
    do
        part = folderOf(d->workbookPart) + "worksheets/sheet" + std::to_string(n++) + ".xml";
    while (d->find(part));
    const std::string rid = d->addRelationship(kRelWorksheet, d->relativeTarget(part));
    d->addOverride(part, kCtWorksheet);
    pugi::xml_node sheetsNode = ensureWorkbookChild(d->workbook.child("workbook"), "sheets");
    unsigned sheetId = 0;
    for (auto s : sheetsNode.children("sheet"))
        sheetId = std::max(sheetId, s.attribute("sheetId").as_uint());
    auto node = sheetsNode.append_child("sheet");
    node.append_attribute("name") = name.c_str();
    node.append_attribute("sheetId") = sheetId + 1;
    node.append_attribute("r:id") = rid.c_str();
    d->parts.push_back({part, {}});
    Impl::SheetEntry e;
    e.name = name;
    e.part = part;
    e.node = node;
    e.parsed = std::make_unique<Worksheet>(name);
    e.parsed->load(
        R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
        R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
        R"(<sheetData/></worksheet>)",
        {});
    d->sheets.push_back(std::move(e));
    return *d->sheets.back().parsed;
}

// Drops the sheet's relationship, its part, its rels part, its <sheet> element and its entry.
// Names scoped to the removed tab go, and later tabs shift down: removing tab 1 of 3 turns
// localSheetId 2 into 1.
void Workbook::removeSheet(int index) {
    const int tab = d->tabOf(index);
    Impl::SheetEntry& e = d->sheets[size_t(tab)];
    pugi::xml_node rels = d->workbookRels.child("Relationships");
    const std::string rid = relId(e.node).value();
    for (auto r : rels.children("Relationship"))
        if (rid == r.attribute("Id").value()) {
            rels.remove_child(r);
            break;
        }
    d->removePart(e.part);
    d->removePart(relsPathOf(e.part));
    e.node.parent().remove_child(e.node);
    d->sheets.erase(d->sheets.begin() + tab);
    std::erase_if(d->names, [&](const DefinedName& n) { return n.localSheetId == tab; });
    for (DefinedName& n : d->names)
        if (n.localSheetId > tab)
            --n.localSheetId;
    // An activeTab or firstSheet past the remaining tabs is reset to 0.
    for (auto v : d->workbook.child("workbook").child("bookViews").children("workbookView"))
        for (const char* attr : {"activeTab", "firstSheet"})
            if (auto a = v.attribute(attr); a && a.as_int() >= int(d->sheets.size()))
                a.set_value(0);
}

Styles& Workbook::styles() {
    return d->styles;
}

const std::vector<DefinedName>& Workbook::definedNames() const {
    return d->names;
}

// localSheetId is a worksheet index and is mapped to its tab. A negative value looks for the
// workbook-global name. Names must match exactly.
std::optional<std::string> Workbook::definedName(const std::string& name, int localSheetId) const {
    const int tab = localSheetId < 0 ? -1 : d->tabOf(localSheetId);
    for (const auto& n : d->names)
        if (n.name == name && n.localSheetId == tab)
            return n.value;
    return std::nullopt;
}

// An existing name with the same scope is overwritten; otherwise a new one is appended.
void Workbook::setDefinedName(const std::string& name, int localSheetId, const std::string& value) {
    const int tab = localSheetId < 0 ? -1 : d->tabOf(localSheetId);
    for (auto& n : d->names)
        if (n.name == name && n.localSheetId == tab) {
            n.value = value;
            return;
        }
    d->names.push_back({name, tab, value});
}

// calcPr is created at its schema position when absent, and the attribute is added or overwritten.
void Workbook::setFullCalcOnLoad(bool on) {
    pugi::xml_node calc = ensureWorkbookChild(d->workbook.child("workbook"), "calcPr");
    if (auto a = calc.attribute("fullCalcOnLoad"))
        a.set_value(on ? "1" : "0");
    else
        calc.append_attribute("fullCalcOnLoad") = on ? "1" : "0";
}

// After the rows move, each defined name's value is passed through shiftRows with this sheet's
// name.
void Workbook::insertRows(int index, int at, int count) {
    Worksheet& ws = sheet(index);
    ws.insertRows(at, count);
    for (auto& n : d->names)
        n.value = shiftRows(n.value, at, count, ws.name(), false);
}

} // namespace corvalis::xlsx
