// A command's bytes as they arrive: the text part is split from what follows
// by the reader's own rule, in pieces of any size, and a text the reader
// would refuse is never split. Read back, the pair gives what the whole file
// gives.
#include "remote/service/IncomingCommand.h"
#include "remote/wire/CommandFile.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace corvalis;
using corvalis::test::readAll;
using corvalis::test::writeAll;

using corvalis::service::IncomingCommand;

TEST(IncomingCommand, TextPartSplitFromWhatFollowsByTheReadersRule) {
    // What follows may hold anything, an "/END" line too.
    const QByteArray archive = QByteArray("/END\r\n") + QByteArray(70000, 'z');
    const QByteArray longLine = "/PUT_FILE " + QByteArray(wire::kMaxLineBytes, 'a') + "\r\n";
    struct Case {
        QByteArray text, after;
        bool split;
    };
    const Case cases[] = {
        {"/PUT_FILE Salvare\r\n#ATTACH Srv : 70006\r\n/END\r\n", archive, true},
        {"/PUT_FILE x\n#ATTACH Srv : 70006\n  /end \t\n", archive, true},
        {"/GET_STOC\r\n/END\r\n", {}, true},
        // Lines the reader refuses, or no end at all: one file, as ever.
        {longLine, archive, false},
        {"/PUT_FILE x\r\n/ENDE\r\n", QByteArray(70000, 'z'), false},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        const QByteArray whole = c.text + c.after;
        for (qsizetype piece : {qsizetype(1), qsizetype(13), qsizetype(65535)}) {
            SCOPED_TRACE(whole.left(20).toStdString() + " / " + std::to_string(piece));
            IncomingCommand in(dir.filePath("in.cmd"), dir.filePath("in.rest"));
            ASSERT_TRUE(in.open());
            for (qsizetype at = 0; at < whole.size(); at += piece)
                ASSERT_TRUE(in.write(whole.constData() + at, std::min(piece, whole.size() - at)));
            ASSERT_TRUE(in.close());
            if (!c.split) {
                EXPECT_TRUE(in.restPath().isEmpty());
                EXPECT_EQ(readAll(in.textPath()), whole);
                continue;
            }
            ASSERT_FALSE(in.restPath().isEmpty());
            EXPECT_EQ(readAll(in.textPath()), c.text);
            EXPECT_EQ(readAll(in.restPath()), c.after);
            writeAll(dir.filePath("whole.cmd"), whole);
            const auto one = wire::readCommandFileText(dir.filePath("whole.cmd"));
            const auto two = wire::readCommandFileText(in.textPath(), c.after.size());
            EXPECT_EQ(two.lines, one.lines);
            EXPECT_EQ(two.fileSize, one.fileSize);
            EXPECT_EQ(two.attachmentTotal, one.attachmentTotal);
            EXPECT_TRUE(two.sawEnd);
        }
    }
}
