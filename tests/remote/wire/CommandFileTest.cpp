/*
 * Tests the command file format. Writing puts the text lines, one #ATTACH header per attachment,
 * /END and then the attachment bytes into a file, and the stream gives those same bytes without a
 * file. Reading takes a reply's text and cuts its attachments from the end of the file. Replies
 * and attachment names that are malformed, or that reach outside the target folder, are refused.
 * Each test works in its own temporary folder through readAll and writeAll.
 */
#include "remote/wire/CommandFile.h"
#include "core/Error.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace corvalis::wire;
using corvalis::test::readAll;
using corvalis::test::writeAll;

// An attachment path that does not exist is left out, so only Srv, the last part of its path, gets
// an #ATTACH line with its size of 10. The non-ASCII letters of the text line are written as
// single bytes rather than UTF-8.
TEST(CommandFile, WrittenLayout) {
    QTemporaryDir dir;
    const QString a = dir.filePath("Srv");
    writeAll(a, "0123456789");
    const QString cmd = dir.filePath("Comanda0.cmd");
    writeCommandFile(cmd, {QStringLiteral("/PUT_FILE Salvare şcoală")},
                     {a, dir.filePath("missing")});
    QByteArray expected =
        "/PUT_FILE Salvare \xBA\x63oal\xE3\r\n#ATTACH Srv : 10\r\n/END\r\n0123456789";
    EXPECT_EQ(readAll(cmd), expected);
}

// The stream an upload sends gives the bytes of the written file, whatever
// the reads' sizes, and fails when an attachment shrinks after it was counted.
TEST(CommandFile, StreamGivesTheFileBytesWithoutWritingIt) {
    QTemporaryDir dir;
    QByteArray big(200000, Qt::Uninitialized);
    for (qsizetype i = 0; i < big.size(); ++i)
        big[i] = char(i * 7 + i / 251);
    writeAll(dir.filePath("Srv"), big);
    writeAll(dir.filePath("b"), "xyz");
    const QStringList lines = {QStringLiteral("/PUT_FILE Salvare şcoală")};
    const QList<NamedAttachment> attachments = {
        {"Srv", dir.filePath("Srv")}, {"nu", dir.filePath("missing")}, {"b", dir.filePath("b")}};
    writeCommandFile(dir.filePath("Comanda0.cmd"), lines, attachments);
    const QByteArray file = readAll(dir.filePath("Comanda0.cmd"));
    // Reads of 1, 7, 65535 bytes and 1 MiB must all give the same bytes. Each read size gets a
    // fresh stream, since a stream is read once from front to back.
    for (qint64 chunk : {qint64(1), qint64(7), qint64(65535), qint64(1) << 20}) {
        SCOPED_TRACE(chunk);
        CommandFileStream stream(lines, attachments);
        EXPECT_EQ(stream.size(), file.size());
        QByteArray got;
        while (!stream.atEnd()) {
            const QByteArray part = stream.read(chunk);
            // An empty read before atEnd() would make this loop spin, so each read must give at
            // least one byte.
            ASSERT_FALSE(part.isEmpty());
            got += part;
        }
        EXPECT_EQ(got, file);
    }
    CommandFileStream shrunk(lines, attachments);
    // The stream refuses to seek, even to a point it has not reached yet.
    EXPECT_FALSE(shrunk.seek(10));
    // Srv shrinks from 200000 to 1000 bytes after the stream counted its size; reading must then
    // end in -1, not in a quiet 0.
    writeAll(dir.filePath("Srv"), big.left(1000));
    char buf[65535];
    qint64 n = 0;
    while ((n = shrunk.read(buf, sizeof buf)) > 0) {
    }
    EXPECT_EQ(n, -1);
}

TEST(CommandFile, TwoAttachmentsAreCutFromTheEnd) {
    QTemporaryDir dir;
    const QString reply = dir.filePath("Primit.cmd");
    writeAll(reply, "/MSG_DLG Gata\r\n#ATTACH a.crv : 10\r\n#ATTACH Stoc.dbf : 20\r\n/END\r\n" +
                        QByteArray(10, 'A') + QByteArray(20, 'B'));
    CommandFileText t = readCommandFileText(reply);
    ASSERT_EQ(t.attachments.size(), 2);
    EXPECT_EQ(t.attachmentTotal, 30);
    EXPECT_TRUE(t.sawEnd);
    QDir(dir.path()).mkdir("out");
    QStringList files = extractAttachments(reply, t, dir.filePath("out"));
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(readAll(dir.filePath("out/a.crv")), QByteArray(10, 'A'));
    EXPECT_EQ(readAll(dir.filePath("out/Stoc.dbf")), QByteArray(20, 'B'));
}

TEST(CommandFile, SplitLine) {
    struct Case {
        const char* line;
        const char* key;
        const char* value;
    };
    // The key is upper-cased and split from the value at the first run of spaces. A line that
    // starts with spaces has no key, and only the outer spaces are trimmed from the value.
    const Case cases[] = {{"/pass no", "/PASS", "no"},
                          {"/INFO", "/INFO", ""},
                          {"  /DATAIN   12.01.2026  ", "", "/DATAIN   12.01.2026"},
                          {"/MSG_DLG  Salut  lume ", "/MSG_DLG", "Salut  lume"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ReplyLine l = splitLine(QString::fromUtf8(c.line));
        EXPECT_EQ(l.key, QString::fromUtf8(c.key));
        EXPECT_EQ(l.value, QString::fromUtf8(c.value));
    }
    // A value is cut to 1000 characters.
    EXPECT_EQ(splitLine(QStringLiteral("/MSG_DLG ") + QString(2000, u'x')).value.size(), 1000);
}

TEST(CommandFile, HostileRepliesAreRefused) {
    // In order: more bytes declared than are present, sizes whose sum overflows, a negative size,
    // a size that is not a number, a header with no colon, no /END line, and a 5000-byte line.
    const QByteArray cases[] = {
        "#ATTACH a : 100\r\n/END\r\nshort",
        "#ATTACH a : 5\r\n#ATTACH b : 9223372036854775807\r\n/END\r\n12345",
        "#ATTACH a : -1\r\n/END\r\n",
        "#ATTACH a : x\r\n/END\r\n",
        "#ATTACH nocolon\r\n/END\r\n",
        "#ATTACH a : 3\r\nabc", // no /END: nothing follows the text
        QByteArray(5000, 'x') + "\r\n/END\r\n",
    };
    QTemporaryDir dir;
    for (const QByteArray& c : cases) {
        SCOPED_TRACE(c.left(40).toStdString());
        writeAll(dir.filePath("r"), c);
        EXPECT_THROW(readCommandFileText(dir.filePath("r")), corvalis::Error);
    }
}

TEST(CommandFile, AttachmentNames) {
    struct Case {
        const char* name;
        const char* safe; // nullptr: refused
    };
    // Leading folders are dropped for either kind of slash. A name is refused when it is empty, is
    // or ends in .., ends in a slash, or holds a tab or a colon.
    const Case cases[] = {{"Stoc.dbf", "Stoc.dbf"},
                          {"../../etc/passwd", "passwd"},
                          {"..\\..\\x.crv", "x.crv"},
                          {"/abs/12", "12"},
                          {"..", nullptr},
                          {"a/..", nullptr},
                          {"", nullptr},
                          {"C:x", nullptr},
                          {"a\tb", nullptr},
                          {"dir/", nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = safeAttachmentName(QString::fromUtf8(c.name));
        if (c.safe) {
            ASSERT_TRUE(s);
            EXPECT_EQ(*s, QString::fromUtf8(c.safe));
        } else {
            EXPECT_FALSE(s);
        }
    }
}

TEST(CommandFile, TraversalNameStaysInsideTheFolder) {
    QTemporaryDir dir;
    QDir(dir.path()).mkdir("in");
    const QString reply = dir.filePath("in/r");
    // The attachment named ../evil lands as evil inside the folder, and nothing is written beside
    // that folder. A bare .. has no name left, and it stops the whole extraction.
    writeAll(reply, "#ATTACH ../evil : 3\r\n/END\r\nabc");
    QStringList files = extractAttachments(reply, readCommandFileText(reply), dir.filePath("in"));
    EXPECT_EQ(files, QStringList{dir.filePath("in/evil")});
    EXPECT_FALSE(QFile::exists(dir.filePath("evil")));
    writeAll(reply, "#ATTACH .. : 3\r\n/END\r\nabc");
    EXPECT_THROW(extractAttachments(reply, readCommandFileText(reply), dir.filePath("in")),
                 corvalis::Error);
}
