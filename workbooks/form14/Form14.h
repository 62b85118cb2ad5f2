// The Form 14 workbooks: the built-in template, the export of a budget year to
// the report and the import of a report into an empty year. What the register
// window and the command line call.
//
// Every operation raises corvalis::Error with the Romanian text the user reads;
// none shows anything. Progress goes to the given sink.
#pragma once

#include "core/Progress.h"
#include "register/model/Investitie.h"
#include "unit/UnitProfile.h"

#include <QDate>
#include <QString>
#include <QStringList>

namespace corvalis::form14 {

// The report's header and signatures carry the unit's profile: "JUDETUL " and
// the county in A1, the unit's name in A2, the expenses date in D15, the mayor
// and the chief accountant as the two signatories.
using unit::UnitProfile;

// Path of ModelCorvalis.xlsx in `dataFolder`, written there from the built-in
// template first when no such file exists (an existing one is never touched).
QString EnsureTemplate(const QString& dataFolder);
// The built-in template's bytes.
QByteArray BuiltInTemplate();

// Writes the report of `year` to `fileName`: the positions come from the
// investments store of `dataFolder`. The destination appears only complete,
// by a rename at the very end; on any failure it is untouched and no
// temporary file remains.
// Once written, the report is read back through the import (nothing stored)
// and compared with the positions exported: the result holds one warning per
// classification that would not come back as it went out (shown after the
// success message); the report stays saved either way.
QStringList ExportForm14(const QString& dataFolder, const QString& fileName, int year,
                         const UnitProfile& unit, ProgressSink& progress);
// The same with the positions given (the store is not read): `positions` are
// the year's positions in IDINV order.
QStringList ExportPositions(const TInvestitieList& positions, const QString& dataFolder,
                            const QString& fileName, int year, const UnitProfile& unit,
                            ProgressSink& progress);

// Reads the Form 14 workbook `fileName` into the empty `year` of `dataFolder`,
// all or nothing. Returns the number of positions stored.
int ImportForm14(const QString& dataFolder, const QString& fileName, int year,
                 ProgressSink& progress);
// Reads the workbook and returns the positions it yields (IDINV 0, in sheet
// order) without storing anything; the checks of the file itself included.
TInvestitieList ReadForm14(const QString& fileName, int year, ProgressSink& progress);

} // namespace corvalis::form14
