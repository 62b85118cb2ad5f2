#include "workbooks/form14/Printout.h"

#include "core/Error.h"
#include "register/store/InvestmentStore.h"
#include "workbooks/form14/PdfFile.h"
#include "workbooks/form14/TextFit.h"
#include "workbooks/form14/Texts.h"

#include <QFile>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QHash>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QRawFont>
#include <QSaveFile>
#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>
#include <vector>

namespace corvalis::form14 {
namespace {

constexpr int kLastColumn = 9;
constexpr double kPointsPerInch = 72;
// Room between a cell's border and its text, in sheet points (two pixels).
constexpr double kTextPadding = 1.5;
// A one-line text is set smaller down to this share of its size to fit its
// cell; below it, it is clipped.
constexpr double kSmallestFit = 0.8;

// The embedded fonts, registered once per run; every font of the sheet is
// drawn with them (Liberation Sans has Arial's metrics).
QString sansFamily() {
    static const QString family = [] {
        QString name;
        for (const char* file :
             {":/form14/LiberationSans-Regular.ttf", ":/form14/LiberationSans-Bold.ttf"}) {
            const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(file));
            const QStringList families = QFontDatabase::applicationFontFamilies(id);
            if (id < 0 || families.isEmpty())
                throw Error(QStringLiteral("Lipseste fontul pentru desenarea raportului."));
            name = families.first();
        }
        return name;
    }();
    return family;
}

// A font at one size, with the glyphs of the characters set in it so far
// (looked up once each) and the texts set in it on the current page.
struct TextRun {
    QPointF at;       // the first glyph's origin on the baseline, device units
    size_t first = 0; // into glyphs
    size_t count = 0;
    QRectF clip; // null when the text stays inside its box
};
struct Glyph {
    quint32 index = 0;
    double advance = -1; // device units; negative: not looked up yet
};
// The characters a report shows (Latin letters with the Romanian ones) are
// looked up in a table; the rest in a hash.
constexpr char16_t kTableGlyphs = 0x300;
struct FontEntry {
    QRawFont raw;
    bool bold = false;
    double points = 0; // the size on paper
    double ascent = 0, descent = 0, lineSpacing = 0;
    std::vector<Glyph> table = std::vector<Glyph>(kTableGlyphs);
    QHash<char16_t, Glyph> others;
    // What is set in this font on the current page.
    std::vector<quint32> pageGlyphs;
    std::vector<double> pageAdvances;
    std::vector<TextRun> pageRuns;
};
// The texts of a page (or of its fixed part) set in one font.
struct TextSet {
    const FontEntry* font = nullptr;
    std::vector<quint32> glyphs;
    std::vector<double> advances;
    std::vector<TextRun> runs;
};

// Where the pages go: a paint device through QPainter, or a PDF file written
// directly. Positions are in device units, `dpi` of them to the inch, from
// `origin` (paper points) on.
class Ink {
public:
    virtual ~Ink() = default;
    double dpi = 72;
    QPointF origin;
    // The title rows every page after the first repeats at its top, given
    // once before the first such page.
    virtual void fixedPart(const QVector<QLineF>& lines, double lineWidth,
                           const std::vector<TextSet>& texts) = 0;
    // A page: its borders (width in device units) and texts, and the fixed
    // part when `withFixed`.
    virtual void page(const QVector<QLineF>& lines, double lineWidth,
                      const std::vector<TextSet>& texts, bool withFixed) = 0;
};

// One drawing of the report.
class Painter {
public:
    Painter(Report& report, Ink& ink) : report_(report), ws_(report.worksheet()), ink_(ink) {}

    void run() {
        const PagePlan& plan = report_.plan;
        const xlsx::PageMargins& m = plan.margins;
        dpi_ = ink_.dpi;
        origin_ = ink_.origin;
        scale_ = plan.scale;

        for (int col = 1; col <= kLastColumn; ++col) {
            colX_[size_t(col)] = widthSum_;
            widthSum_ += ColumnPixels(ws_.columnWidth(col)) * 72 / 96;
        }
        colX_[kLastColumn + 1] = widthSum_;
        const double printable =
            (kPaperWidthPoints / kPointsPerInch - m.left - m.right) * kPointsPerInch;
        left_ = m.left * kPointsPerInch + std::max(0.0, (printable - widthSum_ * scale_) / 2);
        top_ = m.top * kPointsPerInch;

        merges_.assign(size_t(plan.lastRow + 1) * (kLastColumn + 1), -1);
        const auto& merges = ws_.merges();
        for (int i = 0; i < int(merges.size()); ++i) {
            const xlsx::RangeAddress& r = merges[size_t(i)];
            for (int row = r.row1; row <= std::min(r.row2, plan.lastRow); ++row)
                for (int col = r.col1; col <= std::min(r.col2, kLastColumn); ++col)
                    merges_[index(row, col)] = i;
        }

        // Each row's height once (most rows have the sheet's default).
        heights_.assign(size_t(plan.lastRow) + 1, 0);
        for (int r = 1; r <= plan.lastRow; ++r)
            heights_[size_t(r)] = ws_.rowHeight(r);
        rowY_.assign(heights_.size(), 0);
        rowStamp_.assign(heights_.size(), 0);
        mergeStamp_.assign(merges.size(), 0);

        const int pages = plan.pageCount();
        int first = 1;
        for (int page = 1; page <= pages; ++page) {
            const int last = page < pages ? plan.breaks[size_t(page - 1)] : plan.lastRow;
            drawPage(first, last, page, pages);
            first = last + 1;
        }
    }

    // Every font set so far, with the characters looked up in it.
    std::vector<std::pair<const FontEntry*, std::vector<std::pair<char16_t, quint32>>>>
    characters() const {
        std::vector<std::pair<const FontEntry*, std::vector<std::pair<char16_t, quint32>>>> out;
        for (const auto& fe : fonts_) {
            std::vector<std::pair<char16_t, quint32>> list;
            for (char16_t c = 0; c < kTableGlyphs; ++c)
                if (fe->table[c].advance >= 0)
                    list.emplace_back(c, fe->table[c].index);
            for (auto it = fe->others.cbegin(); it != fe->others.cend(); ++it)
                list.emplace_back(it.key(), it->index);
            out.emplace_back(fe.get(), std::move(list));
        }
        return out;
    }

private:
    size_t index(int row, int col) const { return size_t(row) * (kLastColumn + 1) + size_t(col); }

    // Paper points to device units.
    double dev(double points) const { return points * dpi_ / kPointsPerInch; }
    QPointF devPoint(double x, double y) const {
        return {dev(x - origin_.x()), dev(y - origin_.y())};
    }

    const xlsx::CellFormat& format(uint32_t style) {
        auto it = formats_.find(style);
        if (it == formats_.end())
            it = formats_.insert(style, report_.book.styles().format(style));
        return *it;
    }

    FontEntry& font(const xlsx::FontInfo& info, double scale) {
        const double size = (info.size > 0 && info.size < 410 ? info.size : 10) * scale;
        const quint64 key = quint64(std::llround(size * 1000)) * 2 + (info.bold ? 1 : 0);
        auto it = fontIndex_.find(key);
        if (it != fontIndex_.end())
            return *fonts_[size_t(*it)];
        auto entry = std::make_unique<FontEntry>();
        QFont f(sansFamily());
        f.setBold(info.bold);
        f.setKerning(false);
        entry->raw = QRawFont::fromFont(f);
        // Whole device pixels, as a paint device sizes its fonts (the size
        // the report has always been printed at).
        entry->raw.setPixelSize(std::max(1.0, std::round(dev(size))));
        entry->bold = info.bold;
        entry->points = entry->raw.pixelSize() * kPointsPerInch / dpi_;
        entry->ascent = entry->raw.ascent();
        entry->descent = entry->raw.descent();
        entry->lineSpacing = entry->raw.ascent() + entry->raw.descent() + entry->raw.leading();
        fontIndex_.insert(key, int(fonts_.size()));
        fonts_.push_back(std::move(entry));
        return *fonts_.back();
    }

    // Width in device units of a one-line text.
    double setWidth(FontEntry& fe, const QString& text) {
        double w = 0;
        for (QChar c : text)
            w += glyph(fe, c.unicode()).advance;
        return w;
    }
    // The glyph of a character, with its advance as the font file gives it
    // (unhinted: the same on every device and in the file's own widths).
    const Glyph& glyph(FontEntry& fe, char16_t c) {
        if (c < kTableGlyphs && fe.table[c].advance >= 0)
            return fe.table[c];
        if (c >= kTableGlyphs) {
            auto it = fe.others.find(c);
            if (it != fe.others.end())
                return *it;
        }
        const QString one(QChar{c});
        const QList<quint32> index = fe.raw.glyphIndexesForString(one);
        const quint32 g = index.isEmpty() ? 0 : index.first();
        const QList<QPointF> advance =
            fe.raw.advancesForGlyphIndexes(QList<quint32>{g}, QRawFont::UseDesignMetrics);
        const Glyph found{g, advance.isEmpty() ? 0.0 : std::max(0.0, advance.first().x())};
        if (c < kTableGlyphs)
            return fe.table[c] = found;
        return *fe.others.insert(c, found);
    }
    void setText(FontEntry& fe, QPointF at, const QString& text, const QRectF& clip = {}) {
        fe.pageRuns.push_back({at, fe.pageGlyphs.size(), size_t(text.size()), clip});
        for (QChar c : text) {
            const Glyph& g = glyph(fe, c.unicode());
            fe.pageGlyphs.push_back(g.index);
            fe.pageAdvances.push_back(g.advance);
        }
    }

    bool hasValue(int row, int col) const {
        const xlsx::Cell* c = ws_.cell(row, col);
        return c && c->type != xlsx::CellType::Empty;
    }

    // Rows first..last from the page's top; on every page after the first
    // they come below the title rows, whose drawing is made once.
    void drawPage(int first, int last, int page, int pages) {
        QVector<QLineF> lines;
        double y = 0;
        if (page > 1) {
            std::vector<int> titles;
            for (int r = kTitleFirstRow; r <= kTitleLastRow; ++r) {
                titles.push_back(r);
                y += heights_[size_t(r)];
            }
            if (!fixedDone_) {
                drawRows(titles, 0, lines);
                ink_.fixedPart(joined(lines), lineWidth(), collect());
                lines.clear();
                fixedDone_ = true;
            }
        }
        std::vector<int> rows;
        for (int r = first; r <= last; ++r)
            rows.push_back(r);
        drawRows(rows, y, lines);
        drawFooter(page, pages);
        ink_.page(joined(lines), lineWidth(), collect(), page > 1);
    }

    double lineWidth() const { return dev(0.5 * scale_) > 1 ? dev(0.5 * scale_) : 1; }

    // What was set since the last call, font by font.
    std::vector<TextSet> collect() {
        std::vector<TextSet> out;
        for (const auto& fe : fonts_) {
            if (fe->pageRuns.empty())
                continue;
            out.push_back({fe.get(), std::move(fe->pageGlyphs), std::move(fe->pageAdvances),
                           std::move(fe->pageRuns)});
            fe->pageGlyphs.clear();
            fe->pageAdvances.clear();
            fe->pageRuns.clear();
        }
        return out;
    }

    // `rows` one below the other from `y` (sheet points from the page's top).
    void drawRows(const std::vector<int>& rows, double y, QVector<QLineF>& lines) {
        ++stamp_;
        for (int r : rows) {
            rowY_[size_t(r)] = y;
            rowStamp_[size_t(r)] = stamp_;
            y += heights_[size_t(r)];
        }
        auto here = [&](int row) {
            return row >= 0 && size_t(row) < rowStamp_.size() && rowStamp_[size_t(row)] == stamp_;
        };
        auto bottomOf = [&](int row) { return rowY_[size_t(row)] + heights_[size_t(row)]; };
        for (int r : rows) {
            for (int col = 1; col <= kLastColumn; ++col) {
                const int mi = merges_[index(r, col)];
                int r2 = r, c2 = col;
                if (mi >= 0) {
                    if (mergeStamp_[size_t(mi)] == stamp_)
                        continue;
                    mergeStamp_[size_t(mi)] = stamp_;
                    const xlsx::RangeAddress& m = ws_.merges()[size_t(mi)];
                    // The merge as far as it lies on this page.
                    r2 = r;
                    for (int k = r; k <= m.row2 && here(k); ++k)
                        r2 = k;
                    c2 = std::min(m.col2, kLastColumn);
                    col = c2; // the merge's other columns are drawn with it
                    drawCell(m.row1, m.col1, rowY_[size_t(r)], bottomOf(r2), c2, lines);
                    continue;
                }
                drawCell(r, col, rowY_[size_t(r)], bottomOf(r), col, lines);
            }
        }
    }

    // The borders of neighbouring cells as few lines as draw the same: a
    // border shared by two cells once, and the borders of a row or a column
    // that touch end to end as one line (each cell drew its four sides).
    static QVector<QLineF> joined(const QVector<QLineF>& lines) {
        struct Segment {
            double at, from, to; // y and x1..x2 of a horizontal, x and y1..y2 of a vertical
        };
        std::vector<Segment> across, down;
        for (const QLineF& l : lines) {
            if (l.y1() == l.y2())
                across.push_back({l.y1(), std::min(l.x1(), l.x2()), std::max(l.x1(), l.x2())});
            else if (l.x1() == l.x2())
                down.push_back({l.x1(), std::min(l.y1(), l.y2()), std::max(l.y1(), l.y2())});
        }
        QVector<QLineF> out;
        out.reserve(qsizetype(across.size() + down.size()) / 2 + 1);
        constexpr double kTouch = 1e-6;
        using Span = std::pair<double, double>;
        auto byStart = [](const Span& a, const Span& b) { return a.first < b.first; };
        auto join = [&](const std::vector<Segment>& segments, bool horizontal) {
            // The segments lie on a few lines (the row and column boundaries)
            // and come mostly in order along them: grouped by line, each
            // group sorted only when it is not already.
            std::unordered_map<double, size_t> lineOf;
            std::vector<std::pair<double, std::vector<Span>>> groups;
            for (const Segment& g : segments) {
                const auto [it, added] = lineOf.try_emplace(g.at + 0.0, groups.size());
                if (added)
                    groups.push_back({g.at + 0.0, {}});
                groups[it->second].second.push_back({g.from, g.to});
            }
            std::sort(groups.begin(), groups.end(),
                      [](const auto& a, const auto& b) { return a.first < b.first; });
            for (auto& [at, spans] : groups) {
                if (!std::is_sorted(spans.begin(), spans.end(), byStart))
                    std::sort(spans.begin(), spans.end(), byStart);
                for (size_t i = 0; i < spans.size();) {
                    Span run = spans[i++];
                    while (i < spans.size() && spans[i].first <= run.second + kTouch)
                        run.second = std::max(run.second, spans[i++].second);
                    out.append(horizontal ? QLineF(run.first, at, run.second, at)
                                          : QLineF(at, run.first, at, run.second));
                }
            }
        };
        join(across, true);
        join(down, false);
        for (const QLineF& l : lines) // neither across nor down: as drawn
            if (l.y1() != l.y2() && l.x1() != l.x2())
                out.append(l);
        return out;
    }

    // A wrapped text set with the prepared glyphs, as the sheet's autofit
    // breaks it: words at blanks (a word wider than the box between its
    // characters), the text's own line breaks kept, lines one line spacing
    // apart, the block and each line aligned in the box.
    void setWrapped(FontEntry& fe, const QRectF& box, Qt::Alignment h, Qt::Alignment v,
                    const QString& text) {
        const double available = std::max(box.width(), 1.0);
        const double space = glyph(fe, u' ').advance;
        QStringList lines;
        const QStringList paragraphs = QString(text).remove(u'\r').split(u'\n');
        for (const QString& paragraph : paragraphs) {
            QString line;
            double width = 0;
            for (const QString& word : paragraph.split(u' ', Qt::SkipEmptyParts)) {
                const double w = setWidth(fe, word);
                if (!line.isEmpty() && width + space + w <= available) {
                    line += u' ' + word;
                    width += space + w;
                    continue;
                }
                if (!line.isEmpty()) {
                    lines << line;
                    line.clear();
                    width = 0;
                }
                if (w <= available) {
                    line = word;
                    width = w;
                    continue;
                }
                for (QChar c : word) {
                    const double cw = glyph(fe, c.unicode()).advance;
                    if (!line.isEmpty() && width + cw > available) {
                        lines << line;
                        line.clear();
                        width = 0;
                    }
                    line += c;
                    width += cw;
                }
            }
            lines << line;
        }
        const double spacing = fe.lineSpacing, ascent = fe.ascent;
        const double height = double(lines.size()) * spacing;
        double top = box.bottom() - height;
        if (v == Qt::AlignTop)
            top = box.top();
        else if (v == Qt::AlignVCenter)
            top = box.top() + (box.height() - height) / 2;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const double width = setWidth(fe, lines[i]);
            double x = box.left();
            if (h == Qt::AlignRight)
                x = box.right() - width;
            else if (h == Qt::AlignHCenter)
                x = box.left() + (box.width() - width) / 2;
            setText(fe, QPointF(x, top + double(i) * spacing + ascent), lines[i]);
        }
    }

    // One cell, or a merged range whose top-left cell is (row, col), between
    // page offsets y1 and y2 (sheet points), columns col..c2.
    void drawCell(int row, int col, double y1, double y2, int c2, QVector<QLineF>& lines) {
        const xlsx::Cell* cell = ws_.cell(row, col);
        const uint32_t style = cell ? cell->style : ws_.style(row, col);
        const xlsx::CellFormat& f = format(style);
        const double x1 = colX_[size_t(col)], x2 = colX_[size_t(c2 + 1)];
        auto paper = [&](double x, double y) {
            return devPoint(left_ + x * scale_, top_ + y * scale_);
        };
        if (f.top)
            lines.append({paper(x1, y1), paper(x2, y1)});
        if (f.bottom)
            lines.append({paper(x1, y2), paper(x2, y2)});
        if (f.left)
            lines.append({paper(x1, y1), paper(x1, y2)});
        if (f.right)
            lines.append({paper(x2, y1), paper(x2, y2)});
        if (!cell || cell->type == xlsx::CellType::Empty)
            return;
        const QString text = DisplayText(*cell, f);
        if (text.isEmpty())
            return;

        FontEntry& fe = font(f.font, scale_);
        const bool number = cell->type == xlsx::CellType::Number;
        Qt::Alignment h = number ? Qt::AlignRight : Qt::AlignLeft;
        if (f.horizontal == "center" || f.horizontal == "centerContinuous")
            h = Qt::AlignHCenter;
        else if (f.horizontal == "right")
            h = Qt::AlignRight;
        else if (f.horizontal == "left")
            h = Qt::AlignLeft;
        Qt::Alignment v = Qt::AlignBottom;
        if (f.vertical == "center")
            v = Qt::AlignVCenter;
        else if (f.vertical == "top")
            v = Qt::AlignTop;

        double right = x2;
        // Text that does not wrap runs on over the empty cells to its right,
        // as on screen.
        if (!f.wrap && h == Qt::AlignLeft && !number && col == c2)
            for (int k = col + 1;
                 k <= kLastColumn && !hasValue(row, k) && merges_[index(row, k)] < 0; ++k)
                right = colX_[size_t(k + 1)];
        const QPointF a = paper(x1 + kTextPadding, y1), b = paper(right - kTextPadding, y2);
        const QRectF box(a, b);
        if (f.wrap) {
            setWrapped(fe, box, h, v, text);
            return;
        }
        // One line: placed by hand (much cheaper than a layout per cell).
        // A text a little wider than its room (a heading of the template,
        // whose widths were made for another font engine) is set a little
        // smaller, so it keeps clear of the cell's borders; a text much wider
        // is clipped at its room.
        FontEntry* set = &fe;
        double width = setWidth(fe, text);
        if (width > box.width() + 0.5 && box.width() >= width * kSmallestFit) {
            set = &font(f.font, scale_ * box.width() / width * 0.98);
            width = setWidth(*set, text);
        }
        double x = box.left();
        if (h == Qt::AlignRight)
            x = box.right() - width;
        else if (h == Qt::AlignHCenter)
            x = box.left() + (box.width() - width) / 2;
        const double ascent = set->ascent, descent = set->descent;
        double base = box.bottom() - descent - dev(scale_);
        if (v == Qt::AlignVCenter)
            base = box.top() + (box.height() + ascent - descent) / 2;
        else if (v == Qt::AlignTop)
            base = box.top() + ascent;
        setText(*set, QPointF(x, base), text, width > box.width() + 0.5 ? box : QRectF());
    }

    void drawFooter(int page, int pages) {
        const xlsx::PageMargins& m = report_.plan.margins;
        FontEntry& fe = font({"Arial", 9, false}, 1.0);
        const double y = kPaperHeightPoints - m.footer * kPointsPerInch;
        const double leftX = m.left * kPointsPerInch;
        const double rightX = kPaperWidthPoints - m.right * kPointsPerInch;
        const QPointF base = devPoint(leftX, y);
        if (!report_.unitName.isEmpty())
            setText(fe, QPointF(base.x(), base.y() - fe.descent), report_.unitName);
        const QString number = FooterPageText(page, pages);
        const QPointF end = devPoint(rightX, y);
        setText(fe, QPointF(end.x() - setWidth(fe, number), end.y() - fe.descent), number);
    }

    Report& report_;
    xlsx::Worksheet& ws_;
    Ink& ink_;
    double dpi_ = 72, scale_ = 1, left_ = 0, top_ = 0, widthSum_ = 0;
    QPointF origin_;
    std::array<double, kLastColumn + 2> colX_{};
    std::vector<int> merges_; // merge index per (row, col), -1 for none
    QHash<uint32_t, xlsx::CellFormat> formats_;
    QHash<quint64, int> fontIndex_; // size and weight to fonts_
    std::vector<std::unique_ptr<FontEntry>> fonts_;
    std::vector<double> heights_, rowY_; // by row
    // Which rows are on the part being drawn and which merges it has drawn:
    // marked with the part's number, so nothing is cleared between parts.
    std::vector<int> rowStamp_, mergeStamp_;
    int stamp_ = 0;
    bool fixedDone_ = false;
};

// The pages on a paint device (a printer, its preview, Qt's PDF writer).
class DeviceInk : public Ink {
public:
    explicit DeviceInk(QPagedPaintDevice& device) : device_(device) {
        QPageLayout layout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(),
                           QPageLayout::Point);
        device_.setPageLayout(layout);
        // What the device really gives (a printer keeps its own minimum
        // margins): every position is on the paper, shifted by that.
        origin = device_.pageLayout().paintRect(QPageLayout::Point).topLeft();
        dpi = device_.logicalDpiX();
        if (!painter_.begin(&device_))
            throw Error(texts::pdfFailed());
    }
    void end() { painter_.end(); }

    void fixedPart(const QVector<QLineF>& lines, double lineWidth,
                   const std::vector<TextSet>& texts) override {
        fixedLines_ = lines;
        fixedWidth_ = lineWidth;
        fixedTexts_ = texts;
    }

    void page(const QVector<QLineF>& lines, double lineWidth, const std::vector<TextSet>& texts,
              bool withFixed) override {
        if (pages_++ > 0 && !device_.newPage())
            throw Error(texts::pdfFailed());
        if (withFixed)
            draw(fixedLines_, fixedWidth_, fixedTexts_);
        draw(lines, lineWidth, texts);
    }

private:
    void draw(const QVector<QLineF>& lines, double lineWidth, const std::vector<TextSet>& texts) {
        QPen pen(Qt::black);
        pen.setWidthF(lineWidth);
        painter_.setPen(pen);
        painter_.drawLines(lines);
        painter_.setPen(Qt::black);
        // One glyph run per font for the texts inside their boxes (what
        // keeps a paint engine quick), one each for the clipped ones.
        for (const TextSet& set : texts) {
            QVector<quint32> glyphs;
            QVector<QPointF> positions;
            for (const TextRun& run : set.runs)
                if (run.clip.isNull())
                    place(set, run, glyphs, positions);
            drawRun(*set.font, glyphs, positions);
            for (const TextRun& run : set.runs) {
                if (run.clip.isNull())
                    continue;
                QVector<quint32> g;
                QVector<QPointF> p;
                place(set, run, g, p);
                painter_.save();
                painter_.setClipRect(run.clip);
                drawRun(*set.font, g, p);
                painter_.restore();
            }
        }
    }
    static void place(const TextSet& set, const TextRun& run, QVector<quint32>& glyphs,
                      QVector<QPointF>& positions) {
        QPointF at = run.at;
        for (size_t i = run.first; i < run.first + run.count; ++i) {
            glyphs.append(set.glyphs[i]);
            positions.append(at);
            at.rx() += set.advances[i];
        }
    }
    void drawRun(const FontEntry& fe, const QVector<quint32>& glyphs,
                 const QVector<QPointF>& positions) {
        if (glyphs.isEmpty())
            return;
        QGlyphRun run;
        run.setRawFont(fe.raw);
        run.setGlyphIndexes(glyphs);
        run.setPositions(positions);
        painter_.drawGlyphRun(QPointF(0, 0), run);
    }

    QPagedPaintDevice& device_;
    QPainter painter_;
    int pages_ = 0;
    QVector<QLineF> fixedLines_;
    double fixedWidth_ = 1;
    std::vector<TextSet> fixedTexts_;
};

// The pages written as a PDF directly (see PdfFile): the same positions, in
// units of 1/300 inch as a 300 dpi PDF device would have them. The fixed
// part is written once and shown on each page by name.
class FileInk : public Ink {
public:
    explicit FileInk(PdfFile& pdf) : pdf_(pdf) { dpi = 300; }

    void fixedPart(const QVector<QLineF>& lines, double lineWidth,
                   const std::vector<TextSet>& texts) override {
        content_.clear();
        draw(lines, lineWidth, texts);
        fixed_ = pdf_.addForm(kPaperWidthPoints, kPaperHeightPoints, content_);
        if (fixed_.isEmpty())
            throw Error(texts::pdfSaveFailed());
    }

    void page(const QVector<QLineF>& lines, double lineWidth, const std::vector<TextSet>& texts,
              bool withFixed) override {
        content_.clear();
        if (withFixed)
            content_ += '/' + fixed_ + " Do\n";
        draw(lines, lineWidth, texts);
        if (!pdf_.addPage(kPaperWidthPoints, kPaperHeightPoints, content_))
            throw Error(texts::pdfSaveFailed());
    }

private:
    void draw(const QVector<QLineF>& lines, double lineWidth, const std::vector<TextSet>& texts) {
        QByteArray& c = content_;
        number(lineWidth * 72 / dpi);
        c += " w 2 J\n";
        for (const QLineF& l : lines) {
            point(l.p1());
            c += " m ";
            point(l.p2());
            c += " l\n";
        }
        if (!lines.isEmpty())
            c += "S\n";
        c += "BT\n";
        x_ = y_ = 0;
        for (const TextSet& set : texts) {
            bool chosen = false;
            for (const TextRun& run : set.runs) {
                if (!run.clip.isNull())
                    continue;
                if (!chosen)
                    choose(*set.font);
                chosen = true;
                move(run.at);
                glyphs(set, run);
            }
        }
        c += "ET\n";
        for (const TextSet& set : texts)
            for (const TextRun& run : set.runs) {
                if (run.clip.isNull())
                    continue;
                c += "q ";
                point(run.clip.bottomLeft());
                c += ' ';
                number(run.clip.width() * 72 / dpi);
                c += ' ';
                number(run.clip.height() * 72 / dpi);
                c += " re W n BT\n";
                x_ = y_ = 0;
                choose(*set.font);
                move(run.at);
                glyphs(set, run);
                c += "ET Q\n";
            }
    }
    void number(double v) { PdfFile::appendNumber(content_, v); }
    // A device position as PDF points (their y from the paper's bottom).
    void point(QPointF p) {
        number(p.x() * 72 / dpi);
        content_ += ' ';
        number(kPaperHeightPoints - p.y() * 72 / dpi);
    }
    void choose(const FontEntry& fe) {
        content_ += fe.bold ? "/F1 " : "/F0 ";
        number(fe.points);
        content_ += " Tf\n";
    }
    // Moves the text position to `at` (in hundredths of a point, so that the
    // relative moves add up exactly).
    void move(QPointF at) {
        const long long x = std::llround(at.x() * 7200 / dpi);
        const long long y = std::llround((kPaperHeightPoints - at.y() * 72 / dpi) * 100);
        number(double(x - x_) / 100);
        content_ += ' ';
        number(double(y - y_) / 100);
        content_ += " Td ";
        x_ = x;
        y_ = y;
    }
    void glyphs(const TextSet& set, const TextRun& run) {
        glyphs_.resize(run.count);
        for (size_t i = 0; i < run.count; ++i)
            glyphs_[i] = uint16_t(set.glyphs[run.first + i]);
        PdfFile::appendGlyphs(content_, glyphs_.data(), glyphs_.size());
        content_ += " Tj\n";
    }

    PdfFile& pdf_;
    QByteArray content_, fixed_;
    std::vector<uint16_t> glyphs_;
    long long x_ = 0, y_ = 0;
};

QByteArray resourceBytes(const char* path) {
    QFile f(QString::fromLatin1(path));
    if (!f.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Lipseste fontul pentru desenarea raportului."));
    return f.readAll();
}

} // namespace

void PaintForm14(Report& report, QPagedPaintDevice& device) {
    DeviceInk ink(device);
    Painter(report, ink).run();
    ink.end();
}

Report PrepareForm14Printout(const QString& dataFolder, int year, const UnitProfile& unit,
                             ProgressSink& progress) {
    progress.describe(QStringLiteral("Se incarca pozitiile anului..."));
    const TInvestitieList positions = store::LoadYear(dataFolder, year);
    const QString templatePath = CheckedTemplate(positions, dataFolder, QString());
    return BuildReport(positions, templatePath, year, unit, progress);
}

void ExportPositionsPdf(const TInvestitieList& positions, const QString& dataFolder,
                        const QString& fileName, int year, const UnitProfile& unit,
                        ProgressSink& progress) {
    const QString templatePath = CheckedTemplate(positions, dataFolder, fileName);
    progress.describe(QStringLiteral("Se genereaza raportul PDF..."));
    Report report = BuildReport(positions, templatePath, year, unit, progress);
    // QSaveFile writes beside the destination, flushes it to disk and renames
    // it over the destination on commit; on any failure the old file stays.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw Error(texts::pdfSaveFailed());
    PdfFile pdf(file,
                {resourceBytes(":/form14/LiberationSans-Regular.ttf"),
                 resourceBytes(":/form14/LiberationSans-Bold.ttf")},
                {"LiberationSans", "LiberationSans-Bold"});
    pdf.setTitle(QStringLiteral("Formularul 14 - %1").arg(year));
    pdf.setCreator(QStringLiteral("Corvalis"));
    FileInk ink(pdf);
    Painter painter(report, ink);
    painter.run();
    for (const auto& [fe, characters] : painter.characters())
        for (const auto& [c, g] : characters)
            if (g != 0)
                pdf.useGlyph(fe->bold ? 1 : 0, uint16_t(g), c);
    if (!pdf.finish() || !file.commit())
        throw Error(texts::pdfSaveFailed());
}

void ExportForm14Pdf(const QString& dataFolder, const QString& fileName, int year,
                     const UnitProfile& unit, ProgressSink& progress) {
    progress.describe(QStringLiteral("Se incarca pozitiile anului..."));
    const TInvestitieList positions = store::LoadYear(dataFolder, year);
    ExportPositionsPdf(positions, dataFolder, fileName, year, unit, progress);
}

} // namespace corvalis::form14
