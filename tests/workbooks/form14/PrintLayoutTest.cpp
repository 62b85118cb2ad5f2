// The printed pages of the exported report: one page wide at no more than
// the template's 95 %, page breaks that keep pairs, headings and signatures
// together, whole labels, amount columns wide enough for their values, page
// numbers in the footer; and the export's read-back check of itself.
#include "register/model/PositionRules.h"
#include "tests/workbooks/form14/Form14TestSupport.h"
#include "workbooks/form14/Form14.h"
#include "workbooks/form14/Report.h"
#include "workbooks/form14/TextFit.h"
#include "workbooks/xlsx/Workbook.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace corvalis;
using corvalis::test::position;

namespace {

constexpr double kPaperWidth = 841.89, kPaperHeight = 595.28; // A4 landscape, points

class PrintLayoutTest : public ::testing::Test {
protected:
    QString data() const { return dir.filePath(QStringLiteral("Data")); }
    QString out() const { return dir.filePath(QStringLiteral("Raport.xlsx")); }
    xlsx::Workbook exportAndOpen(const TInvestitieList& positions,
                                 QStringList* warnings = nullptr) {
        NullProgress progress;
        const QStringList w =
            form14::ExportPositions(positions, data(), out(), 2026, test::sampleUnit(), progress);
        if (warnings)
            *warnings = w;
        return xlsx::Workbook::open(QFile::encodeName(out()).toStdString());
    }
    QTemporaryDir dir;
};

double sheetWidthPoints(const xlsx::Worksheet& ws) {
    double pixels = 0;
    for (int col = 1; col <= 9; ++col)
        pixels += form14::ColumnPixels(ws.columnWidth(col));
    return pixels * 72 / 96;
}

double heights(const xlsx::Worksheet& ws, int first, int last) {
    double h = 0;
    for (int r = first; r <= last; ++r)
        h += ws.rowHeight(r);
    return h;
}

QString a(const xlsx::Worksheet& ws, int row) {
    return QString::fromStdString(ws.text(row, 1)).trimmed();
}

// Checks the page setup and every page break of an exported sheet whose
// print area ends at `lastRow` and whose last pair starts at `lastPair`.
void expectPrintsWhole(const xlsx::Worksheet& ws, int lastRow, int lastPair) {
    const xlsx::PageSetup setup = ws.pageSetup();
    EXPECT_TRUE(setup.landscape);
    EXPECT_EQ(setup.paperSize, 9);
    EXPECT_TRUE(setup.fitToPage);
    EXPECT_EQ(setup.fitToWidth, 1);
    EXPECT_EQ(setup.fitToHeight, 0);
    EXPECT_LE(setup.scale, 95);
    // Whatever a program measures, fitting the columns to this width never
    // prints them above 95 %: the printable width is at most 95 % of them.
    const xlsx::PageMargins m = ws.pageMargins();
    EXPECT_GE(m.left, 0.5);
    EXPECT_DOUBLE_EQ(m.left, m.right);
    const double printable = kPaperWidth - 72 * (m.left + m.right);
    const double width = sheetWidthPoints(ws);
    EXPECT_LE(printable, 0.95 * width + 1e-6);
    const double scale = printable / width;
    const double pageHeight = kPaperHeight - 72 * (m.top + m.bottom);

    const std::vector<int> breaks = ws.rowBreaks();
    ASSERT_FALSE(breaks.empty());
    static const QRegularExpression heading(QStringLiteral("^(CAPITOL |[ABCbce]\\. )"));
    int first = 1;
    for (size_t i = 0; i <= breaks.size(); ++i) {
        const int last = i < breaks.size() ? breaks[i] : lastRow;
        SCOPED_TRACE(last);
        ASSERT_GT(last, first);
        // The page's rows, with the title rows on top from page 2 on, fit
        // the paper at the fitted scale.
        const double rows = heights(ws, first, last) + (i > 0 ? heights(ws, 11, 16) : 0);
        EXPECT_LE(rows * scale, pageHeight);
        if (i < breaks.size()) {
            // A page ends after a whole pair, never after a heading.
            EXPECT_NE(ws.text(last, 2), "I");
            EXPECT_NE(ws.text(last + 1, 2), "II");
            EXPECT_FALSE(heading.match(a(ws, last)).hasMatch()) << a(ws, last).toStdString();
            EXPECT_NE(a(ws, last), QStringLiteral("TOTAL GENERAL"));
            EXPECT_LT(last, lastPair); // the last pair stays with the signatures
        }
        first = last + 1;
    }
    EXPECT_EQ(ws.oddFooter(), "&LCOMUNA FLORESTI&RPagina &P din &N");
}

} // namespace

TEST_F(PrintLayoutTest, OnePageWideWithWholePairsHeadingsAndSignatures) {
    TInvestitieList positions;
    for (int i = 1; i <= 40; ++i)
        positions.append(position(13,
                                  QStringLiteral("Drum comunal %1").arg(i) +
                                      (i % 3 ? QString()
                                             : QStringLiteral(" cu trotuare, rigole, podeţe şi "
                                                              "iluminat public pe toată lungimea "
                                                              "sa, inclusiv racordurile")),
                                  QStringLiteral("P"), i));
    positions.append(position(30, QStringLiteral("Transfer ADI"), QStringLiteral("P"), 2));
    positions.append(position(22, QStringLiteral("Rest"), QStringLiteral("S"), 5));
    xlsx::Workbook book = exportAndOpen(positions);
    const xlsx::Worksheet& ws = book.sheet(0);
    // 36 pairs inserted under classification 13, one below the last pair
    // (classification 30 has no slot): the last pair is a project.
    ASSERT_EQ(ws.lastRow(), 531 + 72 + 2);
    EXPECT_EQ(a(ws, 600), QStringLiteral("Transfer ADI"));
    expectPrintsWhole(ws, 531 + 72 + 2, 600);
}

TEST_F(PrintLayoutTest, TheLongSourceLabelWrapsInItsRowI) {
    xlsx::Workbook book = exportAndOpen({position(14, QStringLiteral("Scoala"))});
    const xlsx::Worksheet& ws = book.sheet(0);
    const QString label = QStringLiteral("10. Bugetul instituţiilor publice finanţate din venituri "
                                         "proprii si subventii din bugetul local");
    for (int row : {39, 89, 105, 399, 425, 441}) {
        SCOPED_TRACE(row);
        EXPECT_EQ(a(ws, row), label);
        EXPECT_EQ(a(ws, row + 1), QStringLiteral("din care:")); // the rows stay as they are
        EXPECT_TRUE(book.styles().wraps(ws.style(row, 1)));
        EXPECT_GE(ws.rowHeight(row), form14::AutofitHeight(label, {}, ws.columnWidth(1)));
        EXPECT_GE(form14::WrappedLineCount(label, {}, ws.columnWidth(1)), 2);
    }
}

TEST_F(PrintLayoutTest, AmountColumnsHoldTheWidestValueAndStayOnOnePage) {
    TInvestitie big = position(13, QStringLiteral("Mare"));
    for (int r = 0; r < 2; ++r)
        for (int k = 0; k < 6; ++k)
            big.V[r][k] = Amount::fromRaw(rules::kMaxAmountRaw);
    xlsx::Workbook book = exportAndOpen({big, position(2, QStringLiteral("Mic"))});
    const xlsx::Worksheet& ws = book.sheet(0);
    // C adds six of the largest amounts.
    const struct {
        int col;
        QString shown;
    } widest[] = {{3, QStringLiteral("5,999,999,999,999.94")},
                  {4, QStringLiteral("999,999,999,999.99")},
                  {9, QStringLiteral("999,999,999,999.99")}};
    for (const auto& w : widest) {
        SCOPED_TRACE(w.col);
        const double room =
            form14::ColumnPixels(ws.columnWidth(w.col)) - form14::kCellPaddingPixels;
        EXPECT_GE(room, form14::TextWidthPoints(w.shown, {}) * 96 / 72);
    }
    expectPrintsWhole(ws, 531, 526);
    EXPECT_LT(ws.pageSetup().scale, 95); // the wider columns are fitted, not cut
}

TEST_F(PrintLayoutTest, AnEditedTemplateIsPrintedTheSameWay) {
    // The user's own template: portrait, 100 %, wide margins, a wider column A.
    const QString model = form14::EnsureTemplate(data());
    xlsx::Workbook edited = xlsx::Workbook::open(QFile::encodeName(model).toStdString());
    xlsx::Worksheet& ews = edited.sheet(0);
    ews.setPageSetup({9, false, 100, false});
    ews.setPageMargins({1, 1, 1, 1, 0.5, 0.5});
    ews.setColumnWidth(1, 70);
    edited.save(QFile::encodeName(model).toStdString());

    xlsx::Workbook book = exportAndOpen({position(13, QStringLiteral("Drum"))});
    const xlsx::Worksheet& ws = book.sheet(0);
    EXPECT_EQ(ws.columnWidth(1), 70);
    expectPrintsWhole(ws, 531, 526);
}

TEST_F(PrintLayoutTest, TheExportReadsItsReportBackAndWarns) {
    const struct {
        const char* what;
        TInvestitieList positions;
        QStringList expected; // parts of the one warning, empty for none
    } cases[] = {
        {"a clean year",
         {position(13, QStringLiteral("Drum")), position(3, QStringLiteral("56 Pod")),
          position(1, QStringLiteral("Rest"), QStringLiteral("S"))},
         {}},
        {"a project of classification 3 without its title code",
         {position(3, QStringLiteral("Pod peste Somes"))},
         {QStringLiteral("Clasificarea 3 ("), QStringLiteral("\"Pod peste Somes\""),
          QStringLiteral("Incepeti numele proiectului cu \"56 \".")}},
        {"amounts of classification 3 without a project",
         {position(3, QStringLiteral("Rest"), QStringLiteral("S"))},
         {QStringLiteral("Clasificarea 3 ("), QStringLiteral("sumele fara proiect"),
          QStringLiteral("\"56 \"")}},
        {"a project named like a group heading",
         {position(13, QStringLiteral("B. Scoala noua"))},
         {QStringLiteral("Clasificarea 13 ("), QStringLiteral("\"B. Scoala noua\""),
          QStringLiteral("Schimbati inceputul numelui.")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QStringList warnings;
        QFile::remove(out());
        exportAndOpen(c.positions, &warnings);
        EXPECT_TRUE(QFile::exists(out())); // saved whatever the check finds
        if (c.expected.isEmpty()) {
            EXPECT_TRUE(warnings.isEmpty()) << warnings.join(u'\n').toStdString();
            continue;
        }
        ASSERT_FALSE(warnings.isEmpty());
        const QString all = warnings.join(u'\n');
        for (const QString& part : c.expected)
            EXPECT_TRUE(all.contains(part))
                << all.toStdString() << "\n  wants: " << part.toStdString();
    }
}

// What a number cell shows: rounded half away from zero on its decimal
// digits (exact to the cent, no double in between), thousands grouped.
TEST(DisplayText, AmountsAreRoundedOnTheirDigits) {
    const struct {
        const char* value;
        int numFmtId;
        const char* code;
        const char* shown;
    } cases[] = {
        {"1234567.891", 4, "", "1,234,567.89"},
        {"0.005", 4, "", "0.01"},
        {"999.995", 4, "", "1,000.00"},
        {"-0.004", 4, "", "0.00"},
        {"-1234.5", 3, "", "-1,235"},
        {"007", 2, "", "7.00"},
        {".5", 1, "", "1"},
        {"1.5E3", 4, "", "1,500.00"},
        {"12345.678", 0, "#,##0.0", "12,345.7"},
        {"12", 0, "", "12"},
    };
    for (const auto& c : cases) {
        xlsx::Cell cell;
        cell.type = xlsx::CellType::Number;
        cell.value = c.value;
        xlsx::CellFormat format;
        format.numFmtId = c.numFmtId;
        format.numFmtCode = c.code;
        EXPECT_EQ(form14::DisplayText(cell, format), QString::fromLatin1(c.shown)) << c.value;
    }
}
