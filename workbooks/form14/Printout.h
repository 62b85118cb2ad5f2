// The Form 14 report drawn by Corvalis itself, page by page, with Qt's
// painter: the same sheet the .xlsx export saves (rows, texts, merged cells,
// borders, number formats, the title rows on every page, the page breaks and
// the page numbers), on A4 landscape, one page wide. Fonts are the Liberation
// Sans files that travel inside the program (metric twins of the template's
// Arial), embedded in the PDF; its text is selectable.
//
// Needs a QGuiApplication (any platform, offscreen included); no widgets.
#pragma once

#include "core/Progress.h"
#include "register/model/Investitie.h"
#include "workbooks/form14/Form14.h"
#include "workbooks/form14/Report.h"

#include <QString>

class QPagedPaintDevice;

namespace corvalis::form14 {

// Writes the report of `year` as a PDF to `fileName` (through a temporary
// file renamed at the end: an existing file is replaced only by a complete
// one). The same checks and texts as the .xlsx export; Error on any fault.
void ExportForm14Pdf(const QString& dataFolder, const QString& fileName, int year,
                     const UnitProfile& unit, ProgressSink& progress);
// The same with the positions given (IDINV order; the store is not read).
void ExportPositionsPdf(const TInvestitieList& positions, const QString& dataFolder,
                        const QString& fileName, int year, const UnitProfile& unit,
                        ProgressSink& progress);

// The report of `year` filled and paginated once, for a print preview that
// paints it again on every request.
Report PrepareForm14Printout(const QString& dataFolder, int year, const UnitProfile& unit,
                             ProgressSink& progress);
// Draws every page of `report` on `device` (a PDF writer, or the printer that
// the print dialog or its preview hands over): sets its page layout to A4
// landscape first. Error when the device cannot be painted on.
void PaintForm14(Report& report, QPagedPaintDevice& device);

} // namespace corvalis::form14
