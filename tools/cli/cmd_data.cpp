// Data commands: list, add, copy-year, delete-year and sql. They run the same
// store and engine operations as the windows, on the data folder given.
#include "tools/cli/Cli.h"

#include "core/Amount.h"
#include "core/Error.h"
#include "core/SafeWrite.h"
#include "dbf/Query.h"
#include "register/store/InvestmentStore.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <unistd.h>

namespace corvalis::cli {
namespace {

QString jsonString(const QString& s) {
    QString out = QStringLiteral("\"");
    for (QChar c : s) {
        switch (c.unicode()) {
        case u'"':
            out += QStringLiteral("\\\"");
            break;
        case u'\\':
            out += QStringLiteral("\\\\");
            break;
        case u'\n':
            out += QStringLiteral("\\n");
            break;
        case u'\r':
            out += QStringLiteral("\\r");
            break;
        case u'\t':
            out += QStringLiteral("\\t");
            break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(int(c.unicode()), 4, 16, QChar(u'0'));
            else
                out += c;
        }
    }
    return out + u'"';
}

// jsonString's text in UTF-8, appended to `out`.
void appendJsonString(QByteArray& out, const QString& s) {
    for (QChar c : s)
        if (c.unicode() < 0x20 || c == u'"' || c == u'\\') {
            out += jsonString(s).toUtf8();
            return;
        }
    out += '"';
    out += s.toUtf8();
    out += '"';
}

void appendNumber(QByteArray& out, qint64 n) {
    char text[24];
    out.append(text, std::to_chars(text, text + sizeof text, n).ptr - text);
}

// A position as `list` writes it, appended to `out` in UTF-8:
// {"IDINV":1,"ANUL":2026,"GRUP":14,"LINIE":0,"TIP":"P","NUME":"...","V":[[6 amounts],[6]]}
void appendPositionJson(QByteArray& out, const TInvestitie& p) {
    out += "{\"IDINV\":";
    appendNumber(out, p.IDINV);
    out += ",\"ANUL\":";
    appendNumber(out, p.ANUL);
    out += ",\"GRUP\":";
    appendNumber(out, p.GRUP);
    out += ",\"LINIE\":";
    appendNumber(out, p.LINIE);
    out += ",\"TIP\":";
    appendJsonString(out, p.TIP);
    out += ",\"NUME\":";
    appendJsonString(out, p.NUME);
    out += ",\"V\":[";
    for (int r = 0; r < 2; ++r) {
        out += r ? ",[" : "[";
        for (int c = 0; c < 6; ++c) {
            out += c ? ",\"" : "\"";
            out += p.V[r][c].formatPlainUtf8();
            out += '"';
        }
        out += ']';
    }
    out += "]}";
}

std::array<Amount, 6> amountRow(const Args& args, const QString& option) {
    const QStringList parts = args.required(option).split(u',');
    if (parts.size() != 6)
        throw UsageError(option.toStdString() + " needs six amounts separated by commas");
    std::array<Amount, 6> row{};
    for (int i = 0; i < 6; ++i) {
        auto a = Amount::parse(parts[i].trimmed());
        if (!a)
            throw UsageError(option.toStdString() + ": \"" + parts[i].toStdString() +
                             "\" is not a number");
        row[size_t(i)] = *a;
    }
    return row;
}

// A numeric column shows with its own decimals ("12.50" in a DECIMAL(18,2)).
QString cellText(const engine::Value& v, const engine::Column& c) {
    if (v.kind == engine::Value::Number && c.decimals <= 4 &&
        v.number == double(v.amount.raw()) / 1e4) {
        QString s = v.amount.formatFourDecimals();
        if (c.decimals == 0)
            return QString::number(v.amount.wholePart());
        return s.left(s.size() - (4 - c.decimals));
    }
    return v.toText();
}

// Where `list` writes. The rows are made while the table is held for
// reading, and stdout may stop taking them (a pager left open, a full pipe, a
// slow share): the table would stay held and every workstation's save would
// wait. So the rows go to an unnamed temporary file as they are made, and to
// stdout from there once the table is free again. A failure on the way (a
// row the program cannot read) leaves stdout untouched.
class ListOutput {
public:
    ListOutput() {
        const QByteArray folder = QFile::encodeName(QDir::tempPath());
        spool_ = ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (spool_ < 0) { // a file system without unnamed files
            QByteArray name = folder + "/corvalis-list-XXXXXX";
            spool_ = ::mkostemp(name.data(), O_CLOEXEC);
            if (spool_ >= 0)
                ::unlink(name.constData());
        }
        if (spool_ < 0)
            fail();
    }
    ~ListOutput() {
        if (spool_ >= 0)
            ::close(spool_);
    }
    ListOutput(const ListOutput&) = delete;
    ListOutput& operator=(const ListOutput&) = delete;

    void write(const QByteArray& bytes) {
        if (!io::writeAll(spool_, bytes.constData(), bytes.size()))
            fail();
    }
    // Once the table is released: the spooled rows to stdout.
    void finish() {
        if (::lseek(spool_, 0, SEEK_SET) != 0)
            fail();
        QByteArray piece(64 * 1024, Qt::Uninitialized);
        for (;;) {
            const ssize_t n = ::read(spool_, piece.data(), size_t(piece.size()));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                fail();
            if (n <= 0)
                return;
            fwrite(piece.constData(), 1, size_t(n), stdout);
        }
    }

private:
    [[noreturn]] static void fail() {
        throw Error(
            QStringLiteral("Nu pot scrie fisierul temporar al listei in %1: %2.")
                .arg(QDir::toNativeSeparators(QDir::tempPath()), WriteFailureReason(errno)));
    }
    int spool_ = -1;
};

const Registration list{{
    QStringLiteral("list"),
    QStringLiteral("list --data DIR --year Y  JSON array of the year's positions by IDINV"),
    [](const Args& args) {
        args.allowOnly({"--data", "--year"});
        // Each row is written as it is read, in pieces of about 64 KiB, so a
        // year of any size takes the same memory.
        constexpr qsizetype kPiece = 64 * 1024;
        ListOutput output;
        QByteArray text;
        text.reserve(kPiece + 4096);
        text += '[';
        bool first = true;
        store::ForEachOfYear(args.required("--data"), args.requiredInt("--year"),
                             [&](const TInvestitie& p) {
                                 if (!first)
                                     text += ',';
                                 first = false;
                                 appendPositionJson(text, p);
                                 if (text.size() >= kPiece) {
                                     output.write(text);
                                     text.truncate(0); // keeps its room
                                 }
                             });
        text += "]\n";
        output.write(text);
        output.finish();
        return 0;
    },
    {},
}};

const Registration add{{
    QStringLiteral("add"),
    QStringLiteral("add --data DIR --year Y --group G --name TEXT --row1 a,b,c,d,e,f "
                   "--row2 a,b,c,d,e,f [--type P|S] [--line N]  prints the new IDINV"),
    [](const Args& args) {
        args.allowOnly(
            {"--data", "--year", "--group", "--name", "--row1", "--row2", "--type", "--line"});
        TInvestitie p;
        p.ANUL = args.requiredInt("--year");
        p.GRUP = args.requiredInt("--group");
        p.NUME = args.required("--name");
        p.TIP = args.option("--type").value_or(QStringLiteral("P"));
        p.LINIE = args.option("--line") ? args.requiredInt("--line") : 0;
        const auto row1 = amountRow(args, QStringLiteral("--row1"));
        const auto row2 = amountRow(args, QStringLiteral("--row2"));
        for (int c = 0; c < 6; ++c) {
            p.V[0][c] = row1[size_t(c)];
            p.V[1][c] = row2[size_t(c)];
        }
        store::SavePosition(args.required("--data"), p);
        out(QString::number(p.IDINV) + u'\n');
        return 0;
    },
    {},
}};

const Registration copyYear{{
    QStringLiteral("copy-year"),
    QStringLiteral("copy-year --data DIR --from Y --to Y2  copies a year into an empty one; "
                   "prints the positions copied"),
    [](const Args& args) {
        args.allowOnly({"--data", "--from", "--to"});
        const QString data = args.required("--data");
        const int to = args.requiredInt("--to");
        store::CopyYear(data, args.requiredInt("--from"), to);
        out(QString::number(store::CountYear(data, to)) + u'\n');
        return 0;
    },
    {},
}};

const Registration deleteYear{{
    QStringLiteral("delete-year"),
    QStringLiteral("delete-year --data DIR --year Y  deletes a year; prints the rows deleted"),
    [](const Args& args) {
        args.allowOnly({"--data", "--year"});
        out(QString::number(
                store::DeleteYear(args.required("--data"), args.requiredInt("--year"))) +
            u'\n');
        return 0;
    },
    {},
}};

const Registration sqlCommand{{
    QStringLiteral("sql"),
    QStringLiteral("sql --data DIR \"STATEMENT\" [--param NAME=VALUE ...]  SELECT: tab-separated "
                   "rows with a header; else rows affected"),
    [](const Args& args) {
        args.allowOnly({"--data", "--param"});
        if (args.positional().size() != 1)
            throw UsageError("sql needs exactly one statement");
        engine::Query q(args.positional().first());
        q.setFolder(args.required("--data"));
        for (const QString& p : args.all("--param")) {
            const qsizetype eq = p.indexOf(u'=');
            if (eq <= 0)
                throw UsageError("--param needs NAME=VALUE");
            const QString name = p.left(eq), value = p.mid(eq + 1);
            // Given as text: the engine converts it to the type of the column it
            // meets, so "02" stays "02" in a CHAR column and is 2 in a number one.
            q.setText(name, value);
        }
        if (!args.positional().first().trimmed().startsWith(QStringLiteral("SELECT"),
                                                            Qt::CaseInsensitive)) {
            out(QString::number(q.execute()) + u'\n');
            return 0;
        }
        const engine::ResultSet rs = q.open();
        QStringList header;
        for (const auto& c : rs.columns())
            header << c.name;
        QString text = header.join(u'\t') + u'\n';
        for (int r = 0; r < rs.recordCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < rs.columnCount(); ++c)
                cells << cellText(rs.value(r, c), rs.column(c));
            text += cells.join(u'\t') + u'\n';
        }
        out(text);
        return 0;
    },
    {},
}};

} // namespace
} // namespace corvalis::cli
