// Build-time tool: turns the manual's HTML source into the six-page Manual.pdf
// and draws the archive icon ico1.ico. Fails the build when the manual does not
// come out at exactly one page per chapter.
//
// Usage: corvalis-resgen manual.html Manual.pdf ico1.ico
#include "resources/artwork/Artwork.h"

#include <QFile>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextDocument>
#include <cstdio>

namespace {

bool writeFile(const QString& path, const QByteArray& bytes) {
    QSaveFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.commit();
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: corvalis-resgen manual.html Manual.pdf ico1.ico\n");
        return 2;
    }
    QFile html(QString::fromLocal8Bit(argv[1]));
    if (!html.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const QString source = QString::fromUtf8(html.readAll());

    const QString pdfPath = QString::fromLocal8Bit(argv[2]);
    const QString tmpPdf = pdfPath + QStringLiteral(".part");
    {
        QPdfWriter writer(tmpPdf);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(18, 16, 18, 16), QPageLayout::Millimeter);
        writer.setResolution(96);
        writer.setTitle(QStringLiteral("Corvalis - Manual de utilizare"));
        writer.setCreator(QStringLiteral("Corvalis"));
        QTextDocument doc;
        QFont font(QStringLiteral("Liberation Sans"));
        font.setPixelSize(13);
        doc.setDefaultFont(font);
        doc.setHtml(source);
        doc.setPageSize(writer.pageLayout().paintRectPixels(writer.resolution()).size());
        const int pages = doc.pageCount();
        if (pages != 6) {
            std::fprintf(stderr, "the manual has %d pages instead of 6\n", pages);
            return 1;
        }
        doc.print(&writer);
    }
    QFile pdf(tmpPdf);
    if (!pdf.open(QIODevice::ReadOnly) || !writeFile(pdfPath, pdf.readAll())) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    pdf.close();
    QFile::remove(tmpPdf);

    if (!writeFile(QString::fromLocal8Bit(argv[3]), corvalis::artwork::archiveIconFile())) {
        std::fprintf(stderr, "cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
