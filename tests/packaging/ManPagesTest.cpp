// The manual pages say what the programs' --help says: every command of
// corvalis-cli with its synopsis word for word, every option of
// corvalis-backupd. A command or option added to one and not the other fails here.
#include "tests/support/TestSupport.h"

#include <QRegularExpression>
#include <algorithm>
#include <gtest/gtest.h>

namespace corvalis {
namespace {

QString manPage(const char* name) {
    return QString::fromUtf8(test::readAll(QStringLiteral(CORVALIS_SOURCE_DIR "/resources/man/") +
                                           QString::fromLatin1(name)));
}

// The lines of section `title` (".SH TITLE" up to the next ".SH").
QStringList section(const QString& page, const QString& title) {
    QStringList lines;
    bool inside = false;
    for (const QString& line : page.split(u'\n')) {
        if (line.startsWith(QStringLiteral(".SH "))) {
            inside = line.mid(4).trimmed() == title;
            continue;
        }
        if (inside)
            lines << line;
    }
    return lines;
}

// Text as the reader sees it: no font changes, "\-" is "-", single spaces.
QString plain(QString text) {
    static const QRegularExpression font(QStringLiteral(R"(\\f[BIRP])"));
    text.remove(font);
    text.replace(QStringLiteral("\\-"), QStringLiteral("-"));
    return text.simplified();
}

QStringList sorted(QStringList list) {
    std::sort(list.begin(), list.end());
    return list;
}

// The entries of `a` that `b` lacks, one a line, for a readable failure.
std::string missingFrom(const QStringList& a, const QStringList& b) {
    QStringList missing;
    for (const QString& x : a)
        if (!b.contains(x))
            missing << x;
    return missing.join(u'\n').toStdString();
}

QStringList longOptions(const QString& text) {
    static const QRegularExpression option(QStringLiteral(R"((?<![\w-])--[a-z][a-z-]*)"));
    QStringList found;
    for (const auto& m : option.globalMatch(text))
        if (!found.contains(m.captured()))
            found << m.captured();
    return sorted(found);
}

TEST(ManPages, CliCommandsMatchTheHelp) {
    if (test::toolPath(QStringLiteral("corvalis-cli")).isEmpty())
        GTEST_SKIP() << "corvalis-cli not built";
    const auto help = test::runTool(QStringLiteral("corvalis-cli"), {QStringLiteral("--help")});
    ASSERT_EQ(help.exitCode, 0);
    // "  NAME OPTIONS  description": a command's first line, two spaces in; the
    // synopsis ends at the first double space.
    QStringList fromHelp;
    for (const QString& line : QString::fromUtf8(help.out).split(u'\n')) {
        if (line.startsWith(QStringLiteral("  ")) && !line.startsWith(QStringLiteral("   ")))
            fromHelp << line.mid(2).section(QStringLiteral("  "), 0, 0).trimmed();
    }
    ASSERT_GE(fromHelp.size(), 10) << help.out.toStdString();

    // Each ".TP" entry of COMMANDS opens with the synopsis line.
    QStringList fromMan;
    const QStringList commands = section(manPage("corvalis-cli.1"), QStringLiteral("COMMANDS"));
    for (qsizetype i = 0; i + 1 < commands.size(); ++i)
        if (commands[i] == QStringLiteral(".TP"))
            fromMan << plain(commands[i + 1]);
    EXPECT_EQ(missingFrom(fromHelp, fromMan), "") << "in --help, not in the manual page";
    EXPECT_EQ(missingFrom(fromMan, fromHelp), "") << "in the manual page, not in --help";

    const QStringList generalOptions = longOptions(
        plain(section(manPage("corvalis-cli.1"), QStringLiteral("OPTIONS")).join(u'\n')));
    EXPECT_EQ(generalOptions.join(u' ').toStdString(), "--help");
}

TEST(ManPages, BackupServiceOptionsMatchTheHelp) {
    if (test::toolPath(QStringLiteral("corvalis-backupd")).isEmpty())
        GTEST_SKIP() << "corvalis-backupd not built";
    const auto help = test::runTool(QStringLiteral("corvalis-backupd"), {QStringLiteral("--help")});
    ASSERT_EQ(help.exitCode, 0);
    const QStringList fromHelp = longOptions(QString::fromUtf8(help.out));
    ASSERT_TRUE(fromHelp.contains(QStringLiteral("--root"))) << help.out.toStdString();

    const QString options =
        section(manPage("corvalis-backupd.8"), QStringLiteral("OPTIONS")).join(u'\n');
    const QStringList fromMan = longOptions(plain(options));
    EXPECT_EQ(missingFrom(fromHelp, fromMan), "") << "in --help, not in the manual page";
    EXPECT_EQ(missingFrom(fromMan, fromHelp), "") << "in the manual page, not in --help";

    const auto version =
        test::runTool(QStringLiteral("corvalis-backupd"), {QStringLiteral("--version")});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(version.out.contains("1.0001")) << version.out.toStdString();
}

} // namespace
} // namespace corvalis
