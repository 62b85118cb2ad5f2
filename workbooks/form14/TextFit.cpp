/*
 * Measures text with the advance widths and line height read once from the two embedded Liberation
 * Sans fonts, and turns them into row heights, line counts and column widths as the spreadsheet
 * would compute them. TrueTypeMetrics parses a font's tables into a character-to-width table,
 * metrics() keeps one instance per weight, fit() word-wraps a text against a column's pixel width,
 * and ColumnPixels/WidthCharsForPixels convert between character widths and pixels using the digit
 * width of the regular face.
 */
#include "workbooks/form14/TextFit.h"

#include "core/Error.h"

#include <QFile>
#include <QHash>
#include <QStringList>
#include <cmath>
#include <cstring>

namespace corvalis::form14 {
namespace {

// The few tables of a TrueType font that give advance widths and the line
// height: head, hhea, hmtx, OS/2 and the Unicode cmap (format 4).
class TrueTypeMetrics {
public:
    // Throws Error when the resource is missing or any table read runs past the file's end; the
    // raw bytes are dropped after parsing.
    explicit TrueTypeMetrics(const QString& resource) {
        QFile f(resource);
        if (!f.open(QIODevice::ReadOnly))
            throw Error(QStringLiteral("Lipseste fontul pentru masurarea textelor."));
        data_ = f.readAll();
        parse();
        data_ = QByteArray(); // the widths are kept; the file is not needed again
    }
    int unitsPerEm() const { return unitsPerEm_; }
    int lineUnits() const { return winAscent_ + winDescent_; }
    int advance(char16_t c) const {
        auto it = advances_.constFind(c);
        return it != advances_.constEnd() ? *it : missingAdvance_;
    }

private:
    // TrueType stores integers big-endian; each read checks its bounds first, so a truncated font
    // throws instead of reading past the buffer.
    quint32 u32(qsizetype at) const {
        check(at + 4);
        const auto* p = reinterpret_cast<const uchar*>(data_.constData()) + at;
        return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3];
    }
    quint16 u16(qsizetype at) const {
        check(at + 2);
        const auto* p = reinterpret_cast<const uchar*>(data_.constData()) + at;
        return quint16(p[0] << 8 | p[1]);
    }
    void check(qsizetype end) const {
        if (end > data_.size())
            throw Error(QStringLiteral("Fontul pentru masurarea textelor este deteriorat."));
    }
    // The table directory: the table count at offset 4, then 16-byte records from offset 12
    // holding the four-byte tag and, at +8, the table's offset in the file.
    qsizetype table(const char* tag) const {
        const int count = u16(4);
        for (int i = 0; i < count; ++i) {
            const qsizetype rec = 12 + 16 * i;
            check(rec + 16);
            if (std::memcmp(data_.constData() + rec, tag, 4) == 0)
                return qsizetype(u32(rec + 8));
        }
        throw Error(QStringLiteral("Fontul pentru masurarea textelor este deteriorat."));
    }
    void parse() {
        const qsizetype head = table("head"), hhea = table("hhea"), hmtx = table("hmtx");
        const qsizetype os2 = table("OS/2"), cmap = table("cmap");
        unitsPerEm_ = u16(head + 18);
        // The number of entries in hmtx; glyphs past it reuse the last entry's advance, which is
        // why glyphAdvance clamps to metrics - 1.
        const int metrics = u16(hhea + 34);
        winAscent_ = u16(os2 + 74);
        winDescent_ = u16(os2 + 76);
        auto glyphAdvance = [&](int glyph) {
            return int(u16(hmtx + 4 * std::min(glyph, metrics - 1)));
        };
        missingAdvance_ = glyphAdvance(0);
        // The Windows Unicode BMP subtable (platform 3, encoding 1), format 4.
        const int tables = u16(cmap + 2);
        qsizetype sub = -1;
        for (int i = 0; i < tables; ++i)
            if (u16(cmap + 4 + 8 * i) == 3 && u16(cmap + 6 + 8 * i) == 1)
                sub = cmap + qsizetype(u32(cmap + 8 + 8 * i));
        if (sub < 0 || u16(sub) != 4)
            throw Error(QStringLiteral("Fontul pentru masurarea textelor este deteriorat."));
        const int segments = u16(sub + 6) / 2;
        // Format 4 layout: endCode array at +14, a two-byte pad, then startCode, idDelta and
        // idRangeOffset arrays, each segments entries of two bytes.
        const qsizetype ends = sub + 14, starts = ends + 2 * segments + 2;
        const qsizetype deltas = starts + 2 * segments, offsets = deltas + 2 * segments;
        for (int s = 0; s < segments; ++s) {
            const int end = u16(ends + 2 * s), start = u16(starts + 2 * s);
            const int delta = qint16(u16(deltas + 2 * s));
            const int offset = u16(offsets + 2 * s);
            // Only the characters a Romanian report can hold matter; the
            // rest falls back to the missing glyph's width.
            for (int c = start; c <= end && c < 0x2200; ++c) {
                int glyph;
                if (offset == 0) {
                    glyph = (c + delta) & 0xFFFF;
                } else {
                    // idRangeOffset is relative to its own slot, so the glyph id lies at that
                    // slot's address plus the offset plus twice the character's distance from the
                    // segment start.
                    const qsizetype at = offsets + 2 * s + offset + 2 * (c - start);
                    glyph = u16(at);
                    if (glyph)
                        glyph = (glyph + delta) & 0xFFFF;
                }
                // Glyph 0 means "no glyph", so such characters are left out and advance() gives
                // them the missing glyph's width.
                if (glyph)
                    advances_.insert(char16_t(c), glyphAdvance(glyph));
            }
        }
    }

    QByteArray data_;
    int unitsPerEm_ = 2048, winAscent_ = 0, winDescent_ = 0, missingAdvance_ = 0;
    QHash<char16_t, int> advances_;
};

// Function-local statics are loaded on first use; if loading throws, the next call tries again.
const TrueTypeMetrics& metrics(bool bold) {
    static const TrueTypeMetrics regular(QStringLiteral(":/form14/LiberationSans-Regular.ttf"));
    static const TrueTypeMetrics boldFace(QStringLiteral(":/form14/LiberationSans-Bold.ttf"));
    return bold ? boldFace : regular;
}

constexpr double kPixelsPerPoint = 96.0 / 72.0;

// The maximum digit width of the workbook's Arial 10, in pixels: the unit of
// column widths.
int digitPixels() {
    const TrueTypeMetrics& normal = metrics(false);
    return int(std::lround(normal.advance(u'0') * 10 * kPixelsPerPoint / normal.unitsPerEm()));
}

// Sizes outside (0, 410) points fall back to 10.
double fontSize(const FontSpec& font) {
    return font.size > 0 && font.size < 410 ? font.size : 10;
}

struct Fit {
    int lines = 1;
    double lineHeightPoints = 12.75;
};

Fit fit(const QString& text, const FontSpec& font, double widthChars) {
    const TrueTypeMetrics& m = metrics(font.bold);
    const double scale = fontSize(font) * kPixelsPerPoint / m.unitsPerEm();
    // Floored at one pixel so a zero-width column still yields a finite line count instead of
    // every word overflowing.
    const double available = std::max(ColumnPixels(widthChars) - kCellPaddingPixels, 1.0);
    auto width = [&](QStringView s) {
        double w = 0;
        for (QChar c : s)
            w += m.advance(c.unicode()) * scale;
        return w;
    };
    const double space = width(u" ");

    int lines = 0;
    // Carriage returns are dropped and each line feed starts a paragraph; an empty paragraph still
    // counts as one line.
    const QStringList paragraphs = QString(text).replace(u'\r', QString()).split(u'\n');
    for (const QString& paragraph : paragraphs) {
        int count = 1;
        double line = 0;
        bool lineEmpty = true;
        // Empty parts are skipped, so runs of spaces are measured as a single space.
        for (const QString& word : paragraph.split(u' ', Qt::SkipEmptyParts)) {
            double w = width(word);
            const double needed = lineEmpty ? w : line + space + w;
            if (needed <= available) {
                line = needed;
                lineEmpty = false;
                continue;
            }
            if (!lineEmpty) {
                ++count;
                line = 0;
                lineEmpty = true;
            }
            if (w <= available) {
                line = w;
                lineEmpty = false;
                continue;
            }
            // A word wider than the column breaks between characters.
            for (QChar c : word) {
                const double cw = m.advance(c.unicode()) * scale;
                if (!lineEmpty && line + cw > available) {
                    ++count;
                    line = 0;
                }
                line += cw;
                lineEmpty = false;
            }
        }
        lines += count;
    }
    Fit f;
    f.lines = std::max(lines, 1);
    // The line height in pixels is rounded up and given two more pixels, then converted back to
    // points: line units that come to 14.97 pixels give 15 + 2 = 17 pixels, that is 12.75 points.
    f.lineHeightPoints = (std::ceil(m.lineUnits() * scale) + 2) / kPixelsPerPoint;
    return f;
}

} // namespace

double AutofitHeight(const QString& text, const FontSpec& font, double widthChars) {
    const Fit f = fit(text, font, widthChars);
    // Capped at 409.5 points, the tallest row height the function returns.
    return std::min(f.lines * f.lineHeightPoints, 409.5);
}

int WrappedLineCount(const QString& text, const FontSpec& font, double widthChars) {
    return fit(text, font, widthChars).lines;
}

// Summed in font units and scaled once, with no pixel rounding and no wrapping.
double TextWidthPoints(const QString& text, const FontSpec& font) {
    const TrueTypeMetrics& m = metrics(font.bold);
    double units = 0;
    for (QChar c : text)
        units += m.advance(c.unicode());
    return units * fontSize(font) / m.unitsPerEm();
}

// Column width in pixels as the spreadsheet converts it, from the maximum
// digit width of the workbook's Arial 10.
double ColumnPixels(double widthChars) {
    // Adds half a digit, in 1/256 units, before scaling and floors the result: with a 7-pixel
    // digit, width 10 gives floor((2560 + 18) / 256 × 7) = 70 pixels.
    const int digit = digitPixels();
    return std::floor((256 * widthChars + std::floor(128.0 / digit)) / 256 * digit);
}

double WidthCharsForPixels(double pixels) {
    const int digit = digitPixels();
    // Widths are kept in 1/256 of a character; take the first that is enough.
    double chars = std::max(std::ceil((pixels / digit) * 256) / 256 - 1, 0.0);
    while (ColumnPixels(chars) < pixels)
        chars += 1.0 / 256;
    return chars;
}

} // namespace corvalis::form14
