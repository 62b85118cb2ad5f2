// Internal helpers of the Form 14 workbooks shared by the export and the import.
#pragma once

#include "workbooks/xlsx/Workbook.h"
#include "workbooks/xlsx/XlsxError.h"

#include <QString>

namespace corvalis::form14::detail {

// The Romanian text for a fault of the .xlsx layer.
QString describe(const xlsx::XlsxError& e);

// Size caps for the workbooks we read: a Form 14 report of 20000 rows is a
// few megabytes; anything far beyond is refused before it is inflated.
xlsx::ZipLimits workbookLimits();

std::string utf8Path(const QString& path);

} // namespace corvalis::form14::detail
