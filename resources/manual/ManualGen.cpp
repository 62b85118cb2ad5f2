// Build-time tool: turns the manual's HTML source into the six-page Manual.pdf
// and draws the archive icon ico1.ico. Fails the build when the manual does not
// come out at exactly one page per chapter. With --icons it draws the program's
// icon for the desktop's icon theme instead: PNGs at the usual sizes and an SVG,
// laid out as the theme's folders (16x16/apps/NAME.png ... scalable/apps/NAME.svg).
//
// Usage: corvalis-resgen manual.html Manual.pdf ico1.ico
//        corvalis-resgen --icons DIR NAME
#include "resources/artwork/Artwork.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QSvgGenerator>
#include <QTextDocument>
#include <cstdio>

namespace {

bool writeFile(const QString& path, const QByteArray& bytes) {
    QSaveFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.commit();
}

// The sizes desktops ask the icon theme for.
constexpr int kIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

bool writeThemeIcons(const QString& folder, const QString& name) {
    for (int size : kIconSizes) {
        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(folder).arg(size);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!QDir().mkpath(dir) || !corvalis::artwork::archiveIcon(size).save(&buffer, "PNG") ||
            !writeFile(dir + u'/' + name + QStringLiteral(".png"), png)) {
            std::fprintf(stderr, "cannot write the %dx%d icon\n", size, size);
            return false;
        }
    }
    // The scalable icon is the same drawing recorded as vector paths, on the
    // 32-unit grid the artwork is drawn on.
    const QString dir = folder + QStringLiteral("/scalable/apps");
    QByteArray svg;
    QBuffer buffer(&svg);
    {
        QSvgGenerator generator;
        generator.setOutputDevice(&buffer);
        generator.setSize(QSize(32, 32));
        generator.setViewBox(QRect(0, 0, 32, 32));
        generator.setTitle(QStringLiteral("Corvalis"));
        QPainter painter(&generator);
        corvalis::artwork::drawArchiveIcon(painter, 32);
    }
    if (!QDir().mkpath(dir) || svg.isEmpty() ||
        !writeFile(dir + u'/' + name + QStringLiteral(".svg"), svg)) {
        std::fprintf(stderr, "cannot write the scalable icon\n");
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc == 4 && qstrcmp(argv[1], "--icons") == 0)
        return writeThemeIcons(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]))
                   ? 0
                   : 1;
    if (argc != 4) {
        std::fprintf(stderr, "usage: corvalis-resgen manual.html Manual.pdf ico1.ico\n"
                             "       corvalis-resgen --icons DIR NAME\n");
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
