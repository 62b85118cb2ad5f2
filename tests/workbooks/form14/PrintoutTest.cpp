// The PDF Corvalis draws itself: its pages follow the planned page breaks,
// its text is there to be selected and searched, and it is written whole or
// not at all. (The page-by-page comparison with LibreOffice's printout is in
// print_check.py.)
#include "workbooks/form14/Printout.h"
#include "core/Error.h"
#include "tests/workbooks/form14/Form14TestSupport.h"

#include <QDir>
#include <QFile>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace corvalis;
using corvalis::test::position;

namespace {

TInvestitieList sampleYear() {
    TInvestitieList positions;
    for (int i = 1; i <= 30; ++i)
        positions.append(
            position(i % 30 + 1,
                     QStringLiteral("%1Şcoală, ţarc şi grădiniţă în satul Bârsăneşti %2")
                         .arg(i % 30 + 1 == 3 ? QStringLiteral("56 ") : QString())
                         .arg(i),
                     QStringLiteral("P"), i * 1000));
    return positions;
}

} // namespace

// Both ways out: the PDF written directly, and the same pages painted on a
// paint device (what the print dialog and its preview hand over).
TEST(Printout, DrawsThePlannedPagesWithSearchableText) {
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("Data"));
    const QString pdf = dir.filePath(QStringLiteral("Raport.pdf"));
    const QString painted = dir.filePath(QStringLiteral("Tiparit.pdf"));
    // Leaves a file with other content at the PDF's path. The later "%PDF-" check fails unless the
    // export replaces it, and the directory listing shows that the replacement leaves no second
    // file beside it.
    QFile old(pdf);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("an older report");
    old.close();

    NullProgress progress;
    const TInvestitieList positions = sampleYear();
    form14::ExportPositionsPdf(positions, data, pdf, 2026, test::sampleUnit(), progress);
    // Builds the same report a second time, from the same positions and template, so that its page
    // plan gives the expected page count and its pages can be painted on another device.
    form14::Report report = form14::BuildReport(positions, form14::EnsureTemplate(data), 2026,
                                                test::sampleUnit(), progress);
    // QDir::Files leaves out the "Data" directory, so only stray files in the temporary directory
    // would break this equality.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("Raport.pdf")});
    {
        // The braces end the writer before the loop opens the file, so the painted PDF is complete
        // on disk when it is read.
        QPdfWriter writer(painted);
        writer.setResolution(300);
        form14::PaintForm14(report, writer);
    }

    for (const QString& file : {pdf, painted}) {
        SCOPED_TRACE(file.toStdString());
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        EXPECT_TRUE(bytes.startsWith("%PDF-"));
        // Latin-1 maps each byte to one character, so binary streams don't stop the match. The
        // [^s] keeps out "/Type /Pages", the page tree's node, which leaves one match per page
        // object.
        const qsizetype pages = QString::fromLatin1(bytes).count(
            QRegularExpression(QStringLiteral("/Type\\s*/Page[^s]")));
        EXPECT_EQ(pages, report.plan.pageCount());
        EXPECT_GT(pages, 10);

        const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
        const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
        // GTEST_SKIP returns from the whole test, so without these tools nothing below runs, for
        // this file or the next.
        if (pdftotext.isEmpty() || pdftoppm.isEmpty())
            GTEST_SKIP() << "poppler-utils missing";
        QProcess p;
        // "-" sends the text to standard output. -layout keeps each printed line together, so a
        // project name shows up as one unbroken string.
        p.start(pdftotext, {QStringLiteral("-layout"), file, QStringLiteral("-")});
        ASSERT_TRUE(p.waitForFinished(60000));
        const QString text = QString::fromUtf8(p.readAllStandardOutput());
        EXPECT_TRUE(
            text.contains(QStringLiteral("Şcoală, ţarc şi grădiniţă în satul Bârsăneşti 7")));
        // The project names use cedilla letters and this word uses comma-below, so both forms have
        // to come through as text.
        EXPECT_TRUE(text.contains(QStringLiteral("finanțare"))); // comma-below, from the template
        // Both placeholders take the page count, which gives the last page's footer, e.g. "Pagina
        // 14 din 14".
        EXPECT_TRUE(text.contains(QStringLiteral("Pagina %1 din %1").arg(pages)));
        // i = 7 gives classification 8 and the amount 7 * 1000, which shows as 7,000.00.
        EXPECT_TRUE(text.contains(QStringLiteral("7,000.00"))); // the 7th project's first amount
        EXPECT_FALSE(text.contains(QStringLiteral("###")));
        // Its fonts draw: a page rendered without a complaint.
        QProcess render;
        // Renders only page 2 (-f 2 -l 2) at 20 dpi into "page"-prefixed images in the temporary
        // directory. An empty stderr means no font problems were reported.
        render.start(pdftoppm, {QStringLiteral("-r"), QStringLiteral("20"), QStringLiteral("-f"),
                                QStringLiteral("2"), QStringLiteral("-l"), QStringLiteral("2"),
                                file, dir.filePath(QStringLiteral("page"))});
        ASSERT_TRUE(render.waitForFinished(60000));
        EXPECT_EQ(render.exitCode(), 0);
        EXPECT_EQ(render.readAllStandardError(), QByteArray());
    }
}

// Covers a year with no positions and a target directory that doesn't exist. Each must throw an
// Error with its own message and leave no file at the target. ADD_FAILURE records the case where
// nothing is thrown.
TEST(Printout, WritesWholeOrNothing) {
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("Data"));
    NullProgress progress;
    const struct {
        TInvestitieList positions;
        QString target;
        QString message;
    } cases[] = {
        {{},
         dir.filePath(QStringLiteral("Gol.pdf")),
         QStringLiteral("Nu exista date pentru anul selectat.")},
        {sampleYear(), dir.filePath(QStringLiteral("lipsa/Raport.pdf")),
         QStringLiteral("Raportul PDF nu a putut fi salvat in directorul ales.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        try {
            form14::ExportPositionsPdf(c.positions, data, c.target, 2026, test::sampleUnit(),
                                       progress);
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_EQ(e.message(), c.message);
        }
        EXPECT_FALSE(QFile::exists(c.target));
    }
}
