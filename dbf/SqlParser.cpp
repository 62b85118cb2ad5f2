/*
 * Turns the text of one SQL statement into a Statement tree. The Lexer scans tokens only when the
 * Parser first asks for them. The Parser keeps those tokens in a buffer with a read position.
 * statement() dispatches on the first word to one method per statement kind, and each method fills
 * the matching Statement fields. WHERE clauses go through orCondition, andCondition and
 * notCondition by recursive descent, with a count of nodes and a nesting depth that cap how much
 * stack the clause can use. Every syntax error goes through Lexer::fail, which reports a 1-based
 * position and at most the first 200 characters of the text.
 */
#include "core/Error.h"
#include "dbf/Sql.h"

namespace corvalis::engine::sql {
namespace {

// A WHERE clause is read by recursive descent and kept as a tree that the
// executor walks recursively too; these bounds keep both off the end of the
// stack whatever the text. No statement of the program comes near them.
constexpr int kMaxNesting = 64;      // parentheses and NOT inside one another
constexpr int kMaxConditions = 1000; // comparisons, AND, OR and NOT in one clause

// `at` is the offset of the token's first character after any skipped whitespace; an End token has
// the text's length as its offset, so errors at the end point just past the last character.
struct Token {
    enum Kind { End, Ident, Number, String, Param, Symbol } kind = End;
    QString text; // identifiers upper case; strings without their quotes
    qsizetype at = 0;
};

// Keeps a reference to the text rather than a copy, so the text must outlive the lexer; `i_` only
// ever moves forward.
class Lexer {
public:
    explicit Lexer(const QString& s) : s_(s) {}

    // The next token; End at the end of the text (and after it).
    Token next() {
        while (i_ < s_.size() && s_[i_].isSpace())
            ++i_;
        Token t;
        t.at = i_;
        // `i_` stays at the end, so every later call returns End again.
        if (i_ >= s_.size())
            return t;
        const QChar c = s_[i_];
        // A string runs to the next quote of the same kind and has no escape. A quote of that kind
        // cannot appear inside it, but the other kind can, as in "it's". Double quotes also make a
        // String rather than an identifier, which is how table() takes a quoted path.
        if (c == u'"' || c == u'\'') {
            const qsizetype end = s_.indexOf(c, i_ + 1);
            if (end < 0)
                fail(i_, QStringLiteral("ghilimele neinchise"));
            t.kind = Token::String;
            t.text = s_.mid(i_ + 1, end - i_ - 1);
            i_ = end + 1;
        } else if (c == u':') {
            qsizetype j = i_ + 1;
            while (j < s_.size() && (s_[j].isLetterOrNumber() || s_[j] == u'_'))
                ++j;
            if (j == i_ + 1)
                fail(i_, QStringLiteral("parametru fara nume"));
            t.kind = Token::Param;
            t.text = s_.mid(i_ + 1, j - i_ - 1).toUpper();
            i_ = j;
        } else if (c.isDigit() || (c == u'.' && i_ + 1 < s_.size() && s_[i_ + 1].isDigit())) {
            qsizetype j = i_;
            while (j < s_.size() && (s_[j].isDigit() || s_[j] == u'.'))
                ++j;
            t.kind = Token::Number;
            t.text = s_.mid(i_, j - i_);
            i_ = j;
        } else if (c.isLetter() || c == u'_') {
            qsizetype j = i_;
            while (j < s_.size() && (s_[j].isLetterOrNumber() || s_[j] == u'_'))
                ++j;
            t.kind = Token::Ident;
            // Upper-casing identifiers lets keywords and column names match in any case, because
            // the parser compares them with upper-case literals.
            t.text = s_.mid(i_, j - i_).toUpper();
            i_ = j;
        } else {
            // The two-character operators are tried first so that "<=" is not read as "<" followed
            // by "=". "!=" is turned into "<>", so the parser only ever sees "<>".
            static const QString two[] = {QStringLiteral("<="), QStringLiteral(">="),
                                          QStringLiteral("<>"), QStringLiteral("!=")};
            t.kind = Token::Symbol;
            for (const QString& op : two)
                if (s_.mid(i_, 2) == op)
                    t.text = op == u"!=" ? QStringLiteral("<>") : op;
            if (t.text.isEmpty()) {
                if (!QStringLiteral("=<>(),*;-+").contains(c))
                    fail(i_, QStringLiteral("caracter neasteptat '%1'").arg(c));
                t.text = c;
            }
            // Moves past two characters for a two-character operator and one otherwise.
            i_ += t.text.size() == 2 ? 2 : 1;
        }
        return t;
    }

    [[noreturn]] void fail(qsizetype at, const QString& what) const {
        throw Error(QStringLiteral("Instructiune SQL gresita (%1, la pozitia %2): %3")
                        .arg(what)
                        .arg(at + 1)
                        .arg(s_.left(200)));
    }

private:
    const QString& s_;
    qsizetype i_ = 0;
};

class Parser {
public:
    explicit Parser(const QString& text) : lexer_(text) {}

    // The trailing ';' is optional, but anything after the statement is refused, so each call
    // parses exactly one statement.
    Statement statement() {
        Statement st;
        const QString verb = word();
        if (verb == u"SELECT")
            select(st);
        else if (verb == u"INSERT")
            insert(st);
        else if (verb == u"UPDATE")
            update(st);
        else if (verb == u"DELETE")
            remove(st);
        else if (verb == u"CREATE")
            create(st);
        else
            fail(QStringLiteral("instructiune necunoscuta"));
        acceptSymbol(u";");
        if (peek().kind != Token::End)
            fail(QStringLiteral("text in plus"));
        return st;
    }

private:
    // Tokens are read as the parser reaches them, so a statement refused
    // early costs no more than the part read.
    const Token& peek() const {
        // Lexes only as far as the buffer needs to reach `pos_`. Because the lexer keeps returning
        // End, peeking past the end always yields End.
        while (t_.size() <= pos_)
            t_.push_back(lexer_.next());
        return t_[pos_];
    }
    Token take() {
        // Copies the token because a later peek can grow `t_` and move its elements.
        Token t = peek();
        // `pos_` never moves past End, so taking at the end keeps returning End.
        if (t.kind != Token::End)
            ++pos_;
        return t;
    }
    [[noreturn]] void fail(const QString& what) const { lexer_.fail(peek().at, what); }

    // Only identifiers match, so a quoted 'FROM' is a string and never the keyword.
    bool isWord(const char16_t* w) const {
        return peek().kind == Token::Ident && peek().text == QStringView(w);
    }
    bool acceptWord(const char16_t* w) {
        if (!isWord(w))
            return false;
        take();
        return true;
    }
    void expectWord(const char16_t* w) {
        if (!acceptWord(w))
            fail(QStringLiteral("lipseste %1").arg(QStringView(w)));
    }
    bool isSymbol(const char16_t* s) const {
        return peek().kind == Token::Symbol && peek().text == QStringView(s);
    }
    bool acceptSymbol(const char16_t* s) {
        if (!isSymbol(s))
            return false;
        take();
        return true;
    }
    void expectSymbol(const char16_t* s) {
        if (!acceptSymbol(s))
            fail(QStringLiteral("lipseste '%1'").arg(QStringView(s)));
    }
    QString word() {
        if (peek().kind != Token::Ident)
            fail(QStringLiteral("lipseste un nume"));
        return take().text;
    }
    // A quoted name keeps its case and may be a path; a bare identifier comes out upper case.
    QString table() {
        if (peek().kind == Token::String)
            return take().text;
        if (peek().kind == Token::Ident)
            return take().text; // a bare name inside the query's folder
        fail(QStringLiteral("lipseste numele tabelei"));
    }
    // "10.5" lexes as a Number, but toInt refuses it here, so sizes must be whole numbers.
    int integer() {
        if (peek().kind != Token::Number)
            fail(QStringLiteral("lipseste un numar"));
        bool ok = false;
        const int v = take().text.toInt(&ok);
        if (!ok)
            fail(QStringLiteral("numar gresit"));
        return v;
    }

    // COUNT, MAX, MIN and SUM are taken as functions only when "(" follows, so a column named
    // COUNT still reads as a plain column. The alias defaults to the function or column name, and
    // AS replaces it. COUNT(*) leaves the column empty. For example, "SELECT MAX(id) AS top FROM
    // t" gives a Max item with column ID and alias TOP.
    void select(Statement& st) {
        st.kind = Statement::Select;
        do {
            SelectItem item;
            if (acceptSymbol(u"*")) {
                item.kind = SelectItem::Star;
            } else {
                const QString name = word();
                if (isSymbol(u"(") &&
                    (name == u"COUNT" || name == u"MAX" || name == u"MIN" || name == u"SUM")) {
                    take();
                    if (name == u"COUNT") {
                        item.kind = SelectItem::Count;
                        if (!acceptSymbol(u"*"))
                            item.column = word();
                    } else {
                        item.kind = name == u"MAX"   ? SelectItem::Max
                                    : name == u"MIN" ? SelectItem::Min
                                                     : SelectItem::Sum;
                        item.column = word();
                    }
                    expectSymbol(u")");
                    item.alias = name;
                } else {
                    item.column = item.alias = name;
                }
                if (acceptWord(u"AS"))
                    item.alias = word();
            }
            st.items.push_back(item);
        } while (acceptSymbol(u","));
        expectWord(u"FROM");
        st.table = table();
        if (acceptWord(u"WHERE"))
            st.where = orCondition();
        // ASC is optional; without DESC, `descending` stays false.
        if (acceptWord(u"ORDER")) {
            expectWord(u"BY");
            do {
                OrderItem o;
                o.column = word();
                if (acceptWord(u"DESC"))
                    o.descending = true;
                else
                    acceptWord(u"ASC");
                st.order.push_back(o);
            } while (acceptSymbol(u","));
        }
    }

    // Both lists are required and parenthesised. Values come only from value(), so an INSERT
    // cannot refer to a column.
    void insert(Statement& st) {
        st.kind = Statement::Insert;
        expectWord(u"INTO");
        st.table = table();
        expectSymbol(u"(");
        do
            st.columns.push_back(word());
        while (acceptSymbol(u","));
        expectSymbol(u")");
        expectWord(u"VALUES");
        expectSymbol(u"(");
        do
            st.values.push_back(value());
        while (acceptSymbol(u","));
        expectSymbol(u")");
        // Pairs are matched by index later, so the two lists must have the same length.
        if (st.values.size() != st.columns.size())
            fail(QStringLiteral("numarul valorilor difera de numarul coloanelor"));
    }

    // Each SET target is pushed together with its value, which keeps `columns[i]` paired with
    // `values[i]`.
    void update(Statement& st) {
        st.kind = Statement::Update;
        st.table = table();
        expectWord(u"SET");
        do {
            st.columns.push_back(word());
            expectSymbol(u"=");
            st.values.push_back(value());
        } while (acceptSymbol(u","));
        if (acceptWord(u"WHERE"))
            st.where = orCondition();
    }

    void remove(Statement& st) {
        st.kind = Statement::Delete;
        expectWord(u"FROM");
        st.table = table();
        if (acceptWord(u"WHERE"))
            st.where = orCondition();
    }

    // Column names longer than 10 characters are refused.
    void create(Statement& st) {
        st.kind = Statement::Create;
        expectWord(u"TABLE");
        st.table = table();
        expectSymbol(u"(");
        do {
            ColumnDef d;
            d.name = word();
            if (d.name.size() > 10)
                fail(QStringLiteral("numele coloanei %1 are peste 10 caractere").arg(d.name));
            const QString type = word();
            // DECIMAL(p,s) stores p plus two characters. For example, DECIMAL(10,2) becomes 'N'
            // with length 12 and 2 decimals. s defaults to 0 and may equal p.
            if (type == u"DECIMAL" || type == u"NUMERIC") {
                expectSymbol(u"(");
                const int p = integer();
                int s = 0;
                if (acceptSymbol(u","))
                    s = integer();
                expectSymbol(u")");
                if (p < 1 || p > 30 || s < 0 || s > p)
                    fail(QStringLiteral("DECIMAL(%1,%2) nu este permis").arg(p).arg(s));
                d.type = 'N';
                d.length = p + 2; // sign and decimal point
                d.decimals = s;
            } else if (type == u"CHAR" || type == u"VARCHAR" || type == u"CHARACTER") {
                expectSymbol(u"(");
                d.length = integer();
                expectSymbol(u")");
                if (d.length < 1 || d.length > 254)
                    fail(QStringLiteral("CHAR(%1) nu este permis (1 - 254)").arg(d.length));
                d.type = 'C';
            } else if (type == u"DATE") {
                d.type = 'D';
                d.length = 8;
            } else if (type == u"BOOLEAN" || type == u"LOGICAL") {
                d.type = 'L';
                d.length = 1;
            } else if (type == u"INTEGER") {
                d.type = 'N';
                d.length = 11;
            } else if (type == u"SMALLINT") {
                d.type = 'N';
                d.length = 6;
            } else {
                fail(QStringLiteral("tip de coloana necunoscut %1").arg(type));
            }
            st.defs.push_back(d);
        } while (acceptSymbol(u","));
        expectSymbol(u")");
    }

    // A value is a parameter, a string, a signed or unsigned number, or NULL.
    Operand value() {
        Operand o;
        const Token& t = peek();
        if (t.kind == Token::Param) {
            o.kind = Operand::Param;
            o.name = take().text;
        } else if (t.kind == Token::String) {
            o.literal = Value::ofText(take().text);
        } else if (t.kind == Token::Number || isSymbol(u"-") || isSymbol(u"+")) {
            // The sign comes as its own Symbol token and is glued to the digits before parsing, so
            // "- 5" becomes "-5".
            QString text;
            if (peek().kind == Token::Symbol)
                text = take().text;
            if (peek().kind != Token::Number)
                fail(QStringLiteral("lipseste un numar"));
            text += take().text;
            auto a = Amount::parse(text);
            if (!a)
                fail(QStringLiteral("numar gresit %1").arg(text));
            o.literal = Value::ofAmount(*a);
            // Set from the text after ofAmount so the double keeps digits finer than the amount
            // holds.
            o.literal.number = text.toDouble();
        } else if (isWord(u"NULL")) {
            // NULL leaves the operand as a Literal holding a default Value.
            take();
        } else {
            fail(QStringLiteral("lipseste o valoare"));
        }
        return o;
    }

    // Any identifier other than NULL is a column. UPPER followed by "(" wraps a column, while
    // UPPER alone is a column of that name. Everything else is read as a value.
    Operand operand() {
        if (peek().kind == Token::Ident && !isWord(u"NULL")) {
            Operand o;
            o.kind = Operand::ColumnRef;
            const QString name = take().text;
            if (name == u"UPPER" && acceptSymbol(u"(")) {
                o.upper = true;
                o.name = word();
                expectSymbol(u")");
            } else {
                o.name = name;
            }
            return o;
        }
        return value();
    }

    // Counts one more node of the condition tree, refusing a tree too large
    // (an AND or OR chain is a tree as deep as it is long).
    std::unique_ptr<Condition> newCondition() {
        // Counts every node, including each comparison, across the whole statement, since
        // `conditions_` is never reset. For example, "a = 1 AND b = 2" uses 3.
        if (++conditions_ > kMaxConditions)
            fail(QStringLiteral("conditie prea lunga, peste %1 comparatii si operatori")
                     .arg(kMaxConditions));
        return std::make_unique<Condition>();
    }

    // Holds one level of nesting while a parenthesis or NOT is read.
    class Nested {
    public:
        // Only parentheses and NOT add depth. AND and OR chains are built in loops, and their long
        // left-deep trees are bounded by the node count instead. The constructor throws before
        // incrementing, so no decrement is owed.
        explicit Nested(Parser& p) : p_(p) {
            if (p_.depth_ >= kMaxNesting)
                p_.fail(QStringLiteral("prea multe paranteze sau NOT una in alta, peste %1")
                            .arg(kMaxNesting));
            ++p_.depth_;
        }
        ~Nested() { --p_.depth_; }
        Nested(const Nested&) = delete;
        Nested& operator=(const Nested&) = delete;

    private:
        Parser& p_;
    };

    // OR binds looser than AND, and chains lean left: "a OR b OR c" becomes Or(Or(a, b), c).
    std::unique_ptr<Condition> orCondition() {
        auto left = andCondition();
        while (acceptWord(u"OR")) {
            auto c = newCondition();
            c->kind = Condition::Or;
            c->a = std::move(left);
            c->b = andCondition();
            left = std::move(c);
        }
        return left;
    }

    std::unique_ptr<Condition> andCondition() {
        auto left = notCondition();
        while (acceptWord(u"AND")) {
            auto c = newCondition();
            c->kind = Condition::And;
            c->a = std::move(left);
            c->b = notCondition();
            left = std::move(c);
        }
        return left;
    }

    std::unique_ptr<Condition> notCondition() {
        if (acceptWord(u"NOT")) {
            Nested level(*this);
            auto c = newCondition();
            c->kind = Condition::Not;
            c->a = notCondition();
            return c;
        }
        if (acceptSymbol(u"(")) {
            Nested level(*this);
            auto c = orCondition();
            expectSymbol(u")");
            return c;
        }
        // A leaf is counted here before its operands are read.
        auto c = newCondition();
        c->left = operand();
        // "x NOT LIKE y" is built as Not(Like), so the tree needs no separate operator, and both
        // nodes are counted.
        if (acceptWord(u"NOT")) {
            expectWord(u"LIKE");
            c->kind = Condition::Like;
            c->right = operand();
            auto n = newCondition();
            n->kind = Condition::Not;
            n->a = std::move(c);
            return n;
        }
        if (acceptWord(u"LIKE")) {
            c->kind = Condition::Like;
        } else {
            // "!=" already arrived as "<>", so it passes this check.
            if (peek().kind != Token::Symbol ||
                !QStringList{QStringLiteral("="), QStringLiteral("<"), QStringLiteral("<="),
                             QStringLiteral("<>"), QStringLiteral(">"), QStringLiteral(">=")}
                     .contains(peek().text))
                fail(QStringLiteral("lipseste un operator de comparatie"));
            c->kind = Condition::Compare;
            c->op = take().text;
        }
        c->right = operand();
        return c;
    }

    // Mutable so that the const peek() can lex more text and buffer it.
    mutable Lexer lexer_;
    mutable std::vector<Token> t_;
    size_t pos_ = 0;
    int depth_ = 0;
    int conditions_ = 0;
};

} // namespace

// Each call builds its own Parser, so no state carries over from one statement to the next.
Statement parse(const QString& text) {
    return Parser(text).statement();
}

} // namespace corvalis::engine::sql
