// Statements built to exhaust the parser's stack: nesting and chains far
// beyond any real statement end in the syntax error, naming the limit, and
// the table stays readable; statements just inside the limits still run.
#include "core/Error.h"
#include "dbf/Query.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace corvalis;
using namespace corvalis::engine;

namespace {

QString repeated(const QString& part, int times) {
    QString out;
    // Reserves once, so the 100000-fold strings are built without repeated reallocation.
    out.reserve(part.size() * times);
    for (int i = 0; i < times; ++i)
        out += part;
    return out;
}

// Each test gets a fresh table with one row, ID 7, so any accepted condition that matches it
// counts 1.
class SqlLimits : public ::testing::Test {
protected:
    void SetUp() override {
        path = dir.filePath(QStringLiteral("T.dbf"));
        Query(QStringLiteral("CREATE TABLE \"%1\" (ID DECIMAL(10,0))").arg(path)).execute();
        Query(QStringLiteral("INSERT INTO \"%1\" (ID) VALUES (7)").arg(path)).execute();
    }
    int count(const QString& where) {
        ResultSet rs =
            Query(QStringLiteral("SELECT * FROM \"") + path + "\" WHERE " + where).open();
        int n = 0;
        for (rs.first(); !rs.eof(); rs.next())
            ++n;
        return n;
    }
    QTemporaryDir dir;
    QString path;
};

} // namespace

TEST_F(SqlLimits, DeepOrLongConditionsAreRefused) {
    // Far deeper than any real statement, so an unlimited recursive parser would run out of stack.
    const int depth = 100000;
    const struct {
        const char* name;
        QString where;
        const char* reason;
    } cases[] = {
        {"parentheses", repeated(QStringLiteral("("), depth) + "ID = 7" + repeated(")", depth),
         "prea multe paranteze"},
        {"unclosed parentheses", repeated(QStringLiteral("("), depth), "prea multe paranteze"},
        {"NOT chain", repeated(QStringLiteral("NOT "), depth) + "ID = 7", "prea multe paranteze"},
        {"OR chain", QStringLiteral("ID = 7") + repeated(QStringLiteral(" OR ID = 7"), depth),
         "conditie prea lunga"},
        {"AND inside OR", repeated(QStringLiteral("ID = 7 AND ID = 7 OR "), depth) + "ID = 7",
         "conditie prea lunga"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            count(c.where);
            ADD_FAILURE() << "accepted";
        } catch (const Error& e) {
            // The refusal is a syntax error, and its message names the limit that was hit.
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("Instructiune SQL gresita (")));
            EXPECT_TRUE(e.message().contains(QLatin1String(c.reason)))
                << e.message().left(120).toStdString();
        }
    }
    // After the refusals the table still answers a plain condition.
    EXPECT_EQ(count(QStringLiteral("ID = 7")), 1);
}

TEST_F(SqlLimits, ConditionsInsideTheLimitsStillRun) {
    // 60 parentheses, 401 ORs and 20 NOTs lie inside the limits.
    EXPECT_EQ(count(repeated(QStringLiteral("("), 60) + "ID = 7" + repeated(")", 60)), 1);
    // Only the last of the 402 terms matches, so the count of 1 shows that the whole chain was
    // evaluated.
    EXPECT_EQ(count(QStringLiteral("ID = 1") + repeated(QStringLiteral(" OR ID = 1"), 400) +
                    " OR ID = 7"),
              1);
    EXPECT_EQ(count(repeated(QStringLiteral("NOT "), 20) + "ID = 7"), 1);
}
