// The Form 14 export: fills a copy of the template with the positions of one
// budget year, inserting rows bottom-up where a classification has more
// projects than slots, and writes the report through a temporary file in the
// destination's folder that is renamed over the destination at the very end.
#include "core/Error.h"
#include "core/SafeWrite.h"
#include "register/model/Classification.h"
#include "register/store/InvestmentStore.h"
#include "workbooks/form14/Form14.h"
#include "workbooks/form14/Layout.h"
#include "workbooks/form14/Report.h"
#include "workbooks/form14/TextFit.h"
#include "workbooks/form14/Texts.h"
#include "workbooks/form14/Workbooks.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <unordered_map>

namespace corvalis::form14 {
namespace {

using xlsx::Worksheet;

constexpr int kColA = 1, kColB = 2, kColC = 3, kColD = 4, kColF = 6, kColI = 9;

std::string utf8(const QString& s) {
    return s.toStdString();
}

// Plain decimal text of an amount, exact: "1234.5", "0", "999999999999.99".
std::string amountText(Amount a) {
    return a.toShortestUtf8();
}

class ReportWriter {
public:
    ReportWriter(xlsx::Workbook& book, Worksheet& sheet) : book_(book), sheet_(sheet) {}

    // Number format "@" first, then the text, as the report's text cells want.
    void writeText(int row, int col, const QString& text) {
        const uint32_t style =
            book_.styles().withNumberFormat(sheet_.style(row, col), xlsx::kTextNumberFormat);
        sheet_.setStyle(row, col, style);
        sheet_.setString(row, col, utf8(text));
    }

    // A 2 x 6 amount block into the pair whose row I is `row`: D..I, "I"/"II"
    // in B, and in C the sum formula with its value cached.
    void writeAmountPair(int row, const AmountGrid& amounts) {
        for (int r = 0; r < 2; ++r) {
            Amount total;
            for (int k = 0; k < 6; ++k) {
                sheet_.setNumber(row + r, kColD + k, amountText(amounts[r][k]));
                total += amounts[r][k];
            }
            sheet_.setString(row + r, kColB, r == 0 ? "I" : "II");
            const std::string n = std::to_string(row + r);
            sheet_.setFormula(row + r, kColC, "SUM(D" + n + ":I" + n + ")", amountText(total));
        }
    }

private:
    xlsx::Workbook& book_;
    Worksheet& sheet_;
};

bool sameFile(const QString& a, const QString& b) {
    return QDir::cleanPath(QFileInfo(a).absoluteFilePath())
               .compare(QDir::cleanPath(QFileInfo(b).absoluteFilePath()), Qt::CaseInsensitive) == 0;
}

// Flushes the file to disk before it replaces the destination.
// Temporary files of an earlier export of `target` that was killed: ours
// ("<name>.<tick>.tmp.xlsx") and the zip library's ("<that>.XXXXXX").
void removeLeftoverTemps(const QFileInfo& target) {
    static const QRegularExpression pattern(
        QStringLiteral("^%1\\.\\d+\\.tmp\\.xlsx(\\.[A-Za-z0-9]{6})?$")
            .arg(QRegularExpression::escape(target.completeBaseName())));
    QDir dir = target.absoluteDir();
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden))
        if (pattern.match(name).hasMatch())
            dir.remove(name);
}

QString cellText(const Worksheet& ws, int row, int col) {
    return QString::fromStdString(ws.text(row, col));
}

// Every label of the body shows whole on paper: a text wider than its cell
// wraps, and its row (or its merged rows) grows to the height the lines need.
void fitLabels(xlsx::Workbook& book, Worksheet& ws, int firstRow, int lastRow) {
    const double widthA = ws.columnWidth(kColA);
    // The merge covering column A of each row, found once (merges never overlap).
    std::vector<const xlsx::RangeAddress*> mergeOf(size_t(lastRow) + 1, nullptr);
    for (const xlsx::RangeAddress& m : ws.merges())
        if (m.col1 <= kColA && kColA <= m.col2)
            for (int r = std::max(m.row1, firstRow); r <= std::min(m.row2, lastRow); ++r)
                mergeOf[size_t(r)] = &m;
    for (int r = firstRow; r <= lastRow; ++r) {
        const xlsx::Cell* c = ws.cell(r, kColA);
        if (!c || c->type != xlsx::CellType::String || c->value.empty())
            continue;
        int last = r;
        if (const xlsx::RangeAddress* m = mergeOf[size_t(r)]) {
            if (m->row1 != r || m->col2 != kColA)
                continue; // covered by a merge that starts elsewhere or spans columns
            last = m->row2;
        }
        const QString text = QString::fromUtf8(c->value.data(), qsizetype(c->value.size()));
        const xlsx::FontInfo f = book.styles().font(c->style);
        const FontSpec font{QString::fromStdString(f.name), f.size, f.bold};
        if (WrappedLineCount(text, font, widthA) <= 1 && !text.contains(u'\n'))
            continue;
        const double needed = AutofitHeight(text, font, widthA);
        double have = 0;
        for (int k = r; k <= last; ++k)
            have += ws.rowHeight(k);
        if (have < needed)
            for (int k = r; k <= last; ++k)
                ws.setRowHeight(k, ws.rowHeight(k) + (needed - have) / (last - r + 1));
        ws.setStyle(r, kColA, book.styles().withWrap(c->style));
    }
}

// Amount columns wide enough for the widest value they show (no "###"),
// measured with the same font metrics as the row heights, plus one digit of
// room for programs that lay text out a little wider.
void widenAmountColumns(xlsx::Workbook& book, Worksheet& ws, int firstRow, int lastRow) {
    std::array<double, kColI + 1> widest{};
    // A few styles and many repeated amounts: each format read once, each
    // text measured once per style.
    std::unordered_map<uint32_t, std::pair<xlsx::CellFormat, FontSpec>> formats;
    std::unordered_map<uint32_t, QHash<QString, double>> measured;
    for (const xlsx::Row& row : ws.rows()) {
        if (row.number < firstRow || row.number > lastRow)
            continue;
        for (const xlsx::Cell& c : row.cells) {
            if (c.col < kColC || c.col > kColI || c.type != xlsx::CellType::Number)
                continue;
            auto f = formats.find(c.style);
            if (f == formats.end()) {
                xlsx::CellFormat format = book.styles().format(c.style);
                FontSpec font{QString::fromStdString(format.font.name), format.font.size,
                              format.font.bold};
                f = formats.emplace(c.style, std::pair{std::move(format), std::move(font)}).first;
            }
            const QString shown = DisplayText(c, f->second.first);
            QHash<QString, double>& widths = measured[c.style];
            auto w = widths.constFind(shown);
            if (w == widths.cend())
                w = widths.insert(shown, TextWidthPoints(shown, f->second.second) * 96 / 72);
            widest[size_t(c.col)] = std::max(widest[size_t(c.col)], *w);
        }
    }
    const double digit = TextWidthPoints(QStringLiteral("0"), {}) * 96 / 72;
    for (int col = kColC; col <= kColI; ++col) {
        if (widest[size_t(col)] == 0)
            continue;
        const double needed =
            WidthCharsForPixels(std::ceil(widest[size_t(col)] + kCellPaddingPixels + digit));
        if (needed > ws.columnWidth(col))
            ws.setColumnWidth(col, needed);
    }
}

void fill(Report& report, const TInvestitieList& positions, int year, const UnitProfile& unit,
          ProgressSink& progress) {
    xlsx::Workbook& book = report.book;
    const int index = book.sheetIndex("14");
    if (index < 0)
        throw Error(texts::templateChanged());
    Worksheet& ws = book.sheet(index);
    // Structure check: the first chapter heading and the signatures' caption.
    if (!cellText(ws, 129, kColA).startsWith(QStringLiteral("CAPITOL")) ||
        !cellText(ws, 530, kColA).startsWith(QStringLiteral("ORDONATOR")))
        throw Error(texts::templateChanged());

    report.sheet = index;
    const Layout& layout = builtInLayout();
    ReportWriter out(book, ws);

    // Row map: where each template row stands after the insertions so far.
    std::array<int, kTemplateRows + 1> map{};
    for (int r = 1; r <= kTemplateRows; ++r)
        map[r] = r;
    int inserted = 0;

    std::array<QVector<int>, kClassificationCount + 1> slotRows;
    std::array<int, kClassificationCount + 1> extra{};
    for (int c = 1; c <= kClassificationCount; ++c) {
        slotRows[c] = layout.slotRows(c);
        int projects = 0;
        for (const TInvestitie& p : positions)
            projects += p.GRUP == c && p.TIP == u"P" ? 1 : 0;
        extra[c] = std::max(projects - int(slotRows[c].size()), 0);
    }

    progress.setMaximum(kClassificationCount + 3);
    int step = 0;
    progress.setValue(step);

    // Insertions from the bottom of the sheet upwards: every earlier insertion
    // lies below the current one, so s is still a sheet row.
    std::array<int, kClassificationCount> order;
    for (int c = 1; c <= kClassificationCount; ++c)
        order[c - 1] = c;
    std::sort(order.begin(), order.end(), [](int a, int b) {
        return classification(a).RANDMODEL > classification(b).RANDMODEL;
    });
    for (int c : order) {
        if (extra[c] == 0)
            continue;
        const int n = 2 * extra[c];
        const int s = classification(c).RANDMODEL + 2;
        book.insertRows(index, s, n);
        // Each inserted pair is formatted like the pair above it, then emptied.
        ws.copyRows(s - 2, 2, s, extra[c]);
        ws.clearContents({s, kColA, s + n - 1, kColI});
        for (int r = s; r <= kTemplateRows; ++r)
            map[r] += n;
        inserted += n;
    }
    progress.setValue(++step);

    // Totals: every totals pair gets the sums of the positions it covers. A
    // filter looks only at the classification, so the positions are summed
    // once per classification and each pair adds up the classifications it
    // covers (exact: amounts are fixed-point integers).
    std::array<AmountGrid, kClassificationCount + 1> byClassification{};
    for (const TInvestitie& p : positions)
        for (int r = 0; r < 2; ++r)
            for (int k = 0; k < 6; ++k)
                byClassification[size_t(p.GRUP)][r][k] += p.V[r][k];
    for (const ClassificationFilter& f : layout.filters()) {
        AmountGrid sum{};
        for (int c = 1; c <= kClassificationCount; ++c) {
            TInvestitie probe;
            probe.GRUP = c;
            if (MatchesFilter(probe, f))
                for (int r = 0; r < 2; ++r)
                    for (int k = 0; k < 6; ++k)
                        sum[r][k] += byClassification[size_t(c)][r][k];
        }
        out.writeAmountPair(map[f.row], sum);
    }
    progress.setValue(++step);

    for (int c = 1; c <= kClassificationCount; ++c)
        for (int slot : slotRows[c])
            ws.clearContents({map[slot], kColA, map[slot] + 1, kColI});

    // Projects: slots first, then the inserted pairs, in IDINV order.
    const double widthA = ws.columnWidth(kColA);
    report.projects.reserve(positions.size()); // grown by doubling it would hold twice that
    for (int c = 1; c <= kClassificationCount; ++c) {
        int i = 0;
        for (const TInvestitie& p : positions) {
            if (p.GRUP != c || p.TIP != u"P")
                continue;
            ++i;
            const int t = i <= slotRows[c].size() ? map[slotRows[c][i - 1]]
                                                  : map[classification(c).RANDMODEL] + 2 +
                                                        2 * (i - int(slotRows[c].size()) - 1);
            ws.merge({t, kColA, t + 1, kColA});
            out.writeText(t, kColA, p.NUME);
            const xlsx::FontInfo font = book.styles().font(ws.style(t, kColA));
            const double h =
                (AutofitHeight(p.NUME, {QString::fromStdString(font.name), font.size, font.bold},
                               widthA) +
                 6) /
                2;
            for (int r : {t, t + 1})
                if (ws.rowHeight(r) < h)
                    ws.setRowHeight(r, h);
            ws.setStyle(t, kColA, book.styles().withWrap(ws.style(t, kColA)));
            out.writeAmountPair(t, p.V);
            report.projects.append({t, c, p.NUME, p.V});
        }
        progress.setValue(++step);
    }

    // Header and signatures.
    out.writeText(1, kColA, QStringLiteral("JUDETUL ") + unit.county());
    out.writeText(2, kColA,
                  QStringLiteral("Unitatea administrativ-teritoriala: ") + unit.UNITATE.trimmed());
    out.writeText(12, 5, QStringLiteral("BUGET %1").arg(year));
    for (int col = 6; col <= 8; ++col)
        out.writeText(12, col, QStringLiteral("ESTIMARI %1").arg(year + col - 5));
    if (unit.DATACHELT.isValid()) {
        const int dateFormat = book.styles().ensureNumberFormat("dd.mm.yyyy");
        ws.setStyle(15, kColD, book.styles().withNumberFormat(ws.style(15, kColD), dateFormat));
        ws.setNumber(15, kColD, std::to_string(QDate(1899, 12, 30).daysTo(unit.DATACHELT)));
    }
    out.writeText(map[kSignatureRow], kColA, unit.PRIMAR.trimmed());
    out.writeText(map[kSignatureRow], kColF, unit.CONTABILSEF.trimmed());

    const int lastRow = kTemplateRows + inserted;
    // Row I of the last pair: the last block's title pair, or the last
    // project inserted below it.
    int lastPair = map[layout.rows.back().row];
    for (const ProjectRow& p : report.projects)
        lastPair = std::max(lastPair, p.row);
    fitLabels(book, ws, kFirstBodyRow, lastPair + 1);
    widenAmountColumns(book, ws, kFirstBodyRow, lastRow);

    // Rows that must share a page with the row below: the two rows of a pair,
    // a heading and what it introduces, the last pair and the signatures.
    std::vector<bool> keep(size_t(lastRow) + 1, false);
    for (const LayoutRow& r : layout.rows)
        keep[size_t(map[r.row])] = true; // a pair's row I, or a single heading row
    for (const ProjectRow& p : report.projects)
        keep[size_t(p.row)] = true;
    for (int r = lastPair; r < lastRow; ++r)
        keep[size_t(r)] = true;
    report.plan = PlanPages(ws, lastRow, keep);
    report.unitName = unit.UNITATE.trimmed();

    // One page wide, as many tall as needed, never above the template's scale.
    xlsx::PageSetup setup;
    setup.paperSize = 9;
    setup.landscape = true;
    setup.scale = int(std::floor(report.plan.scale * 100 + 1e-6));
    setup.centerHorizontally = true;
    setup.fitToPage = true;
    setup.fitToWidth = 1;
    setup.fitToHeight = 0;
    ws.setPageSetup(setup);
    ws.setPageMargins(report.plan.margins);
    ws.setRowBreaks(report.plan.breaks);
    ws.setHeaderFooter({}, FooterCode(report.unitName));

    book.setDefinedName("_xlnm.Print_Area", index, "'14'!$A$1:$I$" + std::to_string(lastRow));
    book.setDefinedName("_xlnm.Print_Titles", index, "'14'!$11:$16");
    book.setFullCalcOnLoad(true);
    progress.setValue(++step);
}

} // namespace

QString CheckedTemplate(const TInvestitieList& positions, const QString& dataFolder,
                        const QString& fileName) {
    if (positions.isEmpty())
        throw Error(texts::noData());
    // A folder, a device node or a FIFO under the report's name is refused
    // before any work: the final rename would put a file in its place.
    if (!fileName.isEmpty())
        RefuseSpecialTarget(fileName);
    for (const TInvestitie& p : positions)
        if (p.GRUP < 1 || p.GRUP > kClassificationCount)
            throw Error(texts::unknownGroup(p.IDINV));
    const QString templatePath = EnsureTemplate(dataFolder);
    if (sameFile(fileName, templatePath))
        throw Error(texts::templateTarget());
    if (!QFileInfo::exists(templatePath))
        throw Error(texts::templateMissing());
    return templatePath;
}

Report BuildReport(const TInvestitieList& positions, const QString& templatePath, int year,
                   const UnitProfile& unit, ProgressSink& progress) {
    Report report;
    try {
        report.book =
            xlsx::Workbook::open(detail::utf8Path(templatePath), detail::workbookLimits());
        // The sheet is parsed when first used, inside fill(): a template
        // past the reader's budgets is refused there.
        fill(report, positions, year, unit, progress);
    } catch (const xlsx::XlsxError&) {
        throw Error(texts::templateChanged());
    }
    return report;
}

QStringList ExportPositions(const TInvestitieList& positions, const QString& dataFolder,
                            const QString& fileName, int year, const UnitProfile& unit,
                            ProgressSink& progress) {
    const QString templatePath = CheckedTemplate(positions, dataFolder, fileName);

    const QFileInfo target(fileName);
    removeLeftoverTemps(target);
    const quint32 tick = quint32(QDeadlineTimer::current().deadline());
    const QString temp = target.absoluteDir().filePath(
        target.completeBaseName() + u'.' + QString::number(tick) + QStringLiteral(".tmp.xlsx"));
    if (QFileInfo::exists(temp))
        throw Error(texts::tempExists());

    progress.describe(QStringLiteral("Se genereaza raportul Excel..."));
    // Nothing is on disk until the save: a fault while filling leaves no file.
    Report report = BuildReport(positions, templatePath, year, unit, progress);
    bool renamed = false;
    try {
        try {
            report.book.save(detail::utf8Path(temp));
        } catch (const xlsx::XlsxError&) {
            throw Error(texts::saveFailed());
        }
        // Flushed to disk, then renamed in one step, every result checked: the
        // folder holds the old report or the new one, each complete; on a
        // failure the temporary file goes and the old report stays.
        renamed = true; // CommitFile removes the temporary file itself on failure
        CommitFile(temp, fileName,
                   QStringLiteral("Fisierul Excel %1 nu a putut fi scris")
                       .arg(QDir::toNativeSeparators(fileName)));
    } catch (...) {
        if (!renamed)
            QFile::remove(temp);
        throw;
    }
    // The report is saved whatever the check finds: it only warns.
    progress.describe(QStringLiteral("Se verifica raportul..."));
    return CheckReadBack(report.worksheet(), year, positions, report.projects);
}

QStringList ExportForm14(const QString& dataFolder, const QString& fileName, int year,
                         const UnitProfile& unit, ProgressSink& progress) {
    progress.describe(QStringLiteral("Se incarca pozitiile anului..."));
    const TInvestitieList positions = store::LoadYear(dataFolder, year);
    return ExportPositions(positions, dataFolder, fileName, year, unit, progress);
}

} // namespace corvalis::form14
