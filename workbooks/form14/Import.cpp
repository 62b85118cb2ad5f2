// The Form 14 import: walks column A of a report, keeps track of chapter,
// group, category, source and title from the labels, collects the title and
// project pairs as candidates, reconciles title pairs with the projects under
// them and stores the result into an empty year, all or nothing.
#include "core/Error.h"
#include "core/Helpers.h"
#include "register/model/Classification.h"
#include "register/model/PositionRules.h"
#include "register/store/InvestmentStore.h"
#include "workbooks/form14/Form14.h"
#include "workbooks/form14/Texts.h"
#include "workbooks/form14/Workbooks.h"
#include "workbooks/xlsx/Formula.h"

#include <QFileInfo>
#include <charconv>
#include <cmath>

namespace corvalis::form14 {
namespace {

using xlsx::CellType;
using xlsx::Worksheet;

// The walk starts at kFirstRow, below the header. A file whose last used row of column A falls
// outside kMinLastRow..kMaxLastRow is refused before any walking.
constexpr int kFirstRow = 17, kMinLastRow = 20, kMaxLastRow = 20000;

// The classification keys as the labels read so far have set them. The defaulted == compares all
// five, which is what tells projects under a title from those elsewhere in reconcile.
struct Context {
    QString CAPITOL, GRUPA, CATEG, SURSA, TITLU;
    bool operator==(const Context&) const = default;
};

// One pair found by the walk: the sheet row of its row I, the context in force there and a
// position built from it. IDINV and GRUP stay 0 until mapCandidate picks the classification.
struct TCandidat {
    int row = 0;
    Context ctx;
    TInvestitie position;
};

// The value of one cell of the read block, with formulas that came without a
// cached result computed (or refused, naming the cell).
struct Value {
    CellType type = CellType::Empty;
    QString text;      // text, error text
    double number = 0; // number, boolean (0/1)
    // For a stored number, the text exactly as the file holds it; for a computed formula, the
    // shortest text of the result. amount parses this rather than the double.
    std::string numberText;
};

// Reads cells of one worksheet with the value rules of the import. lastRow_ is the last row
// holding anything in column A; the walk never looks below it.
class Reader {
public:
    Reader(const Worksheet& ws, int lastRow) : ws_(ws), lastRow_(lastRow), formulas_(ws) {}

    // A missing cell reads as Empty. A cell typed Empty but carrying a formula has no cached
    // result, so it is computed here and always comes back as a Number. Any other cell keeps its
    // cached value as the file stores it.
    Value value(int row, int col) const {
        Value v;
        const xlsx::Cell* c = ws_.cell(row, col);
        if (!c)
            return v;
        if (c->type == CellType::Empty && !c->formula.empty()) {
            auto computed = formulas_.cellValue(row, col);
            if (!computed)
                throw Error(formulaFailure(row, col));
            v.type = CellType::Number;
            v.number = *computed;
            v.numberText = shortest(*computed);
            return v;
        }
        v.type = c->type;
        switch (c->type) {
        case CellType::Number:
            v.numberText = c->value.string();
            // When the stored text is not a number, from_chars leaves v.number at 0 while
            // numberText keeps the text.
            std::from_chars(c->value.data(), c->value.data() + c->value.size(), v.number);
            break;
        case CellType::Boolean:
            // Booleans are stored as "1" or "0"; any other text reads as false.
            v.number = c->value == "1" ? 1 : 0;
            break;
        case CellType::String:
        case CellType::Error:
            v.text = QString::fromUtf8(c->value.data(), qsizetype(c->value.size()));
            break;
        case CellType::Empty:
            break;
        }
        return v;
    }

    // ReadCellText: trimmed text; a number's decimal text; an error value fails.
    QString text(int row, int col) const {
        const Value v = value(row, col);
        switch (v.type) {
        case CellType::Empty:
            return {};
        case CellType::String:
            return v.text.trimmed();
        case CellType::Number:
            return QString::fromStdString(shortest(v.number));
        case CellType::Boolean:
            return v.number != 0 ? QStringLiteral("True") : QStringLiteral("False");
        case CellType::Error:
            throw Error(texts::cellError(row, col));
        }
        return {};
    }

    // True for a stored value or a formula without evaluating it, so the pair test below computes
    // nothing and cannot fail on a bad formula.
    bool hasValue(int row, int col) const {
        const xlsx::Cell* c = ws_.cell(row, col);
        return c && (c->type != CellType::Empty || !c->formula.empty());
    }

    int lastRow() const { return lastRow_; }

    // std::to_chars without a format gives the shortest text that reads back to the same double,
    // e.g. 0.1 gives "0.1". 32 characters hold any double.
    static std::string shortest(double d) {
        char buffer[32];
        auto r = std::to_chars(buffer, buffer + sizeof buffer, d);
        return std::string(buffer, r.ptr);
    }

private:
    // Turns the evaluator's reason into the user's text. None and Unsupported both fall through to
    // the unsupported message.
    QString formulaFailure(int row, int col) const {
        const QString cell = QString::fromStdString(xlsx::cellName(row, col));
        switch (formulas_.failure()) {
        case xlsx::FormulaFailure::TooDeep:
            return texts::formulaTooDeep(cell);
        case xlsx::FormulaFailure::TooMuchWork:
            return texts::formulaTooMuchWork();
        case xlsx::FormulaFailure::Circular:
            return texts::formulaCircular(cell);
        case xlsx::FormulaFailure::None:
        case xlsx::FormulaFailure::Unsupported:
            break;
        }
        return texts::formulaUnsupported(cell);
    }

    const Worksheet& ws_;
    int lastRow_;
    // One evaluator for the whole walk: a formula cell is computed once
    // however many others refer to it, and the work limit covers the import.
    mutable xlsx::FormulaEvaluator formulas_;
};

// Codes accepted as titles. A bare "55" in column A is read as "55.01" before this list is
// consulted.
const QStringList kTitleCodes = {QStringLiteral("55.01"), QStringLiteral("56"),
                                 QStringLiteral("58"),    QStringLiteral("60"),
                                 QStringLiteral("61"),    QStringLiteral("71")};

// Walks column A once from kFirstRow, changing ctx_ only at labels and collecting candidates in
// sheet order. step returns the next row to read: one further for a label or a plain row, two for
// a pair, past the end at the signatures.
class Walker {
public:
    Walker(const Reader& reader, int year) : in_(reader), year_(year) {}

    QVector<TCandidat> run() {
        int r = kFirstRow;
        while (r <= in_.lastRow())
            r = step(r);
        return candidates_;
    }

private:
    int step(int r) {
        // Diacritics are stripped so labels compare as plain letters. u is for keyword tests,
        // while a keeps its case because "A. " to "C. " are groups and lower-case "b. ", "c. ",
        // "e. " are categories.
        const QString a = StripDiacritics(in_.text(r, 1));
        const QString u = a.toUpper();
        // The signatures' caption ends the report: below it nothing is a
        // pair, even when a signatory's name is missing and the accountant's
        // caption in F would pass for an amount.
        if (u.startsWith(QStringLiteral("ORDONATOR")))
            return in_.lastRow() + 1;
        // A chapter label resets every key. The chapter is the five characters after "CAPITOL ",
        // so "CAPITOL 51.02 Autoritati" gives "51.02".
        if (u.startsWith(QStringLiteral("CAPITOL "))) {
            ctx_ = {};
            ctx_.CAPITOL = a.mid(8, 5).trimmed();
            return r + 1;
        }
        // Rows before the first chapter label are ignored.
        if (ctx_.CAPITOL.isEmpty())
            return r + 1;
        if (a.size() >= 3 && a[1] == u'.' && a[2] == u' ') {
            if (a[0] == u'A' || a[0] == u'B' || a[0] == u'C') {
                ctx_.GRUPA = a.left(1);
                ctx_.CATEG.clear();
                ctx_.SURSA.clear();
                ctx_.TITLU.clear();
                return r + 1;
            }
            if (a[0] == u'b' || a[0] == u'c' || a[0] == u'e') {
                ctx_.GRUPA = QStringLiteral("C");
                ctx_.CATEG = a.left(1);
                ctx_.SURSA.clear();
                ctx_.TITLU.clear();
                return r + 1;
            }
        }
        // Empty rows and the general total leave the context as it is.
        if (a.isEmpty() || u == u"TOTAL GENERAL")
            return r + 1;
        // The source totals row clears source and title and is itself never collected.
        if (u.startsWith(QStringLiteral("1. TOTAL SURSE"))) {
            ctx_.SURSA.clear();
            ctx_.TITLU.clear();
            return r + 1;
        }
        // Sources 02, 07 and 10 are recognised with a dot or a blank after the code: "07. Credite"
        // and "07 Credite" both give SURSA "07".
        const QString head = a.left(3);
        if (head == u"02 " || head == u"07." || head == u"07 " || head == u"10." ||
            head == u"10 ") {
            ctx_.SURSA = a.left(2);
            ctx_.TITLU.clear();
            return r + 1;
        }

        // A title or a project.
        bool pair = false;
        // A pair without "I" in column B is recognised by its shape instead. Column B must be
        // empty on this row and the next, column A empty on the next, and some cell of D..I must
        // hold a value. A pair on the last row cannot pass, since its row II is missing.
        if (in_.text(r, 2).isEmpty() && r < in_.lastRow() && in_.text(r + 1, 2).isEmpty() &&
            in_.text(r + 1, 1).isEmpty())
            for (int col = 4; col <= 9 && !pair; ++col)
                pair = in_.hasValue(r, col);
        if (in_.text(r, 2) != u"I" && !pair)
            return r + 1;
        // The code is the text before the first blank. A label without a blank has no code, and
        // all of it is the rest.
        const qsizetype blank = a.indexOf(u' ');
        QString code = blank < 0 ? QString() : a.left(blank);
        if (code == u"55")
            code = QStringLiteral("55.01");
        const QString rest = (blank < 0 ? a : a.mid(blank + 1)).trimmed().toUpper();
        // A known code followed by PROIECTE, ACTIVE or TRANSFERURI is a title. It becomes the
        // current title and its own pair is collected as kind "S". For example, "56 PROIECTE ..."
        // gives TITLU "56".
        if (kTitleCodes.contains(code) && (rest.startsWith(QStringLiteral("PROIECTE")) ||
                                           rest.startsWith(QStringLiteral("ACTIVE")) ||
                                           rest.startsWith(QStringLiteral("TRANSFERURI")))) {
            ctx_.TITLU = code;
            addCandidate(r, QStringLiteral("S"), a);
            return r + 2;
        }
        // A row with a known code but other wording sets the title only when none is current, and
        // is then taken as a project.
        if (ctx_.TITLU.isEmpty() && kTitleCodes.contains(code))
            ctx_.TITLU = code;
        // A project needs both a source and a title in force; otherwise the row is passed over
        // alone.
        if (!ctx_.SURSA.isEmpty() && !ctx_.TITLU.isEmpty()) {
            addCandidate(r, QStringLiteral("P"), a);
            return r + 2;
        }
        return r + 1;
    }

    void addCandidate(int r, const QString& kind, const QString& name) {
        // Only a title pair can fail here, since projects were already checked: a title seen
        // before any source label is reported as incomplete.
        if (ctx_.CAPITOL.isEmpty() || ctx_.SURSA.isEmpty() || ctx_.TITLU.isEmpty())
            throw Error(texts::incomplete(r));
        if (r >= in_.lastRow())
            throw Error(texts::missingRowII(r));
        const QString b1 = in_.text(r, 2), b2 = in_.text(r + 1, 2);
        // Row II is accepted when its column B says "II", or when column B is empty on both rows
        // (the shape found by the pair test). So "I" above an empty B fails.
        if (b2 != u"II" && (!b1.isEmpty() || !b2.isEmpty()))
            throw Error(texts::missingRowII(r));
        // The name checked is the whole column A text, code included.
        if (!rules::NameFits(name))
            throw Error(rules::texts::nameAtRow(r));
        TCandidat c;
        c.row = r;
        c.ctx = ctx_;
        c.position.IDINV = 0;
        c.position.ANUL = year_;
        c.position.GRUP = 0;
        // LINIE keeps the sheet row of row I.
        c.position.LINIE = r;
        c.position.TIP = kind;
        c.position.NUME = name;
        for (int q = 0; q < 2; ++q)
            for (int k = 0; k < 6; ++k)
                c.position.V[q][k] = amount(r + q, 4 + k);
        candidates_.append(c);
    }

    Amount amount(int row, int col) const {
        const Value v = in_.value(row, col);
        // An empty cell is a zero amount. Text, a boolean or an error fails, naming the column,
        // e.g. col 4 as "D".
        if (v.type == CellType::Empty)
            return {};
        if (v.type != CellType::Number)
            throw Error(texts::badAmount(row, QString(QChar(u'A' + col - 1))));
        // The number's own decimal text, rounded to four decimals: exact for
        // every amount a report can hold (no detour through binary fractions).
        auto a = Amount::parse(QString::fromStdString(v.numberText));
        if (!a || !std::isfinite(v.number) || !rules::AmountInRange(*a))
            throw Error(texts::amountRange(row));
        if (!rules::AmountHasTwoDecimals(*a))
            throw Error(texts::amountDecimals(row));
        return *a;
    }

    const Reader& in_;
    int year_;
    Context ctx_;
    QVector<TCandidat> candidates_;
};

// Without `unmapped`, a pair with amounts whose classification the model
// lacks fails the import; with it, the pair is listed there instead.
void mapCandidate(const TCandidat& e, const AmountGrid& amounts, TInvestitieList& out,
                  QVector<detail::Unmapped>* unmapped) {
    // First classification whose five keys all equal the context wins. It receives GRUP and the
    // amounts given, which for a title may be what is left after its projects.
    for (int g = 1; g <= kClassificationCount; ++g) {
        const Classification& c = classification(g);
        if (e.ctx.CAPITOL == QString::fromUtf16(c.CAPITOL) &&
            e.ctx.GRUPA == QString::fromUtf16(c.GRUPA) &&
            e.ctx.CATEG == QString::fromUtf16(c.CATEG) &&
            e.ctx.SURSA == QString::fromUtf16(c.SURSA) &&
            e.ctx.TITLU == QString::fromUtf16(c.TITLU)) {
            TInvestitie p = e.position;
            p.GRUP = g;
            p.V = amounts;
            out.append(p);
            return;
        }
    }
    // No classification matches. All-zero amounts are dropped without a word, so empty pairs of
    // unknown classifications never fail.
    bool zero = true;
    for (const auto& row : amounts)
        for (Amount a : row)
            zero = zero && a.raw() == 0;
    if (zero)
        return;
    if (unmapped) {
        unmapped->append(
            {e.row, e.ctx.CAPITOL, e.ctx.GRUPA, e.ctx.CATEG, e.ctx.SURSA, e.ctx.TITLU});
        return;
    }
    throw Error(texts::unknownClassification(e.row, e.ctx.CAPITOL + u'/' + e.ctx.GRUPA + u'/' +
                                                        e.ctx.CATEG + u'/' + e.ctx.SURSA + u'/' +
                                                        e.ctx.TITLU));
}

// Projects are kept as read. A title pair is kept only for what its projects under the exact same
// context do not already account for.
TInvestitieList reconcile(const QVector<TCandidat>& candidates,
                          QVector<detail::Unmapped>* unmapped) {
    TInvestitieList out;
    for (const TCandidat& e : candidates) {
        if (e.position.TIP == u"P") {
            mapCandidate(e, e.position.V, out, unmapped);
            continue;
        }
        // A title pair that only sums more detailed pairs of the sheet.
        bool aggregate = false;
        // The title is an aggregate when another candidate shares chapter, source and title and
        // agrees on group and category wherever the title has them set, but its context differs.
        // For example, a title under GRUPA "C" with no category, and a candidate under category
        // "b", means the title only sums and is skipped.
        for (const TCandidat& i : candidates)
            if (i.ctx.CAPITOL == e.ctx.CAPITOL && i.ctx.SURSA == e.ctx.SURSA &&
                i.ctx.TITLU == e.ctx.TITLU &&
                (e.ctx.GRUPA.isEmpty() || i.ctx.GRUPA == e.ctx.GRUPA) &&
                (e.ctx.CATEG.isEmpty() || i.ctx.CATEG == e.ctx.CATEG) && !(i.ctx == e.ctx)) {
                aggregate = true;
                break;
            }
        if (aggregate)
            continue;
        bool hasProjects = false;
        AmountGrid rest = e.position.V;
        // Each project of the same context is subtracted cell by cell from the title's amounts.
        for (const TCandidat& p : candidates)
            if (p.position.TIP == u"P" && p.ctx == e.ctx) {
                hasProjects = true;
                for (int r = 0; r < 2; ++r)
                    for (int k = 0; k < 6; ++k)
                        rest[r][k] = rest[r][k] - p.position.V[r][k];
            }
        if (!hasProjects) {
            mapCandidate(e, e.position.V, out, unmapped);
            continue;
        }
        bool positive = false;
        // Negative remainders become zero, and the title yields a position only when some cell
        // stays positive. For example, a title with 100 and projects of 60 and 30 keeps 10;
        // projects of 120 leave nothing.
        for (auto& row : rest)
            for (Amount& a : row) {
                if (a.raw() < 0)
                    a = Amount();
                positive = positive || a.raw() > 0;
            }
        if (positive)
            mapCandidate(e, rest, out, unmapped);
    }
    return out;
}

// The import's walk over the sheet "14" (or the first sheet) as it stands.
TInvestitieList readSheet(const Worksheet& ws, int year, ProgressSink& progress,
                          QVector<detail::Unmapped>* unmapped) {
    // Reads the stored text without any formula evaluation, so a formula in A7 fails the check
    // below.
    auto rawText = [&](int row, int col) {
        const xlsx::Cell* c = ws.cell(row, col);
        return c ? QString::fromUtf8(c->value.data(), qsizetype(c->value.size())) : QString();
    };
    if (!StripDiacritics(rawText(7, 1)).toUpper().contains(QStringLiteral("PROGRAMUL DE INVESTI")))
        throw Error(texts::notForm14());

    // The structure and year checks read the cells directly, as the sheet
    // shows them; the block below is read through the same value rules.
    int lastRow = 0;
    // Scans the stored rows from the end and stops at the first one with a value or formula in
    // column A.
    for (auto it = ws.rows().rbegin(); it != ws.rows().rend() && lastRow == 0; ++it)
        for (const xlsx::Cell& c : it->cells)
            if (c.col == 1 && (c.type != CellType::Empty || !c.formula.empty())) {
                lastRow = it->number;
                break;
            }
    // The Reader needs at least row 1 even when column A is empty. The year is checked before the
    // row count, so a wrong year is what such a file reports.
    const Reader reader(ws, std::max(lastRow, 1));
    const QString e12 = reader.text(12, 5);
    bool ok = false;
    // The year is the last four characters of E12, e.g. "ANUL 2025" gives 2025. Anything not
    // numeric is reported as year 0.
    int found = e12.right(4).toInt(&ok);
    if (!ok)
        found = 0;
    if (found != year)
        throw Error(texts::wrongYear(found, year));
    if (lastRow < kMinLastRow || lastRow > kMaxLastRow)
        throw Error(texts::badRowCount());

    const QVector<TCandidat> candidates = Walker(reader, year).run();
    // Progress steps: 1 once the file is open, 2 after the walk, 3 after reconciling, matching the
    // maximum 3.
    progress.setValue(2);
    if (candidates.isEmpty())
        throw Error(texts::noCandidates());
    TInvestitieList positions = reconcile(candidates, unmapped);
    // An empty result fails unless lenient reading listed unmapped pairs, which the caller then
    // reports.
    if (positions.isEmpty() && !(unmapped && !unmapped->isEmpty()))
        throw Error(texts::noPositions());
    progress.setValue(3);
    return positions;
}

TInvestitieList readPositions(const QString& fileName, int year, ProgressSink& progress,
                              QVector<detail::Unmapped>* unmapped) {
    progress.describe(QStringLiteral("Se citeste fisierul Excel..."));
    progress.setMaximum(3);
    progress.setValue(0);
    xlsx::Workbook book;
    const Worksheet* sheet = nullptr;
    try {
        // The workbook is opened with the shared limits. Its library errors become the user's
        // Error text, and a sheet named "14" is preferred to the first.
        book = xlsx::Workbook::open(detail::utf8Path(fileName), detail::workbookLimits());
        if (book.sheetCount() == 0)
            throw Error(texts::noSheet());
        const int named = book.sheetIndex("14");
        sheet = &book.sheet(named >= 0 ? named : 0);
    } catch (const xlsx::XlsxError& e) {
        throw Error(detail::describe(e));
    }
    progress.setValue(1);
    return readSheet(*sheet, year, progress, unmapped);
}

} // namespace

namespace detail {

// Reads with no progress and lists pairs of unknown classifications in `unmapped` instead of
// failing.
TInvestitieList ReadLenient(const xlsx::Worksheet& sheet, int year, QVector<Unmapped>& unmapped) {
    NullProgress progress;
    return readSheet(sheet, year, progress, &unmapped);
}

} // namespace detail

TInvestitieList ReadForm14(const QString& fileName, int year, ProgressSink& progress) {
    // No list is given for unmapped pairs, so any such pair with nonzero amounts fails the read.
    return readPositions(fileName, year, progress, nullptr);
}

int ImportForm14(const QString& dataFolder, const QString& fileName, int year,
                 ProgressSink& progress) {
    // Cheap checks come before reading the file: year, extension (in any case), existence, then an
    // empty year.
    if (!rules::IsBudgetYear(year))
        throw Error(texts::badYear());
    if (QFileInfo(fileName).suffix().compare(QStringLiteral("xlsx"), Qt::CaseInsensitive) != 0)
        throw Error(texts::notXlsx());
    if (!QFileInfo(fileName).isFile())
        throw Error(texts::fileMissing());
    // This check only spares a useless read; the save below is what guarantees the year is still
    // empty.
    if (!store::LoadYear(dataFolder, year).isEmpty())
        throw Error(texts::yearHasData(year));

    TInvestitieList positions = ReadForm14(fileName, year, progress);

    progress.describe(QStringLiteral("Se salveaza pozitiile..."));
    // All or nothing, and only into a year that is still empty when the rows
    // are stored (another import may have filled it meanwhile).
    if (!store::SaveNewPositionsIntoEmptyYear(dataFolder, year, positions))
        throw Error(texts::yearHasData(year));
    return int(positions.size());
}

} // namespace corvalis::form14
