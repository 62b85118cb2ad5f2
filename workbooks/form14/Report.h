// The report filled in memory with its printed pages planned: what the .xlsx
// export saves and what the printout draws, so both show the same rows, texts
// and page breaks.
#pragma once

#include "core/Progress.h"
#include "register/model/Investitie.h"
#include "workbooks/form14/Form14.h"
#include "workbooks/xlsx/Workbook.h"

#include <QString>
#include <QVector>
#include <vector>

namespace corvalis::form14 {

// A4 landscape, in points.
inline constexpr double kPaperWidthPoints = 841.89;
inline constexpr double kPaperHeightPoints = 595.28;
// The title rows repeated at the top of every page.
inline constexpr int kTitleFirstRow = 11, kTitleLastRow = 16;
// Never larger than the template's own print scale.
inline constexpr double kMaxPrintScale = 0.95;

struct PagePlan {
    double scale = kMaxPrintScale; // printed points per sheet point
    xlsx::PageMargins margins;     // inches
    std::vector<int> breaks;       // the last row of every page but the last
    int lastRow = 0;               // the last row printed
    int pageCount() const { return int(breaks.size()) + 1; }
};

// Where a project of the year was written.
struct ProjectRow {
    int row = 0; // its row I
    int grup = 0;
    QString name;
    AmountGrid V;
};

struct Report {
    xlsx::Workbook book;
    int sheet = 0; // index of the sheet "14"
    PagePlan plan;
    QString unitName; // the footer's left part
    QVector<ProjectRow> projects;
    xlsx::Worksheet& worksheet() { return book.sheet(sheet); }
};

// The checks every export makes before it opens the template (no positions,
// an unknown classification, the template as destination, no template);
// returns the template's path.
QString CheckedTemplate(const TInvestitieList& positions, const QString& dataFolder,
                        const QString& fileName);

// Fills the template at `templatePath` with the year's `positions` (IDINV
// order) and plans its pages. Error with the user's text on any fault.
Report BuildReport(const TInvestitieList& positions, const QString& templatePath, int year,
                   const UnitProfile& unit, ProgressSink& progress);

// Plans the pages of rows 1..lastRow: the scale that puts columns A to I on
// one page width (at most kMaxPrintScale), the margins, and breaks placed
// only where keepWithNext[row] is false (index by row; rows 1..16 always stay
// on the first page).
PagePlan PlanPages(const xlsx::Worksheet& ws, int lastRow, const std::vector<bool>& keepWithNext);

// The text a cell shows with its number format: "#,##0.00" amounts, dates,
// texts. Exact to the cent (the value's decimal text is rounded, not a double).
QString DisplayText(const xlsx::Cell& cell, const xlsx::CellFormat& format);

// The unit's name and the page numbers, in the spreadsheet's footer codes.
std::string FooterCode(const QString& unitName);
// The footer texts of page `page` of `pages`: left and right.
QString FooterPageText(int page, int pages);

// Reads the report's sheet, as it was saved, back through the import walk
// (nothing is stored) and compares it, classification by classification, with
// the positions exported. Returns one warning per classification that would
// not come back as it went out, naming it and what to change; empty when all
// is well. The sheet in memory is what the file was written from (the .xlsx
// layer's round trip is its own tests' business), so the file is not opened
// and parsed again.
QStringList CheckReadBack(const xlsx::Worksheet& sheet, int year, const TInvestitieList& positions,
                          const QVector<ProjectRow>& projects);

} // namespace corvalis::form14
