/*
 * Tests IniFile against a file shaped like one left by other software. Reading ignores case in
 * sections and keys, trims spaces around names and values, strips one pair of quotes, and skips
 * comment lines. It takes the first key of a name and only the first section of a name, and
 * decodes Windows-1250. Writing rewrites the whole file with CRLF line ends, keeps unrelated
 * lines, and adds a section that is missing. It refuses text it cannot encode or that would change
 * the file's structure, and leaves the file unchanged on any refusal.
 */
#include "core/IniFile.h"
#include "core/Error.h"
#include "tests/support/TestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace corvalis;

// A file as another installation might leave it: CRLF, blank lines, comments,
// odd spacing, a key twice, a section twice, Windows-1250 letters.
static const QByteArray kForeign = "; written elsewhere\r\n"
                                   "\r\n"
                                   "  [ const ]  \r\n"
                                   "UNITATE =   PRIMARIA \xAA"
                                   "ELARI  \r\n"
                                   "judet=12\r\n"
                                   "JUDET=30\r\n"
                                   "; a comment=not a key\r\n"
                                   "quoted=\"  spaced  \"\r\n"
                                   "\r\n"
                                   "[INDEX]\r\n"
                                   "IDLOG=45\r\n"
                                   "[CONST]\r\n"
                                   "LATE=ignored\r\n";

TEST(IniFile, ReadsForeignFileLikeWindows) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Corvalis.set");
    test::writeAll(path, kForeign);
    struct Case {
        const char* section;
        const char* key;
        QString value;
    } cases[] = {
        {"CONST", "unitate", QStringLiteral("PRIMARIA ŞELARI")},
        {"const", "JUDET", QStringLiteral("12")}, // first key of a name wins
        {"CONST", "quoted", QStringLiteral("  spaced  ")},
        {"CONST", "; a comment", QString()},
        {"CONST", "LATE", QString()}, // only the first section of a name counts
        {"index", "idlog", QStringLiteral("45")},
        {"MISSING", "IDLOG", QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        EXPECT_EQ(IniFile::read(path, c.section, c.key), c.value);
    }
    // A file that does not exist reads as an empty value, not an error.
    EXPECT_EQ(IniFile::read(dir.filePath("none.set"), "CONST", "X"), QString());
}

TEST(IniFile, WriteKeepsOtherLinesAndUsesCrlf) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Corvalis.set");
    test::writeAll(path, kForeign);
    // "Const" matches the "  [ const ]  " header, so the value is changed in that section instead
    // of a new one being created.
    IniFile::write(path, "Const", "JUDET", "7");
    IniFile::write(path, "INDEX", "NEW", "1");
    IniFile::write(path, "CORVALIS", "ANUL", "2026");
    EXPECT_EQ(IniFile::read(path, "CONST", "JUDET"), QStringLiteral("7"));
    EXPECT_EQ(IniFile::read(path, "CONST", "UNITATE"), QStringLiteral("PRIMARIA ŞELARI"));
    EXPECT_EQ(IniFile::read(path, "INDEX", "IDLOG"), QStringLiteral("45"));
    EXPECT_EQ(IniFile::read(path, "INDEX", "NEW"), QStringLiteral("1"));
    EXPECT_EQ(IniFile::read(path, "CORVALIS", "ANUL"), QStringLiteral("2026"));
    const QByteArray bytes = test::readAll(path);
    EXPECT_TRUE(bytes.startsWith("; written elsewhere\r\n"));
    // Blank lines are written as CRLF too, so two LFs in a row could only come from a line end
    // left as a bare LF.
    EXPECT_FALSE(bytes.contains("\n\n")) << "every line ends in CRLF";
    EXPECT_TRUE(bytes.contains("[CORVALIS]\r\nANUL=2026\r\n"));
}

TEST(IniFile, NewFileAndRefusals) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Local.set");
    IniFile::write(path, "CONST", "EM", "x");
    // A new file holds exactly the header and the key, each ending in CRLF, with nothing before
    // them.
    EXPECT_EQ(test::readAll(path), QByteArray("[CONST]\r\nEM=x\r\n"));
    // These characters have no Windows-1250 byte, so the write throws before the file changes, as
    // the next line confirms.
    EXPECT_THROW(IniFile::write(path, "CONST", "EM", QStringLiteral("日本")), Error);
    EXPECT_EQ(IniFile::read(path, "CONST", "EM"), QStringLiteral("x")) << "unchanged on refusal";
    // A folder that does not exist is not created; the write throws instead.
    EXPECT_THROW(IniFile::write(dir.filePath("missing/x.set"), "A", "B", "C"), Error);
}

// What the writer writes, the reader reads back as the same key: a line end,
// "=" or "[" cannot smuggle in another key or section.
TEST(IniFile, PartsThatWouldChangeTheFileAreRefused) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Corvalis.set");
    IniFile::write(path, "CONST", "EM", "x");
    const QByteArray before = test::readAll(path);
    struct Case {
        const char* what;
        QString section, key, value;
    } cases[] = {
        {"LF in the value", "CONST", "EM", "x\n[INDEX]\nIDLOG=1"},
        {"CR in the value", "CONST", "EM", "x\r"},
        {"LF in the key", "CONST", "EM\nIDLOG", "1"},
        {"CR in the key", "CONST", "E\rM", "1"},
        {"= in the key", "CONST", "A=B", "1"},
        {"[ in the key", "CONST", "[INDEX]", "1"},
        {"; before the key", "CONST", ";EM", "1"},
        {"empty key", "CONST", " ", "1"},
        {"LF in the section", "CONST]\n[INDEX", "IDLOG", "1"},
        {"] in the section", "A]B", "K", "1"},
        {"empty section", "", "K", "1"},
    };
    // The message check accepts either of two texts, because some refusals concern line ends and
    // others concern characters that cannot be written.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            IniFile::write(path, c.section, c.key, c.value);
            ADD_FAILURE() << "written";
        } catch (const Error& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("nu poate fi scris")) ||
                        e.message().contains(QStringLiteral("sfarsit de rand")))
                << e.what();
        }
        // After each refused write the bytes still equal those from the first write, so no case
        // leaves a partial change.
        EXPECT_EQ(test::readAll(path), before);
    }
}

// A file of bare line feeds is not doubled by its CR LF rewrite: runs of
// blank lines are kept as one, so the file stays one the reader takes whole.
TEST(IniFile, BlankLinesDoNotGrowTheFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Corvalis.set");
    const QByteArray feeds(1 << 20, '\n');
    test::writeAll(path, "[INDEX]\nIDLOG=4\n" + feeds + "[CONST]\n" + feeds);
    IniFile::write(path, "INDEX", "IDLOG", "5");
    const QByteArray after = test::readAll(path);
    EXPECT_LT(after.size(), 100);
    // The output is under 100 bytes, so each run of 1,048,576 feeds became a single CRLF blank
    // line instead of more than two megabytes of CRLFs.
    EXPECT_EQ(after, QByteArray("[INDEX]\r\nIDLOG=5\r\n\r\n[CONST]\r\n\r\n"));
    EXPECT_EQ(IniFile::read(path, "INDEX", "IDLOG"), QStringLiteral("5"));
}
