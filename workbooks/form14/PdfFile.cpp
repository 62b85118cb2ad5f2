/*
 * Writes a PDF object by object straight to the output device, recording each object's byte offset
 * so finish() can write the cross-reference table, and cuts TrueType fonts down to the glyphs the
 * pages use. Object numbers come from reserve() before their bodies exist, so pages can name the
 * shared resources and fonts early. Pages and forms are written as they come. useGlyph must see
 * every glyph before finish(), which subsets and writes the fonts, then the resources, page tree,
 * catalog, information and table. A failed write is remembered in ok_, and later writes no longer
 * reach the device.
 */
#include "workbooks/form14/PdfFile.h"

#include "core/Clock.h"

#include <QDateTime>
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <map>

namespace corvalis::form14 {
namespace {

// zlib level of the streams: the pages repeat the same few operators and
// amounts, so the quickest level already shrinks them about five times.
constexpr int kCompression = 1;

// Big-endian reads and writes, the byte order of every TrueType field; the caller keeps the
// position inside the array.
uint16_t u16(const QByteArray& b, qsizetype at) {
    return uint16_t((uint8_t(b[at]) << 8) | uint8_t(b[at + 1]));
}
uint32_t u32(const QByteArray& b, qsizetype at) {
    return (uint32_t(u16(b, at)) << 16) | u16(b, at + 2);
}
void put16(QByteArray& b, uint16_t v) {
    b.append(char(v >> 8));
    b.append(char(v & 0xff));
}
void put32(QByteArray& b, uint32_t v) {
    put16(b, uint16_t(v >> 16));
    put16(b, uint16_t(v & 0xffff));
}
void set16(QByteArray& b, qsizetype at, uint16_t v) {
    b[at] = char(v >> 8);
    b[at + 1] = char(v & 0xff);
}
void set32(QByteArray& b, qsizetype at, uint32_t v) {
    set16(b, at, uint16_t(v >> 16));
    set16(b, at + 2, uint16_t(v & 0xffff));
}
// Sum of the big-endian 32-bit words, wrapping at 2^32; bytes after the last full word are
// ignored, which is why tables are padded to four bytes before this is taken.
uint32_t checksum(const QByteArray& padded) {
    uint32_t sum = 0;
    for (qsizetype i = 0; i + 3 < padded.size(); i += 4)
        sum += u32(padded, i);
    return sum;
}

QByteArray compressed(const QByteArray& data) {
    // qCompress puts the length before the zlib stream; the PDF wants the
    // stream alone.
    return qCompress(data, kCompression).mid(4);
}

// Four uppercase hex digits, zero-padded on the left: 0x41 gives "0041".
QByteArray hex16(uint32_t v) {
    QByteArray out = QByteArray::number(v, 16).toUpper();
    return QByteArray(4 - std::min<qsizetype>(4, out.size()), '0') + out;
}

// A text string of the document's information (UTF-16 with its mark).
QByteArray textString(const QString& text) {
    // Each UTF-16 code unit becomes four hex digits after the mark, so "Ab" is written
    // <FEFF00410062>; a character outside the basic plane comes out as its two surrogate units.
    QByteArray out("<FEFF");
    for (QChar c : text)
        out += hex16(c.unicode());
    return out + '>';
}

} // namespace

// Reads the table directory, checks for the tables outlines need, marks the parts of composite
// glyphs, then rebuilds glyf and loca with every glyph number kept and copies the other tables
// unchanged. `glyphs` is taken by value because it is resized to the font's glyph count and
// extended with those parts.
QByteArray SubsetTrueType(const QByteArray& font, std::vector<bool> glyphs) {
    if (font.size() < 12)
        return {};
    struct Table {
        qsizetype offset = 0, length = 0;
    };
    std::map<QByteArray, Table> tables;
    const int count = u16(font, 4);
    // Each directory record is 16 bytes after the 12-byte header (tag, checksum, offset, length);
    // a directory or table reaching past the file makes the whole font unreadable.
    if (12 + qsizetype(count) * 16 > font.size())
        return {};
    for (int i = 0; i < count; ++i) {
        const qsizetype r = 12 + qsizetype(i) * 16;
        const Table t{qsizetype(u32(font, r + 8)), qsizetype(u32(font, r + 12))};
        if (t.offset < 0 || t.length < 0 || t.offset + t.length > font.size())
            return {};
        // A repeated tag keeps its last record.
        tables[font.mid(r, 4)] = t;
    }
    for (const char* needed : {"head", "hhea", "maxp", "loca", "glyf", "hmtx"})
        if (!tables.count(needed))
            return {};
    const Table head = tables["head"], maxp = tables["maxp"], loca = tables["loca"],
                glyf = tables["glyf"];
    if (head.length < 54 || maxp.length < 6)
        return {};
    // loca holds either halved 16-bit offsets or 32-bit ones, as head says; it needs numGlyphs + 1
    // entries because glyph g ends where g + 1 begins.
    const bool longOffsets = u16(font, head.offset + 50) != 0;
    const int numGlyphs = u16(font, maxp.offset + 4);
    if (loca.length < qsizetype(numGlyphs + 1) * (longOffsets ? 4 : 2))
        return {};
    // Byte range of glyph g in the file. A short entry of 40 means byte 80 of glyf. A backwards or
    // overlong entry counts as an empty glyph instead of failing the subset.
    auto glyphRange = [&](int g) -> std::pair<qsizetype, qsizetype> {
        const qsizetype from = longOffsets ? qsizetype(u32(font, loca.offset + g * 4))
                                           : qsizetype(u16(font, loca.offset + g * 2)) * 2;
        const qsizetype to = longOffsets ? qsizetype(u32(font, loca.offset + (g + 1) * 4))
                                         : qsizetype(u16(font, loca.offset + (g + 1) * 2)) * 2;
        if (from > to || to > glyf.length)
            return {0, 0};
        return {glyf.offset + from, to - from};
    };

    // Flags past the font's glyph count are dropped, and missing ones read as unused.
    glyphs.resize(size_t(numGlyphs), false);
    if (numGlyphs > 0)
        glyphs[0] = true; // the glyph a missing character shows
    // The parts of composite glyphs, however deep (each added once).
    std::vector<int> pending;
    for (int g = 0; g < numGlyphs; ++g)
        if (glyphs[size_t(g)])
            pending.push_back(g);
    // A stack of glyphs still to inspect: a part is pushed only when first marked, so a part
    // shared by several composites is walked once.
    while (!pending.empty()) {
        const int g = pending.back();
        pending.pop_back();
        const auto [at, length] = glyphRange(g);
        // A negative contour count in the glyph header marks a composite; its component records
        // start after the 10-byte header.
        if (length < 10 || int16_t(u16(font, at)) >= 0)
            continue;
        qsizetype p = at + 10;
        for (;;) {
            // Each record holds flags and a part number, then two arguments of one byte each (two
            // each with flag 0x1), then 2, 4 or 8 transform bytes chosen by 0x8, 0x40 or 0x80;
            // flag 0x20 says another record follows. A record running past the glyph ends the
            // walk.
            if (p + 4 > at + length)
                break;
            const uint16_t flags = u16(font, p), part = u16(font, p + 2);
            if (part < numGlyphs && !glyphs[part]) {
                glyphs[part] = true;
                pending.push_back(part);
            }
            p += 4 + ((flags & 0x1) ? 4 : 2);
            if (flags & 0x8)
                p += 2;
            else if (flags & 0x40)
                p += 4;
            else if (flags & 0x80)
                p += 8;
            if (!(flags & 0x20))
                break;
        }
    }

    QByteArray newGlyf, newLoca;
    // Every glyph number keeps a loca entry: an unused glyph's entry equals the next one, giving
    // it zero length, so later numbers still match the glyph codes in the pages. Each kept glyph
    // is padded to four bytes.
    for (int g = 0; g < numGlyphs; ++g) {
        put32(newLoca, uint32_t(newGlyf.size()));
        if (!glyphs[size_t(g)])
            continue;
        const auto [at, length] = glyphRange(g);
        newGlyf.append(font.constData() + at, length);
        while (newGlyf.size() % 4)
            newGlyf.append('\0');
    }
    // The closing entry marks the end of the last glyph.
    put32(newLoca, uint32_t(newGlyf.size()));
    QByteArray newHead = font.mid(head.offset, head.length);
    set32(newHead, 8, 0);  // checkSumAdjustment, set below
    // The rebuilt loca has 32-bit entries, so head must declare long offsets.
    set16(newHead, 50, 1); // long offsets

    std::map<QByteArray, QByteArray> out;
    out["head"] = newHead;
    out["loca"] = newLoca;
    out["glyf"] = newGlyf;
    // hmtx is copied whole, so every glyph's advance stays readable; cvt, fpgm and prep go along
    // only when the font has them.
    for (const char* kept : {"hhea", "maxp", "hmtx", "cvt ", "fpgm", "prep"})
        if (tables.count(kept))
            out[kept] = font.mid(tables[kept].offset, tables[kept].length);

    // Directory search fields: the largest power of two not above the table count and its log. For
    // 7 tables power is 4, log 2, the search range 64 and the range shift 48.
    const int n = int(out.size());
    int power = 1, log = 0;
    while (power * 2 <= n) {
        power *= 2;
        ++log;
    }
    QByteArray file;
    put32(file, 0x00010000);
    put16(file, uint16_t(n));
    put16(file, uint16_t(power * 16));
    put16(file, uint16_t(log));
    put16(file, uint16_t(n * 16 - power * 16));
    // Tables follow the directory in tag order, as the map sorts them, each starting on a
    // four-byte boundary; the length recorded is the unpadded one.
    qsizetype offset = 12 + qsizetype(n) * 16;
    qsizetype headAt = 0;
    for (auto& [tag, data] : out) {
        const qsizetype length = data.size();
        while (data.size() % 4)
            data.append('\0');
        file.append(tag);
        put32(file, checksum(data));
        put32(file, uint32_t(offset));
        put32(file, uint32_t(length));
        if (tag == "head")
            headAt = offset;
        offset += data.size();
    }
    for (const auto& [tag, data] : out)
        file.append(data);
    // checkSumAdjustment was zero while the whole file was summed; setting it to the constant
    // minus that sum, as the TrueType format requires, brings the file's total to that constant.
    set32(file, headAt + 8, 0xB1B0AFBA - checksum(file));
    return file;
}

PdfFile::PdfFile(QIODevice& out, std::vector<QByteArray> fonts, std::vector<QByteArray> names)
    : out_(out) {
    offsets_.assign(3, 0); // 0 unused, 1 the catalog, 2 the page tree
    // The resources and each font's Type0 object are numbered now, so every page and form can
    // refer to them before finish() writes them.
    resourcesId_ = reserve();
    for (size_t i = 0; i < fonts.size(); ++i) {
        Font f;
        f.file = std::move(fonts[i]);
        // A missing name falls back to "Font" and the index, e.g. Font2.
        f.name = i < names.size() ? names[i] : QByteArray("Font") + QByteArray::number(qint64(i));
        fonts_.push_back(std::move(f));
        fontIds_.push_back(reserve());
    }
    write("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
}

int PdfFile::reserve() {
    offsets_.push_back(0);
    return int(offsets_.size()) - 1;
}

// at_ counts every byte, written or not, so the recorded offsets stay consistent; after one
// failure nothing more reaches the device and every later call returns false.
bool PdfFile::write(const QByteArray& bytes) {
    if (ok_ && out_.write(bytes) != bytes.size())
        ok_ = false;
    at_ += bytes.size();
    return ok_;
}

// Records where the object starts, for the cross-reference table; the number is expected to come
// from reserve().
bool PdfFile::begin(int id) {
    offsets_[size_t(id)] = at_;
    return write(QByteArray::number(id) + " 0 obj\n");
}

// Compresses first so /Length can give the packed size; `extra` adds entries such as a font file's
// /Length1.
bool PdfFile::writeStream(int id, const QByteArray& dictionary, const QByteArray& data,
                          const QByteArray& extra) {
    const QByteArray packed = compressed(data);
    begin(id);
    write("<< " + dictionary + " /Filter /FlateDecode /Length " +
          QByteArray::number(packed.size()) + extra + " >>\nstream\n");
    write(packed);
    return write("\nendstream\nendobj\n");
}

void PdfFile::appendNumber(QByteArray& out, double value) {
    long long hundredths = std::llround(value * 100);
    if (hundredths < 0) {
        out.append('-');
        hundredths = -hundredths;
    }
    std::array<char, 24> digits{};
    auto end = std::to_chars(digits.data(), digits.data() + digits.size(), hundredths / 100).ptr;
    out.append(digits.data(), end - digits.data());
    const int cents = int(hundredths % 100);
    if (cents != 0) {
        out.append('.');
        out.append(char('0' + cents / 10));
        if (cents % 10)
            out.append(char('0' + cents % 10));
    }
}

// Each glyph code becomes two bytes, high first, as the Identity-H encoding reads them;
// parentheses and backslashes are escaped so that no code byte can close the string early.
void PdfFile::appendGlyphs(QByteArray& out, const uint16_t* glyphs, size_t count) {
    out.append('(');
    for (size_t i = 0; i < count; ++i)
        for (const char byte : {char(glyphs[i] >> 8), char(glyphs[i] & 0xff)}) {
            switch (byte) {
            case '(':
            case ')':
            case '\\':
                out.append('\\');
                out.append(byte);
                break;
            case '\r': // a bare line end inside a string reads as \n
                out.append("\\r");
                break;
            case '\n':
                out.append("\\n");
                break;
            default:
                out.append(byte);
            }
        }
    out.append(')');
}

// The first character recorded for a glyph wins; the vector grows up to the glyph number, with 0
// marking slots not used.
void PdfFile::useGlyph(int font, uint16_t glyph, char16_t character) {
    Font& f = fonts_[size_t(font)];
    if (f.characters.size() <= glyph)
        f.characters.resize(size_t(glyph) + 1, 0);
    if (!f.characters[glyph])
        f.characters[glyph] = character;
}

// The content stream is written before the page dictionary that names it; the page joins the kids
// that finish() lists, under page tree 2.
bool PdfFile::addPage(double width, double height, const QByteArray& content) {
    const int contentId = reserve();
    writeStream(contentId, {}, content);
    const int pageId = reserve();
    pages_.push_back(pageId);
    begin(pageId);
    QByteArray page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ";
    appendNumber(page, width);
    page += ' ';
    appendNumber(page, height);
    page += "] /Resources " + QByteArray::number(resourcesId_) + " 0 R /Contents " +
            QByteArray::number(contentId) + " 0 R >>\nendobj\n";
    return write(page);
}

// Forms are named X0, X1… in their order, matching the /XObject entries finish() writes into the
// shared resources.
QByteArray PdfFile::addForm(double width, double height, const QByteArray& content) {
    const int id = reserve();
    QByteArray dictionary = "/Type /XObject /Subtype /Form /BBox [0 0 ";
    appendNumber(dictionary, width);
    dictionary += ' ';
    appendNumber(dictionary, height);
    dictionary += "] /Resources " + QByteArray::number(resourcesId_) + " 0 R";
    forms_.push_back(id);
    if (!writeStream(id, dictionary, content))
        return {};
    return "X" + QByteArray::number(qint64(forms_.size() - 1));
}

// Subsets the font to the glyphs useGlyph recorded, then writes the Type0 font reserved earlier
// plus four new objects: the CID font, its descriptor, the embedded subset and the ToUnicode map.
bool PdfFile::writeFont(int index) {
    const Font& f = fonts_[size_t(index)];
    std::vector<bool> used(f.characters.size(), false);
    for (size_t g = 0; g < f.characters.size(); ++g)
        used[g] = f.characters[g] != 0;
    const QByteArray subset = SubsetTrueType(f.file, used);
    if (subset.isEmpty())
        return ok_ = false;
    // Metrics for the descriptor and the widths, from the font's own tables.
    const auto table = [&](const char* tag) -> qsizetype {
        for (int i = 0; i < u16(subset, 4); ++i)
            if (subset.mid(12 + i * 16, 4) == tag)
                return qsizetype(u32(subset, 12 + i * 16 + 8));
        return -1;
    };
    const qsizetype head = table("head"), hhea = table("hhea"), hmtx = table("hmtx");
    // Metrics are scaled from font units to thousandths of the em: an advance of 1229 at 2048
    // units per em gives 600.
    const double em = u16(subset, head + 18);
    const auto units = [&](int v) { return QByteArray::number(std::lround(v * 1000.0 / em)); };
    // hmtx has full records only for the first metricCount glyphs; later glyphs reuse the last
    // advance, which the clamp gives.
    const int metricCount = u16(subset, hhea + 34);
    const auto advance = [&](size_t g) {
        const int i = std::min<int>(int(g), metricCount - 1);
        return int(u16(subset, hmtx + i * 4));
    };

    const int type0 = fontIds_[size_t(index)];
    const int cidFont = reserve(), descriptor = reserve(), file = reserve(), toUnicode = reserve();
    // The six capital letters and plus sign mark the font as a subset.
    const QByteArray name = "CRVLIS+" + f.name;
    begin(type0);
    write("<< /Type /Font /Subtype /Type0 /BaseFont /" + name +
          " /Encoding /Identity-H /DescendantFonts [" + QByteArray::number(cidFont) +
          " 0 R] /ToUnicode " + QByteArray::number(toUnicode) + " 0 R >>\nendobj\n");

    // Widths are listed only for used glyphs, each as "g [w]"; /DW gives the rest glyph 0's
    // advance.
    QByteArray widths = "[";
    for (size_t g = 0; g < f.characters.size(); ++g)
        if (f.characters[g])
            widths += QByteArray::number(qint64(g)) + " [" + units(advance(g)) + "] ";
    widths += ']';
    begin(cidFont);
    write("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /" + name +
          " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"
          " /FontDescriptor " +
          QByteArray::number(descriptor) + " 0 R /DW " + units(advance(0)) + " /W " + widths +
          " /CIDToGIDMap /Identity >>\nendobj\n");

    begin(descriptor);
    // Ascent doubles as CapHeight; flag 32 declares the font nonsymbolic.
    write("<< /Type /FontDescriptor /FontName /" + name + " /Flags 32 /FontBBox [" +
          units(int16_t(u16(subset, head + 36))) + ' ' + units(int16_t(u16(subset, head + 38))) +
          ' ' + units(int16_t(u16(subset, head + 40))) + ' ' +
          units(int16_t(u16(subset, head + 42))) + "] /ItalicAngle 0 /Ascent " +
          units(int16_t(u16(subset, hhea + 4))) + " /Descent " +
          units(int16_t(u16(subset, hhea + 6))) + " /CapHeight " +
          units(int16_t(u16(subset, hhea + 4))) + " /StemV 80 /FontFile2 " +
          QByteArray::number(file) + " 0 R >>\nendobj\n");
    // /Length1 gives the embedded font's uncompressed size.
    writeStream(file, {}, subset, " /Length1 " + QByteArray::number(subset.size()));

    // Maps each two-byte glyph code back to the character recorded for it, so the text can be
    // selected and searched.
    QByteArray cmap = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    std::vector<std::pair<size_t, char16_t>> pairs;
    for (size_t g = 0; g < f.characters.size(); ++g)
        if (f.characters[g])
            pairs.emplace_back(g, f.characters[g]);
    // A bfchar block holds at most 100 pairs: 250 pairs become blocks of 100, 100 and 50.
    for (size_t i = 0; i < pairs.size(); i += 100) {
        const size_t n = std::min<size_t>(100, pairs.size() - i);
        cmap += QByteArray::number(qint64(n)) + " beginbfchar\n";
        for (size_t k = i; k < i + n; ++k)
            cmap += '<' + hex16(uint32_t(pairs[k].first)) + "> <" + hex16(pairs[k].second) + ">\n";
        cmap += "endbfchar\n";
    }
    cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    return writeStream(toUnicode, {}, cmap);
}

// Fonts are written here, after every useGlyph call; a font that cannot be subset stops the file
// before its tail.
bool PdfFile::finish() {
    QByteArray fonts;
    for (size_t i = 0; i < fonts_.size(); ++i) {
        if (!writeFont(int(i)))
            return false;
        // Fonts are named /F and their index, the names the page content uses.
        fonts +=
            "/F" + QByteArray::number(qint64(i)) + ' ' + QByteArray::number(fontIds_[i]) + " 0 R ";
    }
    QByteArray forms;
    for (size_t i = 0; i < forms_.size(); ++i)
        forms +=
            "/X" + QByteArray::number(qint64(i)) + ' ' + QByteArray::number(forms_[i]) + " 0 R ";
    begin(resourcesId_);
    write("<< /ProcSet [/PDF /Text] /Font << " + fonts + ">>" +
          (forms.isEmpty() ? QByteArray() : " /XObject << " + forms + ">>") + " >>\nendobj\n");

    QByteArray kids;
    for (int id : pages_)
        kids += QByteArray::number(id) + " 0 R ";
    begin(2);
    write("<< /Type /Pages /Kids [" + kids + "] /Count " +
          QByteArray::number(qint64(pages_.size())) + " >>\nendobj\n");
    // The catalog and page tree take numbers 1 and 2, kept free since the constructor.
    begin(1);
    write("<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
    const int info = reserve();
    begin(info);
    // The creation time is taken in UTC, hence the trailing Z.
    write("<< /Title " + textString(title_) + " /Creator " + textString(creator_) + " /Producer " +
          textString(creator_) + " /CreationDate (D:" +
          corvalis::now().toUTC().toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1() +
          "Z) >>\nendobj\n");

    // The table starts at the current byte; entry 0 heads the free list and each other entry is a
    // ten-digit zero-padded offset.
    const qint64 xref = at_;
    QByteArray table =
        "xref\n0 " + QByteArray::number(qint64(offsets_.size())) + "\n0000000000 65535 f \n";
    for (size_t id = 1; id < offsets_.size(); ++id) {
        QByteArray offset = QByteArray::number(offsets_[id]);
        table += QByteArray(10 - offset.size(), '0') + offset + " 00000 n \n";
    }
    table += "trailer\n<< /Size " + QByteArray::number(qint64(offsets_.size())) +
             " /Root 1 0 R /Info " + QByteArray::number(info) + " 0 R >>\nstartxref\n" +
             QByteArray::number(xref) + "\n%%EOF\n";
    return write(table);
}

} // namespace corvalis::form14
