/*
 * Builds the Layout of the Form 14 template from the text of the row table, one keyword line at a
 * time. Widths, heights, cells and merges are collected as written, labels are remembered by key,
 * and block, general, total, pair and slot lines append body rows. A block line sets the chapter,
 * group and category for the rows after it. Body rows must follow each other from kFirstBodyRow
 * without gaps, and a label must appear before any total or pair that uses it. builtInLayout
 * parses the built-in resource once and keeps the result.
 */
#include "workbooks/form14/Layout.h"

#include "core/Error.h"

#include <QFile>
#include <QHash>
#include <QStringList>

namespace corvalis::form14 {
namespace {

// Splits a line into words; "quoted texts" keep their blanks.
QStringList words(const QString& line) {
    // A quote opens a quoted text only at the start of a word; a quote inside a word stays
    // literal, and "" yields an empty word. For example, cell A1 "JUDETUL X" bold gives four
    // words.
    QStringList out;
    qsizetype i = 0;
    while (i < line.size()) {
        if (line[i].isSpace()) {
            ++i;
            continue;
        }
        if (line[i] == u'"') {
            const qsizetype end = line.indexOf(u'"', i + 1);
            if (end < 0)
                throw Error(QStringLiteral("Ghilimele neinchise in tabelul modelului."));
            out << line.mid(i + 1, end - i - 1);
            i = end + 1;
            continue;
        }
        qsizetype j = i;
        while (j < line.size() && !line[j].isSpace())
            ++j;
        out << line.mid(i, j - i);
        i = j;
    }
    return out;
}

QString field(const QString& w) {
    // "-" writes an empty field, so keys with empty parts can still be spelled.
    return w == u"-" ? QString() : w;
}

} // namespace

Layout parseLayout(const QString& text) {
    Layout layout;
    struct Label {
        QString I, II;
        bool merge = false;
    };
    // Keys join the kind and the field with a colon; "total:" has an empty field.
    QHash<QString, Label> labels; // "source:02", "title:56", "total:"
    QString capitol, grupa, categ;
    // Each body line must start exactly at this row.
    int expected = kFirstBodyRow; // next body row
    const QStringList lines = text.split(u'\n');
    for (int n = 0; n < lines.size(); ++n) {
        const QString line = lines[n].trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const QStringList w = words(line);
        auto bad = [&]() {
            return Error(
                QStringLiteral("Linia %1 din tabelul modelului nu este inteleasa.").arg(n + 1));
        };
        auto need = [&](int count) {
            if (w.size() < count)
                throw bad();
        };
        auto number = [&](const QString& s) {
            bool ok = false;
            const int v = s.toInt(&ok);
            if (!ok)
                throw bad();
            return v;
        };
        // Advances the expected row by the span. For example, with expected 17, "pair 17" moves it
        // to 19, and a following "slot 20" fails asking for row 19.
        auto body = [&](int row, int span) {
            if (row != expected)
                throw Error(QStringLiteral("Linia %1 din tabelul modelului: se astepta randul %2.")
                                .arg(n + 1)
                                .arg(expected));
            expected = row + span;
        };
        // A row of the current chapter block, checked to come next.
        auto blockRow = [&](int row, int span, RowKind rowKind) {
            body(row, span);
            LayoutRow r;
            r.row = row;
            r.kind = rowKind;
            r.CAPITOL = capitol;
            r.GRUPA = grupa;
            r.CATEG = categ;
            return r;
        };
        // w is never empty here: a trimmed, non-empty line always yields at least one word.
        const QString& kind = w[0];
        if (kind == u"width") {
            need(3);
            layout.widths.append({w[1], w[2].toDouble()});
        } else if (kind == u"height") {
            need(3);
            layout.heights.append({number(w[1]), w[2].toDouble()});
        } else if (kind == u"cell") {
            need(3);
            // A cell without a style word gets "text".
            layout.cells.append({w[1], w[2], w.size() > 3 ? w[3] : QStringLiteral("text")});
        } else if (kind == u"merge") {
            need(2);
            layout.merges.append(w[1]);
        } else if (kind == u"label") {
            need(5);
            // The merge flag is set only by a sixth word that is exactly "merge".
            labels.insert(w[1] + u':' + field(w[2]),
                          {w[3], w[4], w.size() > 5 && w[5] == u"merge"});
        } else if (kind == u"block") {
            // A block line with row "-" only changes the context; otherwise it also adds a heading
            // row whose label is the sixth word.
            need(5);
            capitol = field(w[2]);
            grupa = field(w[3]);
            categ = field(w[4]);
            if (w[1] != u"-") {
                need(6);
                LayoutRow r = blockRow(number(w[1]), 1, RowKind::Heading);
                r.labelI = w[5];
                layout.rows.append(r);
            }
        } else if (kind == u"general") {
            need(2);
            LayoutRow r = blockRow(number(w[1]), 1, RowKind::General);
            r.labelI = QStringLiteral("TOTAL GENERAL");
            layout.rows.append(r);
        } else if (kind == u"total" || kind == u"pair") {
            need(kind == u"total" ? 2 : 4);
            LayoutRow r = blockRow(number(w[1]), 2, RowKind::Total);
            QString key = QStringLiteral("total:");
            if (kind == u"pair") {
                r.SURSA = field(w[2]);
                r.TITLU = field(w[3]);
                r.kind = r.TITLU.isEmpty() ? RowKind::Source : RowKind::Title;
                key = r.TITLU.isEmpty() ? QStringLiteral("source:") + r.SURSA
                                        : QStringLiteral("title:") + r.TITLU;
            }
            if (!labels.contains(key))
                throw bad();
            const Label& label = labels[key];
            r.labelI = label.I;
            r.labelII = label.II;
            r.mergeLabel = label.merge;
            if (kind == u"pair" && w.size() > 4)
                r.labelI = w[4];
            layout.rows.append(r);
        } else if (kind == u"slot") {
            // A slot takes two rows. Its keys come from its classification,
            // 1..kClassificationCount, not from the current block.
            need(3);
            const int row = number(w[1]);
            body(row, 2);
            LayoutRow r;
            r.row = row;
            r.kind = RowKind::Slot;
            r.grup = number(w[2]);
            if (r.grup < 1 || r.grup > kClassificationCount)
                throw bad();
            const Classification& c = classification(r.grup);
            r.CAPITOL = QString::fromUtf16(c.CAPITOL);
            r.GRUPA = QString::fromUtf16(c.GRUPA);
            r.CATEG = QString::fromUtf16(c.CATEG);
            r.SURSA = QString::fromUtf16(c.SURSA);
            r.TITLU = QString::fromUtf16(c.TITLU);
            layout.rows.append(r);
        } else {
            throw bad();
        }
    }
    return layout;
}

QVector<ClassificationFilter> Layout::filters() const {
    // Rows of kind Total, Source and Title, each with the number of its row I.
    QVector<ClassificationFilter> out;
    for (const LayoutRow& r : rows)
        if (r.kind == RowKind::Total || r.kind == RowKind::Source || r.kind == RowKind::Title)
            out.append({r.row, r.CAPITOL, r.GRUPA, r.CATEG, r.SURSA, r.TITLU});
    return out;
}

QVector<int> Layout::slotRows(int grup) const {
    // Rows come in table order, which body() forces to ascend.
    QVector<int> out;
    for (const LayoutRow& r : rows)
        if (r.kind == RowKind::Slot && r.grup == grup)
            out.append(r.row);
    return out;
}

const Layout& builtInLayout() {
    // The function-local static is parsed once. If parsing throws, it is not initialised and the
    // next call tries again.
    static const Layout layout = [] {
        QFile f(QStringLiteral(":/form14/rows.txt"));
        if (!f.open(QIODevice::ReadOnly))
            throw Error(QStringLiteral("Lipseste tabelul modelului Excel din program."));
        return parseLayout(QString::fromUtf8(f.readAll()));
    }();
    return layout;
}

} // namespace corvalis::form14
