// A PDF written directly: pages of lines and text set with glyphs of
// embedded TrueType fonts, each page's content compressed once. The fonts
// are embedded as subsets (the glyphs used, under their own numbers) with a
// map back to the characters, so the text can be selected and searched.
//
// Made for the report's printout: what it draws is known glyph by glyph, and
// saying so directly costs a fraction of going through a paint engine.
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <cstdint>
#include <vector>

namespace corvalis::form14 {

class PdfFile {
public:
    // `fonts`: the TrueType files the pages may use, referred to by their
    // index; `names` their PostScript names. Nothing is written yet.
    PdfFile(QIODevice& out, std::vector<QByteArray> fonts, std::vector<QByteArray> names);

    void setTitle(const QString& title) { title_ = title; }
    void setCreator(const QString& creator) { creator_ = creator; }

    // A page of `width` x `height` points whose content stream (PDF
    // operators; fonts named /F0, /F1... after their index) is `content`.
    // False when the output refuses the bytes.
    bool addPage(double width, double height, const QByteArray& content);
    // A drawing of its own that pages show with "/NAME Do" (what every page
    // repeats, written once). Returns NAME; empty when the output refuses.
    QByteArray addForm(double width, double height, const QByteArray& content);
    // Records that `glyph` of font `font` shows `character` (for the
    // embedded subset and for selecting the text).
    void useGlyph(int font, uint16_t glyph, char16_t character);
    // Writes the fonts, the page tree and the file's tail. False on a write
    // error or a font file that cannot be read.
    bool finish();

    // Appends `value` with at most two decimals (what a point needs).
    static void appendNumber(QByteArray& out, double value);
    // Appends the glyphs as a literal string of two bytes per glyph.
    static void appendGlyphs(QByteArray& out, const uint16_t* glyphs, size_t count);

private:
    struct Font {
        QByteArray file;
        QByteArray name;
        std::vector<char16_t> characters; // by glyph; 0 for unused
    };
    int reserve();
    bool begin(int id);
    bool write(const QByteArray& bytes);
    bool writeStream(int id, const QByteArray& dictionary, const QByteArray& data,
                     const QByteArray& extra = {});
    bool writeFont(int index);

    QIODevice& out_;
    std::vector<Font> fonts_;
    std::vector<int> fontIds_;
    std::vector<qint64> offsets_; // by object number; 0 for not yet written
    std::vector<int> pages_;
    std::vector<int> forms_;
    qint64 at_ = 0;
    int resourcesId_ = 0;
    bool ok_ = true;
    QString title_, creator_;
};

// A TrueType font cut down to `glyphs` (glyph 0 and the parts of composite
// glyphs are added): the other glyphs are left empty under their numbers,
// the tables a PDF needs kept. Empty when `font` cannot be read.
QByteArray SubsetTrueType(const QByteArray& font, std::vector<bool> glyphs);

} // namespace corvalis::form14
