/*
 * Builds the test inputs for the Form 14 tests and runs openpyxl as an outside reader. grid and
 * position make amount grids where every cell differs, so a value read back points to exactly one
 * source cell. sampleUnit supplies the header data the export writes. pythonWithOpenpyxl finds a
 * usable interpreter once per process, and readWithOpenpyxl runs the reader script on a report and
 * parses its JSON output.
 */
#include "tests/workbooks/form14/Form14TestSupport.h"

#include <QJsonDocument>
#include <QProcess>
#include <cmath>
#include <gtest/gtest.h>

namespace corvalis::test {

AmountGrid grid(double base) {
    AmountGrid g{};
    for (int r = 0; r < 2; ++r)
        for (int k = 0; k < 6; ++k)
            g[r][k] = Amount::fromRaw(std::llround((base + r * 10 + k) * 100) * 100);
    return g;
}

TInvestitie position(int grup, const QString& name, const QString& tip, double base, int year) {
    TInvestitie p;
    p.ANUL = year;
    p.GRUP = grup;
    p.TIP = tip;
    p.NUME = name;
    p.V = grid(base);
    return p;
}

unit::UnitProfile sampleUnit() {
    unit::UnitProfile u;
    // The county is stored as its index in Counties(), not as the name.
    u.JUDET = int(Counties().indexOf(QStringLiteral("CLUJ")));
    u.UNITATE = QStringLiteral("COMUNA FLORESTI");
    // The spaces around the mayor's name are deliberate; the export tests expect it written
    // trimmed.
    u.PRIMAR = QStringLiteral(" ION POPESCU ");
    u.CONTABILSEF = QStringLiteral("MARIA IONESCU");
    u.DATACHELT = QDate(2025, 12, 31);
    return u;
}

QString pythonWithOpenpyxl() {
    // The lambda runs once, on the first call. It tries /usr/bin/python3, then python3 from PATH,
    // and keeps the first interpreter that can import openpyxl; an empty result means tests should
    // skip.
    static const QString found = [] {
        for (const QString& candidate :
             {QStringLiteral("/usr/bin/python3"), QStringLiteral("python3")}) {
            QProcess p;
            p.start(candidate, {QStringLiteral("-c"), QStringLiteral("import openpyxl")});
            if (p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit &&
                p.exitCode() == 0)
                return candidate;
        }
        return QString();
    }();
    return found;
}

QJsonObject readWithOpenpyxl(const QString& path, const QStringList& wrapCells) {
    QProcess p;
    p.start(
        pythonWithOpenpyxl(),
        QStringList{QStringLiteral(CORVALIS_SOURCE_DIR "/tests/workbooks/form14/read_workbook.py"),
                    path} +
            wrapCells);
    // On timeout or non-zero exit this records a non-fatal failure and returns an empty object, so
    // the caller's lookups give defaults and its checks fail visibly.
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        ADD_FAILURE() << "openpyxl reader failed: " << p.readAllStandardError().toStdString();
        return {};
    }
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

} // namespace corvalis::test
