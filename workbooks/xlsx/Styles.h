// The style sheet of a workbook (xl/styles.xml): the font a cell format uses,
// number formats, and clones of a cell format with wrapped text or another
// number format. The XML is kept as a DOM so everything we do not touch
// (borders, fills, named styles, dxfs) is written back as it came.
#pragma once

#include <map>
#include <pugixml.hpp>
#include <string>
#include <tuple>
#include <vector>

namespace corvalis::xlsx {

struct FontInfo {
    std::string name = "Arial";
    double size = 10;
    bool bold = false;
};

inline constexpr int kTextNumberFormat = 49; // built-in "@"

// What a cell format says about drawing a cell: its font, alignment, wrap,
// the four sides of its border (drawn when their style is not "none") and its
// number format (the code of a custom one; built-in ones have an empty code).
struct CellFormat {
    FontInfo font;
    std::string horizontal; // "", "left", "center", "right", ...
    std::string vertical;   // "" (bottom), "top", "center", ...
    bool wrap = false;
    bool left = false, right = false, top = false, bottom = false;
    int numFmtId = 0;
    std::string numFmtCode;
};

class Styles {
public:
    // Parses `xml`; an empty text gives a minimal style sheet.
    void load(const std::string& xml);
    std::string save() const;

    size_t cellFormatCount() const { return xfs_.size(); }
    FontInfo font(uint32_t xf) const;
    int numberFormatId(uint32_t xf) const;
    std::string numberFormatCode(int id) const; // custom codes only; "" otherwise
    bool wraps(uint32_t xf) const;
    CellFormat format(uint32_t xf) const;

    // Id of a number format with this code, adding a custom one when needed.
    int ensureNumberFormat(const std::string& code);
    // A cell format equal to `xf` but with number format `numFmtId`
    // (resp. wrapped text). Clones are remembered, so asking twice gives the
    // same index.
    uint32_t withNumberFormat(uint32_t xf, int numFmtId);
    uint32_t withWrap(uint32_t xf);

private:
    uint32_t clone(uint32_t xf, int op, int arg);
    pugi::xml_node xf(uint32_t index) const;

    pugi::xml_document doc_;
    std::vector<pugi::xml_node> xfs_;
    std::vector<pugi::xml_node> fonts_;
    std::vector<pugi::xml_node> borders_;
    std::map<std::tuple<uint32_t, int, int>, uint32_t> clones_;
};

} // namespace corvalis::xlsx
