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
#include "workbooks/form14/TextFit.h"
#include "workbooks/form14/Texts.h"
#include "workbooks/form14/Workbooks.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace corvalis::form14 {
namespace {

using xlsx::Worksheet;

constexpr int kColA = 1, kColB = 2, kColC = 3, kColD = 4, kColF = 6, kColI = 9;

std::string utf8(const QString& s) {
    return s.toStdString();
}

// Plain decimal text of an amount, exact: "1234.5", "0", "999999999999.99".
std::string amountText(Amount a) {
    return a.toShortestString().toStdString();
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

void fill(xlsx::Workbook& book, const TInvestitieList& positions, int year, const UnitData& unit,
          ProgressSink& progress) {
    const int index = book.sheetIndex("14");
    if (index < 0)
        throw Error(texts::templateChanged());
    Worksheet& ws = book.sheet(index);
    // Structure check: the first chapter heading and the signatures' caption.
    if (!cellText(ws, 129, kColA).startsWith(QStringLiteral("CAPITOL")) ||
        !cellText(ws, 530, kColA).startsWith(QStringLiteral("ORDONATOR")))
        throw Error(texts::templateChanged());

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

    // Totals: every totals pair gets the sums of the positions it covers.
    for (const ClassificationFilter& f : layout.filters()) {
        AmountGrid sum{};
        for (const TInvestitie& p : positions)
            if (MatchesFilter(p, f))
                for (int r = 0; r < 2; ++r)
                    for (int k = 0; k < 6; ++k)
                        sum[r][k] += p.V[r][k];
        out.writeAmountPair(map[f.row], sum);
    }
    progress.setValue(++step);

    for (int c = 1; c <= kClassificationCount; ++c)
        for (int slot : slotRows[c])
            ws.clearContents({map[slot], kColA, map[slot] + 1, kColI});

    // Projects: slots first, then the inserted pairs, in IDINV order.
    const double widthA = ws.columnWidth(kColA);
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
        }
        progress.setValue(++step);
    }

    // Header and signatures.
    out.writeText(1, kColA, QStringLiteral("JUDETUL ") + unit.county.trimmed());
    out.writeText(2, kColA,
                  QStringLiteral("Unitatea administrativ-teritoriala: ") + unit.unitName.trimmed());
    out.writeText(12, 5, QStringLiteral("BUGET %1").arg(year));
    for (int col = 6; col <= 8; ++col)
        out.writeText(12, col, QStringLiteral("ESTIMARI %1").arg(year + col - 5));
    if (unit.expensesDate.isValid()) {
        const int dateFormat = book.styles().ensureNumberFormat("dd.mm.yyyy");
        ws.setStyle(15, kColD, book.styles().withNumberFormat(ws.style(15, kColD), dateFormat));
        ws.setNumber(15, kColD, std::to_string(QDate(1899, 12, 30).daysTo(unit.expensesDate)));
    }
    out.writeText(map[kSignatureRow], kColA, unit.mayor.trimmed());
    out.writeText(map[kSignatureRow], kColF, unit.chiefAccountant.trimmed());

    book.setDefinedName("_xlnm.Print_Area", index,
                        "'14'!$A$1:$I$" + std::to_string(kTemplateRows + inserted));
    book.setDefinedName("_xlnm.Print_Titles", index, "'14'!$11:$16");
    book.setFullCalcOnLoad(true);
    progress.setValue(++step);
}

} // namespace

void ExportPositions(const TInvestitieList& positions, const QString& dataFolder,
                     const QString& fileName, int year, const UnitData& unit,
                     ProgressSink& progress) {
    if (positions.isEmpty())
        throw Error(texts::noData());
    for (const TInvestitie& p : positions)
        if (p.GRUP < 1 || p.GRUP > kClassificationCount)
            throw Error(texts::unknownGroup(p.IDINV));
    const QString templatePath = EnsureTemplate(dataFolder);
    if (sameFile(fileName, templatePath))
        throw Error(texts::templateTarget());
    if (!QFileInfo::exists(templatePath))
        throw Error(texts::templateMissing());

    const QFileInfo target(fileName);
    removeLeftoverTemps(target);
    const quint32 tick = quint32(QDeadlineTimer::current().deadline());
    const QString temp = target.absoluteDir().filePath(
        target.completeBaseName() + u'.' + QString::number(tick) + QStringLiteral(".tmp.xlsx"));
    if (QFileInfo::exists(temp))
        throw Error(texts::tempExists());

    progress.describe(QStringLiteral("Se genereaza raportul Excel..."));
    bool renamed = false;
    try {
        xlsx::Workbook book;
        try {
            book = xlsx::Workbook::open(detail::utf8Path(templatePath), detail::workbookLimits());
        } catch (const xlsx::XlsxError&) {
            throw Error(texts::templateChanged());
        }
        fill(book, positions, year, unit, progress);
        try {
            book.save(detail::utf8Path(temp));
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
}

void ExportForm14(const QString& dataFolder, const QString& fileName, int year,
                  const UnitData& unit, ProgressSink& progress) {
    progress.describe(QStringLiteral("Se incarca pozitiile anului..."));
    const TInvestitieList positions = store::LoadYear(dataFolder, year);
    ExportPositions(positions, dataFolder, fileName, year, unit, progress);
}

} // namespace corvalis::form14
