// Shared helpers of the libFuzzer harnesses: a scratch folder for harnesses
// whose reader takes a file, and a minimal .xlsx package built around one
// fuzzed part so that the zip layer's checks (CRCs, sizes) pass and the
// fuzzer reaches the XML behind them.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <string>

namespace corvalis::xlsx {
class Workbook;
}

namespace corvalis::fuzz {

// A folder that lives as long as the process.
QString scratchFolder();

// Writes `data` to `name` inside the scratch folder and returns its path.
QString writeScratch(const QString& name, const uint8_t* data, size_t size);

// The parts of the package a fuzzed XML may stand in for.
enum class Part { ContentTypes, Workbook, WorkbookRels, Sheet, SharedStrings, Styles, Count };

// A whole .xlsx (zip bytes) of one sheet named "14", with `xml` as `part`
// and the usual minimal content everywhere else.
std::string packageWith(Part part, const std::string& xml);

// Reads every cell of every sheet and evaluates every formula (with a small
// work limit, so one input stays quick).
void walkWorkbook(xlsx::Workbook& book);

} // namespace corvalis::fuzz
