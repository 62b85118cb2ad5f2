// The built-in template checked against the report's description: markers,
// every totals pair with its label and filter, the slots, the classification
// model's template rows, the header and the page.
#include "core/Error.h"
#include "register/model/Classification.h"
#include "workbooks/form14/Form14.h"
#include "workbooks/form14/Layout.h"
#include "workbooks/xlsx/Workbook.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace corvalis;

namespace {

// The totals table as the description gives it, block by block:
// "CAPITOL GRUPA CATEG | heading row | pairs".
const char* const kTotalsTable[] = {
    "- - - | - | 17 total; 19: 02; 21: 02/55.01; 23: 02/56; 25: 02/58; 27: 02/60; 29: 02/61; 31: "
    "02/71; 33: 07; 35: 07/56; 37: 07/71; 39: 10; 41: 10/71",
    "- A - | 43 | 45 total; 47: 02; 49: 02/58; 51: 02/56; 53: 02/60; 55: 02/61; 57: 02/71; 59: 07; "
    "61: 07/56; 63: 07/71",
    "- B - | 65 | 67 total; 69: 02; 71: 02/71",
    "- C - | 73 | 75 total; 77: 02; 79: 02/55.01; 81: 02/56; 83: 02/60; 85: 02/61; 87: 02/71; 89: "
    "10; 91: 10/71",
    "- C b | 93 | 95 total; 97: 02; 99: 02/56; 101: 02/60; 103: 02/71; 105: 10; 107: 10/71",
    "- C c | 109 | 111 total; 113: 02; 115: 02/71",
    "- C e | 117 | 119 total; 121: 02; 123: 02/55.01; 125: 02/61; 127: 02/71",
    "51.02 - - | 129 | 131 total; 133: 02; 135: 02/71",
    "51.02 C - | 137 | 139 total; 141: 02; 143: 02/71",
    "51.02 C c | 145 | 147 total; 149: 02; 151: 02/71",
    "65.02 - - | 153 | 155 total; 157: 02; 159: 02/56; 161: 02/71; 163: 07; 165: 07/56",
    "65.02 A - | 167 | 169 total; 171: 02; 173: 02/56; 179: 07",
    "65.02 C - | 183 | 185 total; 187: 02; 189: 02/71",
    "65.02 C c | 191 | 193 total; 195: 02; 197: 02/71",
    "65.02 C b | 199 | 201 total; 203: 02; 205: 02/71",
    "66.02 - - | 207 | 209 total; 211: 02; 213: 02/71",
    "66.02 C - | 215 | 217 total; 219: 02; 221: 02/71",
    "66.02 C c | 223 | 225 total; 227: 02; 229: 02/71",
    "66.02 C b | 231 | 233 total; 235: 02; 237: 02/71",
    "67.02 - - | 239 | 241 total; 243: 02; 245: 02/71",
    "67.02 C - | 247 | 249 total; 251: 02; 253: 02/71",
    "67.02 C c | 255 | 257 total; 259: 02; 261: 02/71",
    "68.02 - - | 263 | 265 total; 267: 02; 269: 02/56; 271: 02/71",
    "68.02 C c | 273 | 275 total; 277: 02; 279: 02/71",
    "68.02 C b | 281 | 283 total; 285: 02; 287: 02/56",
    "70.02 - - | 291 | 293 total; 295: 02; 297: 02/55.01; 299: 02/58; 301: 02/60; 303: 02/61; 305: "
    "02/71",
    "70.02 A - | 307 | 309 total; 311: 02; 313: 02/58; 317: 02/60; 321: 02/71",
    "70.02 B - | 331 | 333 total; 335: 02; 337: 02/71",
    "70.02 C - | 349 | 351 total; 353: 02; 355: 02/55.01; 357: 02/61; 359: 02/71",
    "70.02 C c | 361 | 363 total; 365: 02; 367: 02/71",
    "70.02 C b | 369 | 371 total; 373: 02; 375: 02/71",
    "70.02 C e | 377 | 379 total; 381: 02; 383: 02/55.01; 385: 02/61; 387: 02/71",
    "74.02 - - | 389 | 391 total; 393: 02; 395: 02/61; 397: 02/71; 399: 10; 401: 10/71",
    "74.02 A - | 403 | 405 total; 407: 02; 409: 02/61; 413: 02/71",
    "74.02 C - | 417 | 419 total; 421: 02; 423: 02/71; 425: 10; 427: 10/71",
    "74.02 C c | 429 | 431 total; 433: 02; 435: 02/71",
    "74.02 C b | 437 | 439 total; 441: 10; 443: 10/71",
    "84.02 - - | 445 | 447 total; 449: 02; 451: 02/56; 453: 02/55.01; 455: 02/60; 457: 02/71; 459: "
    "07; 461: 07/71",
    "84.02 A - | 463 | 465 total; 467: 02; 469: 02/56; 473: 07; 475: 07/71",
    "84.02 B - | 479 | 481 total; 483: 02; 485: 02/71",
    "84.02 C - | 493 | 495 total; 497: 02; 499: 02/60; 501: 02/55.01; 503: 02/71",
    "84.02 C b | 505 | 507 total; 509: 02; 511: 02/60; 513: 02/71",
    "84.02 C c | 515 | 517 total; 519: 02; 521: 02/71",
    "84.02 C e | 523 | 524: 02; 526: 02/55.01",
};

// Slot rows per classification number, kept out of kTotalsTable, which is why that table skips
// some rows (173 then 179 around slot 2's 175 and 177). Each slot takes its row and the row after,
// and the last row of each list is that classification's RANDMODEL, as HeadingsGeneralRowsAndSlots
// checks.
const std::map<int, std::vector<int>> kSlots = {{2, {175, 177}},
                                                {3, {181}},
                                                {9, {289}},
                                                {11, {315}},
                                                {12, {319}},
                                                {13, {323, 325, 327, 329}},
                                                {14, {339, 341, 343, 345, 347}},
                                                {20, {411}},
                                                {21, {415}},
                                                {24, {471}},
                                                {25, {477}},
                                                {26, {487, 489, 491}}};

// Turns the table's "-" placeholder into an empty QString, so the block key "- C b" gives an empty
// CAPITOL, GRUPA "C" and CATEG "b".
QString f(const QString& s) {
    return s == u"-" ? QString() : s;
}

// Builds one filter per pair in table order, from the first line's row 17 to the last line's row
// 526. Each line is split on '|' into block key, heading row and pairs, and the heading is not
// used here. "17 total" gives row 17 with empty SURSA and TITLU. "21: 02/55.01" gives row 21,
// SURSA "02", TITLU "55.01". "19: 02" leaves TITLU empty, because section 1 of "02" on '/' is
// empty.
std::vector<ClassificationFilter> described() {
    std::vector<ClassificationFilter> out;
    for (const char* line : kTotalsTable) {
        const QStringList parts = QString::fromUtf8(line).split(u'|');
        // simplified() collapses the padding around the key so splitting on one space gives
        // exactly the three tokens indexed below.
        const QStringList block = parts[0].simplified().split(u' ');
        for (QString pair : parts[2].split(u';')) {
            pair = pair.trimmed();
            // The three block tokens fill the key fields. The last two fields start empty and are
            // set only for pairs that name a source.
            ClassificationFilter filter{0, f(block[0]), f(block[1]), f(block[2]), {}, {}};
            // Tested before the colon split because total entries such as "45 total" carry no
            // colon.
            if (pair.endsWith(QStringLiteral(" total"))) {
                filter.row = pair.section(u' ', 0, 0).toInt();
            } else {
                filter.row = pair.section(u':', 0, 0).toInt();
                // section(':', 1) keeps everything after the first colon, so "02/55.01" reaches
                // the '/' split whole.
                const QString codes = pair.section(u':', 1).trimmed();
                filter.SURSA = codes.section(u'/', 0, 0);
                filter.TITLU = codes.section(u'/', 1, 1);
            }
            out.push_back(filter);
        }
    }
    return out;
}

// Returns std::string so the expectations compare directly against string literals.
std::string text(xlsx::Worksheet& ws, int row, int col) {
    return ws.text(row, col);
}

// Each test reopens the built-in template from memory. SetUp asserts that sheet "14" is the first
// sheet before ws is taken, so a failing template stops the test before ws is used.
class TemplateTest : public ::testing::Test {
protected:
    void SetUp() override {
        const QByteArray bytes = form14::BuiltInTemplate();
        book = xlsx::Workbook::openBuffer(bytes.toStdString());
        ASSERT_EQ(book.sheetIndex("14"), 0);
        // ws points into book, so it is only usable while the fixture's book lives.
        ws = &book.sheet(0);
    }
    xlsx::Workbook book;
    xlsx::Worksheet* ws = nullptr;
};

} // namespace

// Row 129 is the "51.02 - -" heading. rfind(x, 0) can only match at position 0, so it acts as a
// starts-with test. The trailing space in the row 530 text is part of the expected cell value.
TEST_F(TemplateTest, MarkersHeaderAndPage) {
    EXPECT_EQ(ws->lastRow(), 531);
    EXPECT_EQ(text(*ws, 129, 1).rfind("CAPITOL", 0), 0u);
    EXPECT_EQ(text(*ws, 530, 1), "ORDONATOR PRINCIPAL DE CREDITE ");
    EXPECT_EQ(text(*ws, 530, 6), "CONTABIL SEF");
    const struct {
        const char* cell;
        const char* text;
    } header[] = {{"A3", "FORMULAR   14"},
                  {"A4", "     I - Credite de angajament"},
                  {"A5", "    II - Credite bugetare"},
                  {"A7", "PROGRAMUL DE INVESTIŢII PUBLICE "},
                  {"A8", "PE GRUPE DE INVESTIŢII ŞI SURSE DE FINANŢARE"},
                  {"I11", "mii  lei  -"},
                  {"A12", "CAPITOL/"},
                  {"A13", "GRUPA/"},
                  {"A14", "SURSA"},
                  {"B12", "I/II"},
                  {"C12", "TOTAL"},
                  {"D12", "CHELTUIELI"},
                  {"D13", "EFECTUATE"},
                  {"D14", "până la"},
                  {"I12", "Estimari anii ulteriori"},
                  {"A16", "0"},
                  {"B16", "1"},
                  {"C16", "2=3+...+8"},
                  {"D16", "3"},
                  {"I16", "8"}};
    // Header cells are given in A1 notation and parsed to row and column. Every name in the list
    // is a valid reference, so the result is dereferenced without a check.
    for (const auto& h : header) {
        SCOPED_TRACE(h.cell);
        auto a = xlsx::parseCell(h.cell);
        EXPECT_EQ(text(*ws, a->row, a->col), h.text);
    }
    // Merges are compared by rangeName, which writes the top-left corner first (see CellRefTest),
    // so the expected names use that order.
    std::vector<std::string> merges;
    for (const auto& m : ws->merges())
        merges.push_back(xlsx::rangeName(m));
    for (const char* m : {"A7:I7", "A8:I8", "E12:E15", "F12:F15", "G12:G15", "H12:H15", "I12:I15"})
        EXPECT_NE(std::find(merges.begin(), merges.end(), m), merges.end()) << m;
    const xlsx::PageSetup page = ws->pageSetup();
    EXPECT_EQ(page.paperSize, 9);
    EXPECT_TRUE(page.landscape);
    EXPECT_EQ(page.scale, 95);
    EXPECT_TRUE(page.centerHorizontally);
    EXPECT_NEAR(ws->columnWidth(1), 52.7, 0.05);
    EXPECT_NEAR(ws->columnWidth(2), 4.6, 0.05);
    for (int col = 3; col <= 9; ++col)
        EXPECT_TRUE(ws->columnWidth(col) >= 10 && ws->columnWidth(col) <= 14) << col;
    // The print area ends at row 531, matching lastRow above. The print titles repeat rows 11 to
    // 16, the header block checked cell by cell above.
    EXPECT_EQ(book.definedName("_xlnm.Print_Area", 0), "'14'!$A$1:$I$531");
    EXPECT_EQ(book.definedName("_xlnm.Print_Titles", 0), "'14'!$11:$16");
    // Row 200, column A is checked as a sample of the body font.
    EXPECT_EQ(book.styles().font(ws->style(200, 1)).name, "Arial");
}

// Compares index by index, so the layout must list its filters in the table's order, not just hold
// the same set. Both sizes are asserted first so the loop cannot run past either vector.
TEST_F(TemplateTest, EveryTotalsPairAsDescribed) {
    const auto expected = described();
    ASSERT_EQ(expected.size(), 191u);
    const auto filters = form14::builtInLayout().filters();
    ASSERT_EQ(filters.size(), 191);
    // Label pairs keyed by SURSA: the first string goes in column A of the pair's first row, the
    // second in the row below.
    const std::map<std::string, std::pair<std::string, std::string>> sourceLabels = {
        {"02", {" 02 Buget local", "     din care:"}},
        {"07", {"07. Buget credite interne ", "din care:"}},
        {"10",
         {"10. Bugetul instituţiilor publice finanţate din venituri proprii si subventii din "
          "bugetul local",
          "din care:"}}};
    const std::map<std::string, std::pair<std::string, std::string>> titleLabels = {
        {"55.01", {" 55.01 Transferuri interne", ""}},
        {"56",
         {"56 Proiecte cu finantare din fonduri externe nerambursabile (FEN) postaderare ", ""}},
        {"58",
         {"58 Proiecte cu finantare din fonduri externe nerambursabile ",
          "aferente cadrului financiar 2014-2020"}},
        {"60",
         {"60 Proiecte cu finanțare din sumele reprezentând asistența financiară nerambursabilă "
          "aferentă PNRR",
          ""}},
        {"61", {"61 Proiecte cu finanțare din sumele aferente componentei de împrumut a PNRR", ""}},
        {"71", {"71 Active nefinanciare", ""}}};
    for (size_t i = 0; i < expected.size(); ++i) {
        const ClassificationFilter& e = expected[i];
        SCOPED_TRACE(e.row);
        EXPECT_EQ(filters[i].row, e.row);
        EXPECT_EQ(filters[i].CAPITOL, e.CAPITOL);
        EXPECT_EQ(filters[i].GRUPA, e.GRUPA);
        EXPECT_EQ(filters[i].CATEG, e.CATEG);
        EXPECT_EQ(filters[i].SURSA, e.SURSA);
        EXPECT_EQ(filters[i].TITLU, e.TITLU);
        std::pair<std::string, std::string> label;
        // An empty SURSA marks a total pair. A source without a title takes the source label.
        // Otherwise only the title is looked up. For example, row 21 "02/55.01" expects " 55.01
        // Transferuri interne" with an empty row below.
        if (e.SURSA.isEmpty())
            label = {" 1. Total surse de finanţare", ""};
        else if (e.TITLU.isEmpty())
            label = sourceLabels.at(e.SURSA.toStdString());
        else
            label = titleLabels.at(e.TITLU.toStdString());
        // Rows 453 and 501 are the 02/55.01 pairs under 84.02. Only their first line differs; the
        // second keeps the empty string from titleLabels.
        if ((e.row == 453 || e.row == 501)) // 84.02 at chapter and group C level
            label.first = "55 Transferuri interne";
        EXPECT_EQ(text(*ws, e.row, 1), label.first);
        // The second row of each pair is row + 1, marked "II" in column B against "I" on the
        // first, matching the header's I/II split.
        EXPECT_EQ(text(*ws, e.row + 1, 1), label.second);
        EXPECT_EQ(text(*ws, e.row, 2), "I");
        EXPECT_EQ(text(*ws, e.row + 1, 2), "II");
        EXPECT_EQ(ws->cell(e.row, 3)->formula,
                  "SUM(D" + std::to_string(e.row) + ":I" + std::to_string(e.row) + ")");
    }
}

// Column A of a heading row depends on the key's depth. "51.02 - -" must read "CAPITOL 51.02". "-
// A -" must start "A. ". "- C b" must start with the category, "b. ".
TEST_F(TemplateTest, HeadingsGeneralRowsAndSlots) {
    for (const char* line : kTotalsTable) {
        const QStringList parts = QString::fromUtf8(line).split(u'|');
        const QString heading = parts[1].trimmed();
        // The first line's top totals have no heading row.
        if (heading == u"-")
            continue;
        const int row = heading.toInt();
        const QStringList block = parts[0].simplified().split(u' ');
        SCOPED_TRACE(row);
        const QString a = QString::fromStdString(text(*ws, row, 1));
        if (block[1] == u"-")
            EXPECT_EQ(a, QStringLiteral("CAPITOL ") + block[0]);
        else if (block[2] == u"-")
            EXPECT_TRUE(a.startsWith(block[1] + QStringLiteral(". "))) << a.toStdString();
        else
            EXPECT_TRUE(a.startsWith(block[2] + QStringLiteral(". "))) << a.toStdString();
        // Row 523 heads "84.02 C e", whose pairs start at 524 with no total pair, so no "TOTAL
        // GENERAL" follows it. Its text is checked separately below.
        if (row != 523) {
            EXPECT_EQ(text(*ws, row + 1, 1), "TOTAL GENERAL");
        }
    }
    EXPECT_EQ(text(*ws, 523, 1), "e. alte cheltuieli asimilate investitiilor ");
    for (const auto& [grup, rows] : kSlots) {
        SCOPED_TRACE(grup);
        // The layout's slot rows come back as a QVector and are copied into a std::vector to
        // compare with kSlots, order included. Each slot row and the row under it must be empty in
        // columns A to I.
        const QVector<int> layoutSlots = form14::builtInLayout().slotRows(grup);
        EXPECT_EQ(std::vector<int>(layoutSlots.begin(), layoutSlots.end()), rows);
        for (int r : rows)
            for (int k = 0; k < 2; ++k)
                for (int col = 1; col <= 9; ++col)
                    EXPECT_EQ(ws->type(r + k, col), xlsx::CellType::Empty) << r + k << "," << col;
    }
    // RANDMODEL is the last slot of a classification, else its own title pair.
    const auto filters = described();
    // A classification with slots must have its last slot as RANDMODEL, for example 13 gives 329.
    // Any other classification must point at a described pair whose five key fields equal the
    // model's, converted with fromUtf16.
    for (int c = 1; c <= kClassificationCount; ++c) {
        SCOPED_TRACE(c);
        const Classification& m = classification(c);
        if (kSlots.count(c)) {
            EXPECT_EQ(m.RANDMODEL, kSlots.at(c).back());
            continue;
        }
        auto it = std::find_if(filters.begin(), filters.end(),
                               [&](const ClassificationFilter& x) { return x.row == m.RANDMODEL; });
        // ASSERT ends the test at the first RANDMODEL with no pair, before the end iterator would
        // be dereferenced.
        ASSERT_NE(it, filters.end());
        EXPECT_EQ(it->CAPITOL, QString::fromUtf16(m.CAPITOL));
        EXPECT_EQ(it->GRUPA, QString::fromUtf16(m.GRUPA));
        EXPECT_EQ(it->CATEG, QString::fromUtf16(m.CATEG));
        EXPECT_EQ(it->SURSA, QString::fromUtf16(m.SURSA));
        EXPECT_EQ(it->TITLU, QString::fromUtf16(m.TITLU));
    }
}

// The "Data" folder does not exist yet inside the temporary directory, so the first call has to
// create it. After the file is overwritten, a second call must return the same path and leave the
// edited bytes in place.
TEST(Template, EnsureTemplateWritesOnceAndNeverOverwrites) {
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("Data"));
    const QString path = form14::EnsureTemplate(data);
    EXPECT_EQ(path, QDir(data).filePath(QStringLiteral("ModelCorvalis.xlsx")));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), form14::BuiltInTemplate());
    f.close();
    // Opening WriteOnly truncates the file, standing in for a user's edit before the second
    // EnsureTemplate call.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("edited");
    f.close();
    EXPECT_EQ(form14::EnsureTemplate(data), path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("edited"));
}

// Layout text that declares a label, a block and a totals row at 19 must be refused with Error,
// and so must a line starting with an unknown keyword.
TEST(Template, LayoutTableRefusesGaps) {
    EXPECT_THROW(
        form14::parseLayout(QStringLiteral("label total - \"T\" \"\"\nblock - - - -\ntotal 19\n")),
        Error);
    EXPECT_THROW(form14::parseLayout(QStringLiteral("bogus 1\n")), Error);
}
