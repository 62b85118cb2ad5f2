// How tall a row must be to show a wrapped text, computed as the spreadsheet's
// autofit would: word wrap in the column's pixel width, lines times the
// font's line height. Measured with the metrics of Liberation Sans, the free
// metric twin of Arial, which travels inside the program, so a report comes
// out the same on every machine and in the command-line tool (no display or
// font configuration is needed).
#pragma once

#include <QString>

namespace corvalis::form14 {

struct FontSpec {
    QString name = QStringLiteral("Arial");
    double size = 10;
    bool bold = false;
};

// Autofit height in points of `text` wrapped in a column `widthChars`
// characters wide (the spreadsheet's column width unit, Arial 10 digits).
double AutofitHeight(const QString& text, const FontSpec& font, double widthChars);

// Number of lines `text` takes when wrapped as above.
int WrappedLineCount(const QString& text, const FontSpec& font, double widthChars);

// Width in points of `text` on one line.
double TextWidthPoints(const QString& text, const FontSpec& font);

// A column `widthChars` wide in pixels (96 per inch) as the spreadsheet draws
// it, and the narrowest width in characters that gives at least `pixels`.
double ColumnPixels(double widthChars);
double WidthCharsForPixels(double pixels);

// The pixels a cell keeps free around its text.
inline constexpr double kCellPaddingPixels = 5;

} // namespace corvalis::form14
