/*
 * Builds the inputs the fuzz harnesses feed to the readers: a per-process temporary folder where
 * fuzzed bytes are written as files, a complete in-memory .xlsx zip in which one part is replaced
 * by fuzzed XML, and a walk that reads every cell and evaluates every formula of an opened
 * workbook. writeScratch writes into the folder scratchFolder makes. The bytes from packageWith go
 * to Workbook::openBuffer or to writeScratch, and walkWorkbook then runs over the opened book. Any
 * setup failure aborts, so a broken setup shows up as a crash rather than as a quiet pass.
 */
#include "fuzz/FuzzSupport.h"

#include "workbooks/xlsx/Formula.h"
#include "workbooks/xlsx/Workbook.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <iterator>
#include <vector>
#include <zip.h>

namespace corvalis::fuzz {

QString scratchFolder() {
    // Created on the first call and shared by every later one; QTemporaryDir removes it, with its
    // contents, when it is destroyed at process exit.
    static QTemporaryDir dir;
    // Without a folder no file-based harness can run, so the process stops at once.
    if (!dir.isValid())
        std::abort();
    return dir.path();
}

QString writeScratch(const QString& name, const uint8_t* data, size_t size) {
    const QString path = QDir(scratchFolder()).filePath(name);
    QFile f(path);
    // Truncate matters because each input reuses the same name: a shorter input must not keep the
    // tail of a longer one before it. A short write aborts for the same reason.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        f.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
        std::abort();
    return path;
}

namespace {

const char* const kContentTypes =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
    R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
    R"(<Default Extension="xml" ContentType="application/xml"/>)"
    R"(<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>)"
    R"(<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>)"
    R"(<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>)"
    R"(<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>)"
    R"(</Types>)";
const char* const kRootRels =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>)"
    R"(</Relationships>)";
const char* const kWorkbook =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
    R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
    R"(<sheets><sheet name="14" sheetId="1" r:id="rId1"/></sheets></workbook>)";
const char* const kWorkbookRels =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>)"
    R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>)"
    R"(<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)"
    R"(</Relationships>)";
// The sheet holds a shared-string cell, a number in B1 and a formula in C1 with no cached value,
// so walkWorkbook has a formula to evaluate even when the fuzzed XML stands in for another part.
const char* const kSheet =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
    R"(<sheetData><row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1"><v>2</v></c>)"
    R"(<c r="C1"><f>B1*2</f></c></row></sheetData></worksheet>)";
const char* const kSharedStrings =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="1" uniqueCount="1">)"
    R"(<si><t>14</t></si></sst>)";
const char* const kStyles =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
    R"(<fonts count="1"><font><sz val="10"/><name val="Arial"/></font></fonts>)"
    R"(<fills count="1"><fill><patternFill patternType="none"/></fill></fills>)"
    R"(<borders count="1"><border/></borders>)"
    R"(<cellStyleXfs count="1"><xf/></cellStyleXfs><cellXfs count="1"><xf/></cellXfs>)"
    R"(</styleSheet>)";

} // namespace

std::string packageWith(Part part, const std::string& xml) {
    // Each package entry with its default text. The root relationships are keyed by Part::Count,
    // so a call with Count puts xml there.
    const struct {
        Part part;
        const char* name;
        const char* content;
    } parts[] = {
        {Part::ContentTypes, "[Content_Types].xml", kContentTypes},
        {Part::Count, "_rels/.rels", kRootRels},
        {Part::Workbook, "xl/workbook.xml", kWorkbook},
        {Part::WorkbookRels, "xl/_rels/workbook.xml.rels", kWorkbookRels},
        {Part::Sheet, "xl/worksheets/sheet1.xml", kSheet},
        {Part::SharedStrings, "xl/sharedStrings.xml", kSharedStrings},
        {Part::Styles, "xl/styles.xml", kStyles},
    };
    zip_error_t error;
    zip_error_init(&error);
    // An empty, growable memory buffer that the archive is written into.
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* z = buffer ? zip_open_from_source(buffer, ZIP_TRUNCATE, &error) : nullptr;
    if (!z)
        std::abort();
    // zip_close would otherwise free the buffer along with the archive; this extra reference keeps
    // it alive so the finished bytes can be read back.
    zip_source_keep(buffer);
    // libzip reads the texts when the archive is closed; they live until then.
    std::vector<std::string> texts;
    // Reserving up front stops push_back from reallocating, which would move the strings and leave
    // libzip holding stale data pointers.
    texts.reserve(std::size(parts));
    for (const auto& p : parts) {
        // The chosen part gets the fuzzed XML; every other part gets its minimal default.
        texts.push_back(p.part == part ? xml : std::string(p.content));
        // With freep 0, libzip borrows the bytes and does not free them; texts owns them.
        zip_source_t* s = zip_source_buffer(z, texts.back().data(), texts.back().size(), 0);
        if (!s || zip_file_add(z, p.name, s, ZIP_FL_OVERWRITE) < 0)
            std::abort();
    }
    // The entries are compressed, with their CRCs and sizes, from texts and written into buffer
    // here.
    if (zip_close(z) < 0)
        std::abort();
    std::string out;
    if (zip_source_open(buffer) < 0)
        std::abort();
    // The length of the written archive is found by seeking to the end of the buffer.
    zip_source_seek(buffer, 0, SEEK_END);
    const zip_int64_t size = zip_source_tell(buffer);
    zip_source_seek(buffer, 0, SEEK_SET);
    out.resize(size_t(size));
    // For an empty archive, out stays empty and the read is skipped.
    if (size > 0 && zip_source_read(buffer, out.data(), zip_uint64_t(size)) != size)
        std::abort();
    zip_source_close(buffer);
    // Drops the reference taken by zip_source_keep, which frees the buffer.
    zip_source_free(buffer);
    return out;
}

void walkWorkbook(xlsx::Workbook& book) {
    for (int i = 0; i < book.sheetCount(); ++i) {
        const xlsx::Worksheet& ws = book.sheet(i);
        // One evaluator per sheet, with the small work limit, so that one input stays quick.
        xlsx::FormulaEvaluator formulas(ws, {256, 200000});
        for (const xlsx::Row& row : ws.rows())
            for (const xlsx::Cell& c : row.cells) {
                // Reading every cell's text exercises value formatting even where there is no
                // formula; the results are discarded.
                ws.text(row.number, c.col);
                if (!c.formula.empty())
                    formulas.cellValue(row.number, c.col);
            }
    }
}

} // namespace corvalis::fuzz
