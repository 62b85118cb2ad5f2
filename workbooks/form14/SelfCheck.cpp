// The export's check of itself: the report just written is read back through
// the import (nothing stored) and compared, classification by classification,
// with the positions that went out. What would not come back the same is
// worded as a warning that names the classification and what to change.
#include "core/Error.h"
#include "core/Helpers.h"
#include "register/model/Classification.h"
#include "workbooks/form14/Layout.h"
#include "workbooks/form14/Report.h"
#include "workbooks/form14/Texts.h"
#include "workbooks/form14/Workbooks.h"

#include <QHash>
#include <array>

namespace corvalis::form14 {
namespace {

QString field(const char16_t* s) {
    return QString::fromUtf16(s);
}

// A classification whose projects stand under a pair of their own title; the
// others (a source pair only) are recognised by the title code their names
// begin with.
bool hasTitlePair(int grup) {
    const Classification& c = classification(grup);
    for (const LayoutRow& r : builtInLayout().rows)
        if (r.kind == RowKind::Title && r.CAPITOL == field(c.CAPITOL) &&
            r.GRUPA == field(c.GRUPA) && r.CATEG == field(c.CATEG) && r.SURSA == field(c.SURSA) &&
            r.TITLU == field(c.TITLU))
            return true;
    return false;
}

QString titleCode(int grup) {
    const QString code = field(classification(grup).TITLU);
    return code == u"55.01" ? QStringLiteral("55") : code;
}

// Names the import reads as a heading, a source, a total or a title pair.
bool readsAsHeading(const QString& name) {
    const QString a = StripDiacritics(name).trimmed();
    const QString u = a.toUpper();
    if (u.startsWith(QStringLiteral("CAPITOL ")) || u == u"TOTAL GENERAL" ||
        u.startsWith(QStringLiteral("1. TOTAL SURSE")) || u.startsWith(QStringLiteral("ORDONATOR")))
        return true;
    if (a.size() >= 3 && a[1] == u'.' && a[2] == u' ' && QStringLiteral("ABCbce").contains(a[0]))
        return true;
    const QString head = a.left(3);
    if (head == u"02 " || head == u"07." || head == u"07 " || head == u"10." || head == u"10 ")
        return true;
    const qsizetype blank = a.indexOf(u' ');
    if (blank < 0)
        return false;
    const QString code = a.left(blank);
    const QString rest = a.mid(blank + 1).trimmed().toUpper();
    return QStringList{QStringLiteral("55"), QStringLiteral("55.01"), QStringLiteral("56"),
                       QStringLiteral("58"), QStringLiteral("60"),    QStringLiteral("61"),
                       QStringLiteral("71")}
               .contains(code) &&
           (rest.startsWith(QStringLiteral("PROIECTE")) ||
            rest.startsWith(QStringLiteral("ACTIVE")) ||
            rest.startsWith(QStringLiteral("TRANSFERURI")));
}

bool beginsWithCode(const QString& name, int grup) {
    const QString a = StripDiacritics(name).trimmed();
    const QString code = titleCode(grup);
    return a.startsWith(code + u' ') || (code == u"55" && a.startsWith(QStringLiteral("55.01 ")));
}

QString shortName(const QString& name) {
    const QString n = name.simplified();
    return n.size() > 60 ? n.left(57) + QStringLiteral("...") : n;
}

// What to change about a project that did not come back.
QString projectWarning(const ProjectRow& p) {
    const QString label = ClassificationLabel(p.grup);
    if (readsAsHeading(p.name))
        return texts::readBackHeadingName(p.grup, label, shortName(p.name));
    if (!hasTitlePair(p.grup) && !beginsWithCode(p.name, p.grup))
        return texts::readBackNeedsCode(p.grup, label, shortName(p.name), titleCode(p.grup));
    return texts::readBackProject(p.grup, label, shortName(p.name));
}

bool isZero(const AmountGrid& g) {
    for (const auto& row : g)
        for (Amount a : row)
            if (a.raw() != 0)
                return false;
    return true;
}

} // namespace

QStringList CheckReadBack(const xlsx::Worksheet& sheet, int year, const TInvestitieList& positions,
                          const QVector<ProjectRow>& projects) {
    std::array<AmountGrid, kClassificationCount + 1> sent{}, back{};
    std::array<bool, kClassificationCount + 1> hasRest{};
    for (const TInvestitie& p : positions) {
        for (int r = 0; r < 2; ++r)
            for (int k = 0; k < 6; ++k)
                sent[size_t(p.GRUP)][r][k] += p.V[r][k];
        if (p.TIP != u"P" && !isZero(p.V))
            hasRest[size_t(p.GRUP)] = true;
    }

    QStringList warnings;
    std::array<bool, kClassificationCount + 1> named{};
    auto warn = [&](int grup, const QString& text) {
        if (!named[size_t(grup)])
            warnings << text;
        named[size_t(grup)] = true;
    };
    // A project's warning is worded only for the first of its classification.
    auto warnProject = [&](const ProjectRow& p) {
        if (!named[size_t(p.grup)])
            warn(p.grup, projectWarning(p));
    };

    QVector<detail::Unmapped> unmapped;
    TInvestitieList read;
    try {
        read = detail::ReadLenient(sheet, year, unmapped);
    } catch (const Error& e) {
        // The import would refuse the whole report: say why, and what is
        // likely behind it.
        warnings << texts::readBackFailed(e.message());
        for (const ProjectRow& p : projects)
            if (readsAsHeading(p.name) ||
                (!hasTitlePair(p.grup) && !beginsWithCode(p.name, p.grup)))
                warnProject(p);
        return warnings;
    }

    // Projects: each comes back from its own row, in its classification,
    // with its name (diacritics replaced) and its amounts.
    QHash<int, qsizetype> byRow; // the first position read from each row
    for (qsizetype i = read.size() - 1; i >= 0; --i)
        byRow.insert(read[i].LINIE, i);
    for (const ProjectRow& p : projects) {
        const auto found = byRow.constFind(p.row);
        bool same = false;
        if (found != byRow.cend()) {
            const TInvestitie& r = read[*found];
            same = r.TIP == u"P" && r.GRUP == p.grup &&
                   r.NUME == StripDiacritics(p.name).trimmed() && r.V == p.V;
        }
        if (!same)
            warnProject(p);
    }

    // Pairs the model has no classification for: the classifications whose
    // amounts stand in them.
    for (const detail::Unmapped& u : unmapped)
        for (int g = 1; g <= kClassificationCount; ++g) {
            const Classification& c = classification(g);
            if (u.CAPITOL == field(c.CAPITOL) && u.SURSA == field(c.SURSA) &&
                u.TITLU == field(c.TITLU) && (u.GRUPA.isEmpty() || u.GRUPA == field(c.GRUPA)) &&
                (u.CATEG.isEmpty() || u.CATEG == field(c.CATEG)) && !isZero(sent[size_t(g)]))
                warn(g, texts::readBackAmounts(g, ClassificationLabel(g),
                                               hasTitlePair(g) ? QString() : titleCode(g)));
        }

    // Totals per classification.
    for (const TInvestitie& r : read)
        if (r.GRUP >= 1 && r.GRUP <= kClassificationCount)
            for (int q = 0; q < 2; ++q)
                for (int k = 0; k < 6; ++k)
                    back[size_t(r.GRUP)][q][k] += r.V[q][k];
    for (int g = 1; g <= kClassificationCount; ++g)
        if (sent[size_t(g)] != back[size_t(g)])
            warn(g, hasRest[size_t(g)]
                        ? texts::readBackAmounts(g, ClassificationLabel(g),
                                                 hasTitlePair(g) ? QString() : titleCode(g))
                        : texts::readBackTotals(g, ClassificationLabel(g)));
    return warnings;
}

} // namespace corvalis::form14
