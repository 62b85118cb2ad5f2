// An .xlsx workbook opened into memory: the package parts, the sheets (parsed
// when first used), the style sheet and the defined names. Saving writes a
// complete package; parts we do not model travel through unchanged.
//
// What it is not: a calculation engine (formulas keep the cached values they
// are given; the workbook asks the spreadsheet program to recalculate on
// open) and not a general OOXML library (charts, pivot tables, comments are
// carried, never understood).
#pragma once

#include "workbooks/xlsx/Styles.h"
#include "workbooks/xlsx/Worksheet.h"
#include "workbooks/xlsx/Zip.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvalis::xlsx {

struct DefinedName {
    std::string name;      // "_xlnm.Print_Area"
    int localSheetId = -1; // sheet index, -1 for a workbook-wide name
    std::string value;     // "'14'!$A$1:$I$531"
};

class Workbook {
public:
    Workbook();
    ~Workbook();
    Workbook(Workbook&&) noexcept;
    Workbook& operator=(Workbook&&) noexcept;

    // A workbook with one empty sheet named `sheetName` and `stylesXml` as its
    // style sheet (empty: a minimal one with Arial 10).
    static Workbook create(const std::string& sheetName, const std::string& stylesXml = {});
    // Opens the package at `path` (UTF-8 path). XlsxError on any fault, and
    // TooLarge when the package passes `limits` or the workbook passes `book`
    // (sheets listed, cells, shared strings, text; Limits.h).
    static Workbook open(const std::string& path, const ZipLimits& limits = {},
                         const BookLimits& book = {});
    static Workbook openBuffer(const std::string& bytes, const ZipLimits& limits = {},
                               const BookLimits& book = {});

    // Writes the whole package to `path`.
    void save(const std::string& path);
    std::string saveToBuffer();

    // --- sheets (worksheets only; chart sheets are carried, not listed)
    int sheetCount() const;
    std::string sheetName(int index) const;
    int sheetIndex(const std::string& name) const; // -1 when missing
    Worksheet& sheet(int index);                   // parsed on first use
    Worksheet& addSheet(const std::string& name);  // appended, empty
    void removeSheet(int index);

    // --- the parts around the sheets
    Styles& styles();
    // localSheetId of the names counts every sheet in tab order, as the file does.
    const std::vector<DefinedName>& definedNames() const;
    std::optional<std::string> definedName(const std::string& name, int localSheetId) const;
    void setDefinedName(const std::string& name, int localSheetId, const std::string& value);
    // Asks the spreadsheet program to recalculate every formula on open.
    void setFullCalcOnLoad(bool on);

    // Inserts rows in sheet `index` and moves the defined names that point
    // into it, as the spreadsheet program does.
    void insertRows(int index, int at, int count);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace corvalis::xlsx
