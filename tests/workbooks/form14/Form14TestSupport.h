// Shared pieces of the Form 14 tests: positions built in the test, the
// export into a temporary folder, and the independent readers (openpyxl,
// LibreOffice) used as oracles.
#pragma once

#include "register/model/Investitie.h"
#include "workbooks/form14/Form14.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <ostream>

namespace corvalis::test {

// A position of classification `grup`; amounts V[r][k] = base + r*10 + k (in
// hundredths when `cents`), so every cell differs.
TInvestitie position(int grup, const QString& name, const QString& tip = QStringLiteral("P"),
                     double base = 1, int year = 2026);
AmountGrid grid(double base);

unit::UnitProfile sampleUnit();

// A python3 that has openpyxl, or empty.
QString pythonWithOpenpyxl();
// Runs tests/workbooks/form14/read_workbook.py on `path`: {"max_row", "print_area",
// "print_titles", "merges": [...], "cells": {"A1": value, ...}, "heights": {...}}.
QJsonObject readWithOpenpyxl(const QString& path, const QStringList& wrapCells = {});

} // namespace corvalis::test

// Readable QString values in test failures.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
