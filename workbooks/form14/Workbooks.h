// Internal helpers of the Form 14 workbooks shared by the export and the import.
#pragma once

#include "register/model/Investitie.h"
#include "workbooks/xlsx/Workbook.h"
#include "workbooks/xlsx/XlsxError.h"

#include <QString>
#include <QVector>

namespace corvalis::form14::detail {

// The Romanian text for a fault of the .xlsx layer.
QString describe(const xlsx::XlsxError& e);

// Size caps for the workbooks we read: a Form 14 report of 20000 rows is a
// few megabytes; anything far beyond is refused before it is inflated.
xlsx::ZipLimits workbookLimits();

std::string utf8Path(const QString& path);

// A pair with amounts whose classification the model lacks, as the import
// read it: its row and reading context.
struct Unmapped {
    int row = 0;
    QString CAPITOL, GRUPA, CATEG, SURSA, TITLU;
};

// The import's reading of a report's sheet without storing anything: the
// positions ReadForm14 gives for the file that holds `sheet`, except that
// pairs the model has no classification for are listed in `unmapped` instead
// of failing. Other faults fail as in the import.
TInvestitieList ReadLenient(const xlsx::Worksheet& sheet, int year, QVector<Unmapped>& unmapped);

} // namespace corvalis::form14::detail
