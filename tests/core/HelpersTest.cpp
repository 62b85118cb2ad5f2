/*
 * Exercises free helper functions for cleaning text, validating emails and phones, stripping
 * diacritics, managing files and folders, and reading typed dates. The filesystem tests build real
 * trees in a QTemporaryDir. They check that MakeWorkSubfolder and FreeTempFileName hand back the
 * lowest numbered name under a Temp subfolder, clearing whatever was there. They also check that
 * DeleteFolderTree removes symbolic links as links and leaves their targets alone. PathIn must
 * find an existing file under another letter case, and otherwise fall back to the given name.
 */
#include "core/Helpers.h"
#include "core/Dates.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace corvalis;

TEST(Helpers, CleanText) {
    EXPECT_EQ(CleanText(QStringLiteral("  ab   cd ")), QStringLiteral("ab cd"));
    // Unlike the trimmed cases, the expected output keeps a leading space where the opening quote
    // stood; the spaces around y collapse to one.
    EXPECT_EQ(CleanText(QStringLiteral("\"x\" y")), QStringLiteral(" x y"));
    EXPECT_EQ(CleanText(QStringLiteral("\t\nline\r")), QStringLiteral("line"));
}

TEST(Helpers, ReplaceAll) {
    EXPECT_EQ(ReplaceAll("a b c", " ", "+"), QStringLiteral("a+b+c"));
    EXPECT_EQ(ReplaceAll("abc", "", "x"), QStringLiteral("abc"));
    // Trace: "aab" becomes "ab" on the first pass, and the next search from the start turns that
    // into "b".
    EXPECT_EQ(ReplaceAll("aab", "ab", "b"), QStringLiteral("b")); // searches again from the start
}

TEST(Helpers, EmailAndPhone) {
    struct Case {
        const char* text;
        bool valid;
    };
    // The cases show that a two-letter local part, a .info domain, a plus, a space, a second @, a
    // one-letter domain or a domain with no dot are refused, while .ro and .com pass.
    const Case emails[] = {
        {"ab@site.ro", false},    {"abc@site.ro", true},
        {"abc@site.info", false}, {"abc@site.com", true},
        {"a+bc@site.ro", false},  {"abc@sitero", false},
        {"abc@s.ro", false},      {"ab c@site.ro", false},
        {"abc@x@site.ro", false}, {"", false},
    };
    for (const Case& c : emails)
        EXPECT_EQ(IsValidEmail(QString::fromLatin1(c.text)), c.valid) << c.text;
    // Spaces, parentheses and dashes may separate digits. Nine or eleven digits are refused, and
    // so is a ten-digit number starting 04, while ones starting 02, 03 and 07 pass.
    const Case phones[] = {
        {"074123456", false}, {"0412345678", false},    {"07 12 34 56 78", true},
        {"0212345678", true}, {"(031) 234-5678", true}, {"07123456789", false},
    };
    for (const Case& c : phones)
        EXPECT_EQ(IsValidPhone(QString::fromLatin1(c.text)), c.valid) << c.text;
}

TEST(Helpers, StripDiacritics) {
    // Both comma-below and cedilla forms of S and T become plain letters, while Ä and ö stay as
    // they are.
    EXPECT_EQ(StripDiacritics(QStringLiteral("ȘșŞşȚțŢţĂăÂâÎî Äö")),
              QStringLiteral("SsSsTtTtAaAaIi Äö"));
}

TEST(Helpers, WorkSubfolderAndTempName) {
    QTemporaryDir work;
    // The first call creates Temp/SaveRA0 under the work path. Putting a file in it and calling
    // again shows that the same name is reused and emptied, rather than moving on to SaveRA1.
    const QString first = MakeWorkSubfolder(work.path(), "SaveRA");
    EXPECT_EQ(first, work.path() + "/Temp/SaveRA0");
    test::writeAll(first + "/old.txt", "x");
    EXPECT_EQ(MakeWorkSubfolder(work.path(), "SaveRA"), first);
    EXPECT_TRUE(QDir(first).isEmpty()) << "the reused folder comes back empty";

    // Same rule for files: the first numbered name comes back and any file already there is
    // deleted. The suffix is appended exactly as given, with no dot added, as the "crv" case
    // shows.
    const QString tmp = FreeTempFileName(work.path(), "tmp", ".tmp");
    EXPECT_EQ(tmp, work.path() + "/Temp/tmp0.tmp");
    test::writeAll(tmp, "old");
    EXPECT_EQ(FreeTempFileName(work.path(), "tmp", ".tmp"), tmp);
    EXPECT_FALSE(QFile::exists(tmp)) << "the old file is gone";
    EXPECT_EQ(FreeTempFileName(work.path(), "Save", "crv"), work.path() + "/Temp/Save0crv");
}

TEST(Helpers, DeleteFolderTreeNeverLeavesTheTree) {
    QTemporaryDir root;
    const QString outside = root.filePath("outside");
    test::writeAll(outside + "/keep.txt", "keep");
    const QString tree = root.filePath("tree");
    test::writeAll(tree + "/a/b/c.txt", "x");
    // The link inside the tree points outside it, so DeleteFolderTree must remove the link itself
    // and keep keep.txt; a folder that does not exist makes it return false.
    ASSERT_TRUE(QFile::link(outside, tree + "/a/link"));
    EXPECT_TRUE(DeleteFolderTree(tree));
    EXPECT_FALSE(QFileInfo::exists(tree));
    EXPECT_TRUE(QFile::exists(outside + "/keep.txt"));
    EXPECT_FALSE(DeleteFolderTree(root.filePath("missing")));
}

TEST(Helpers, PathInFindsOtherCase) {
    QTemporaryDir dir;
    test::writeAll(dir.filePath("LOG.DBF"), "x");
    EXPECT_EQ(PathIn(dir.path(), "Log.dbf"), dir.path() + "/LOG.DBF");
    EXPECT_EQ(PathIn(dir.path(), "New.dbf"), dir.path() + "/New.dbf");
}

// A link planted where the program removes a folder goes as a link: the
// folder it points at, and the files in it, stay.
TEST(Helpers, FolderRemovalNeverFollowsALink) {
    QTemporaryDir dir;
    const QString victim = dir.filePath("victim");
    QDir().mkpath(victim + "/inner");
    test::writeAll(victim + "/precious.dbf", "keep");
    test::writeAll(victim + "/inner/deep.txt", "keep");
    const QString work = dir.filePath("work");
    const QString temp = work + "/Temp";
    QDir().mkpath(temp + "/SaveRA0");
    // A real folder holding a link to the victim, and links standing in for
    // the scratch folders themselves.
    QFile::link(victim, temp + "/SaveRA0/link");
    QFile::link(victim, temp + "/SaveRA1");
    // Three kinds of link: one inside a real scratch folder, one standing in for the scratch
    // folder SaveRA1, and one passed straight to DeleteFolderTree.
    QFile::link(victim, dir.filePath("planted"));

    EXPECT_TRUE(DeleteFolderTree(temp + "/SaveRA0"));
    EXPECT_TRUE(DeleteFolderTree(dir.filePath("planted")));
    // Handing DeleteFolderTree a path that is itself a link returns true and removes only the
    // link.
    EXPECT_FALSE(QFileInfo(dir.filePath("planted")).isSymLink());
    // MakeWorkSubfolder takes the first name it can empty: SaveRA0 is free
    // again, so make it a link too and let it be replaced.
    QFile::link(victim, temp + "/SaveRA0");
    // MakeWorkSubfolder must replace the link at SaveRA0 with a real, empty directory instead of
    // emptying the victim through it.
    const QString made = MakeWorkSubfolder(work, "SaveRA");
    EXPECT_EQ(made, temp + "/SaveRA0");
    EXPECT_FALSE(QFileInfo(made).isSymLink());
    EXPECT_TRUE(QFileInfo(made).isDir());
    // Removing the whole Temp folder also meets the SaveRA1 link, the last place where the victim
    // could be followed.
    EXPECT_TRUE(DeleteFolderTree(temp));
    EXPECT_FALSE(QFileInfo::exists(temp));

    EXPECT_EQ(test::readAll(victim + "/precious.dbf"), QByteArray("keep"));
    EXPECT_EQ(test::readAll(victim + "/inner/deep.txt"), QByteArray("keep"));
}

// Dates are accepted as day, month and year with dots or slashes, with one- or two-digit day and
// month, as an unbroken run of eight digits, or with surrounding spaces. Impossible days,
// two-digit years, the years 1899 and 2101, year-first order and trailing characters give an
// invalid QDate.
TEST(Dates, TypedDatesAreReadAsWritten) {
    const struct {
        const char* typed;
        QDate expected; // invalid: not a date
    } cases[] = {
        {"15.10.2026", QDate(2026, 10, 15)},
        {"15102026", QDate(2026, 10, 15)},
        {" 30.11.2026 ", QDate(2026, 11, 30)},
        {"1.2.2026", QDate(2026, 2, 1)},
        {"01/02/2026", QDate(2026, 2, 1)},
        {"29.02.2028", QDate(2028, 2, 29)},
        {"31.02.2026", QDate()},
        {"29.02.2026", QDate()},
        {"32.01.2026", QDate()},
        {"15.13.2026", QDate()},
        {"15.10.26", QDate()},
        {"1510202", QDate()},
        {"15.10.1899", QDate()},
        {"15.10.2101", QDate()},
        {"2026-10-15", QDate()},
        {"", QDate()},
        {"15.10.2026x", QDate()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(parseTypedDate(QString::fromLatin1(c.typed)), c.expected);
    }
}
