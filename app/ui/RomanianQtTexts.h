// Romanian for the texts of Qt's own dialogs, menus and print windows, the
// way the program's own windows speak: without diacritics. Debian's Qt
// translations carry no Romanian catalogue, so the program brings its own.
#pragma once

#include <QTranslator>
#include <memory>

namespace corvalis {

std::unique_ptr<QTranslator> MakeRomanianQtTexts();

} // namespace corvalis
