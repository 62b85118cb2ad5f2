/*
 * Paints the program's icons and pictures with QPainter into QImages: message-kind pictures, named
 * button pictures, the startup backdrop and the archive icon. archiveIconFile also packs the
 * archive icon at three sizes into the bytes of an ICO file. Button pictures and the archive icon
 * are drawn on fixed grids of 40 and 32 units that are scaled to the requested size, while kind
 * pictures are always 32 by 32 pixels.
 */
#include "resources/artwork/Artwork.h"

#include <QBuffer>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtEndian>

namespace corvalis::artwork {

namespace {

QImage canvas(int w, int h) {
    // The transparent fill matters because a new QImage holds undefined pixels, and every area
    // that is not painted must stay see-through.
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

// A speech bubble on blue (information and confirmation).
void bubble(QPainter& p, const QColor& back) {
    // Leaves the pen at NoPen, which the "i" of kind 2 relies on to draw its dot and stem without
    // an outline.
    p.setPen(Qt::NoPen);
    p.setBrush(back);
    p.drawRoundedRect(QRectF(1, 1, 30, 30), 6, 6);
    QPainterPath b;
    b.addEllipse(QRectF(5, 5, 22, 17));
    b.moveTo(10, 19);
    b.lineTo(8, 28);
    b.lineTo(16, 21);
    p.setBrush(Qt::white);
    // simplified() merges the ellipse and the tail into one outline; drawn as two overlapping
    // subpaths, the default odd-even fill would leave their overlap unpainted.
    p.drawPath(b.simplified());
}

} // namespace

QImage kindPicture(int kind) {
    QImage img = canvas(32, 32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Only 0, 2 and 3 have pictures of their own; any other value, 1 included, gets the red disc
    // with the cross.
    if (kind == 0) { // yellow triangle with an exclamation mark
        QPainterPath t;
        t.moveTo(16, 2);
        t.lineTo(30, 29);
        t.lineTo(2, 29);
        t.closeSubpath();
        p.setPen(QPen(QColor(0x6b, 0x55, 0x00), 1.5));
        p.setBrush(QColor(0xff, 0xd4, 0x00));
        p.drawPath(t);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawRoundedRect(QRectF(14.5, 10, 3, 11), 1.2, 1.2);
        p.drawEllipse(QRectF(14.3, 23, 3.4, 3.4));
    } else if (kind == 2) { // "i" in a speech bubble
        bubble(p, QColor(0x1f, 0x4f, 0xc8));
        p.setBrush(QColor(0x1f, 0x4f, 0xc8));
        p.drawEllipse(QRectF(14.5, 7, 3, 3));
        p.drawRect(QRectF(14.5, 11.5, 3, 8));
    } else if (kind == 3) { // question mark in a speech bubble
        bubble(p, QColor(0x36, 0x5f, 0x9c));
        QPen pen(QColor(0x36, 0x5f, 0x9c), 2.6, Qt::SolidLine, Qt::RoundCap);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        QPainterPath q;
        q.moveTo(12.5, 10.5);
        q.cubicTo(12.5, 6.5, 19.5, 6.5, 19.5, 10.5);
        q.cubicTo(19.5, 13.5, 16, 13, 16, 16);
        p.drawPath(q);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x36, 0x5f, 0x9c));
        p.drawEllipse(QRectF(14.6, 17.4, 2.8, 2.8));
    } else { // white cross on a red disc
        // The centre is up and to the left of the disc's centre, so the lighter colour sits at the
        // top left.
        QRadialGradient g(QPointF(12, 11), 18);
        g.setColorAt(0, QColor(0xff, 0x60, 0x60));
        g.setColorAt(1, QColor(0xc8, 0x00, 0x00));
        p.setPen(QPen(QColor(0x80, 0, 0), 1));
        p.setBrush(g);
        p.drawEllipse(QRectF(1.5, 1.5, 29, 29));
        p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(10.5, 10.5), QPointF(21.5, 21.5));
        p.drawLine(QPointF(21.5, 10.5), QPointF(10.5, 21.5));
    }
    return img;
}

QImage buttonPicture(const QString& name, int size) {
    QImage img = canvas(size, size);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Coordinates are on a 40-unit grid: size 20 halves everything and size 80 doubles it.
    p.scale(size / 40.0, size / 40.0);
    const QColor navy(0x10, 0x26, 0x4d);
    if (name == QStringLiteral("investitii")) { // a ledger with a chart
        p.setPen(QPen(navy, 1.5));
        p.setBrush(QColor(0xf4, 0xf0, 0xe0));
        p.drawRect(QRectF(6, 4, 28, 32));
        p.setPen(Qt::NoPen);
        const QColor bars[3] = {QColor(0x2e, 0x8b, 0x57), QColor(0x1f, 0x4f, 0xc8),
                                QColor(0xe0, 0x8a, 0x00)};
        const double heights[3] = {10, 18, 14};
        // Bars stand on the baseline at y 32 and grow upward; the second bar, 18 high, spans y 14
        // to 32.
        for (int i = 0; i < 3; ++i) {
            p.setBrush(bars[i]);
            p.drawRect(QRectF(10 + i * 8, 32 - heights[i], 6, heights[i]));
        }
        p.setPen(QPen(navy, 1.2));
        p.drawLine(QPointF(9, 32), QPointF(31, 32));
    } else if (name == QStringLiteral("utilitare")) { // a toolbox
        p.setPen(QPen(navy, 1.5));
        p.setBrush(QColor(0xc8, 0x32, 0x32));
        p.drawRoundedRect(QRectF(4, 14, 32, 20), 2, 2);
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(14, 8, 12, 7), 2, 2);
        p.setBrush(QColor(0xdd, 0xdd, 0xdd));
        p.drawRect(QRectF(4, 21, 32, 3));
        p.drawRect(QRectF(17, 19, 6, 7));
    } else if (name.startsWith(QStringLiteral("administrare"))) { // a padlock
        const bool open = name == QStringLiteral("administrare2");
        p.setPen(QPen(QColor(0x60, 0x60, 0x60), 3.2));
        p.setBrush(Qt::NoBrush);
        QPainterPath shackle;
        shackle.moveTo(12, 19);
        shackle.lineTo(12, 12);
        // From the top of the left leg, the arc sweeps over the top of the 16-unit circle down to
        // its right side at x 28.
        shackle.arcTo(QRectF(12, 4, 16, 16), 180, -180);
        // The open shackle's right leg stops at 10 instead of 19, and the whole shackle is then
        // shifted up by 3.
        shackle.lineTo(28, open ? 10 : 19);
        p.drawPath(open ? shackle.translated(0, -3) : shackle);
        p.setPen(QPen(navy, 1.2));
        p.setBrush(open ? QColor(0x2e, 0xb8, 0x57) : QColor(0xe0, 0xa8, 0x00));
        p.drawRoundedRect(QRectF(7, 18, 26, 18), 3, 3);
        p.setPen(Qt::NoPen);
        p.setBrush(navy);
        p.drawEllipse(QRectF(18, 23, 4, 4));
        p.drawRect(QRectF(19.2, 26, 1.6, 5));
    } else { // "iesire": a door with an arrow
        p.setPen(QPen(navy, 1.5));
        p.setBrush(QColor(0x9a, 0x6b, 0x3c));
        p.drawRect(QRectF(8, 4, 18, 32));
        p.setBrush(QColor(0xff, 0xd4, 0x00));
        p.drawEllipse(QRectF(21, 19, 3, 3));
        p.setPen(QPen(QColor(0xc8, 0, 0), 3.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawLine(QPointF(20, 28), QPointF(36, 28));
        p.drawLine(QPointF(31, 23), QPointF(36, 28));
        p.drawLine(QPointF(31, 33), QPointF(36, 28));
    }
    return img;
}

QImage startupPicture(int width, int height) {
    QImage img(width, height, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, width, height);
    g.setColorAt(0, QColor(0x10, 0x26, 0x4d));
    g.setColorAt(1, QColor(0x2f, 0x5d, 0x9e));
    p.fillRect(img.rect(), g);
    // a rising bar chart across the lower part, the program's subject
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 9; ++i) {
        // Heights climb from 15% of the picture for the first bar to 71% for the ninth, and
        // opacity climbs from 28 to 76.
        const double h = height * (0.15 + 0.07 * i);
        p.setBrush(QColor(255, 255, 255, 28 + 6 * i));
        // The width minus an 18-pixel margin on each side is split into nine slots, each bar 6
        // pixels narrower than its slot; at width 400 a slot is about 40.4 pixels and a bar about
        // 34.4.
        p.drawRect(QRectF(18 + i * (width - 36) / 9.0, height - h, (width - 36) / 9.0 - 6, h));
    }
    p.setPen(QPen(QColor(0xff, 0xd4, 0x00), 3));
    // Runs from 78% of the height at the left to 28% at the right, so the line climbs across the
    // picture.
    p.drawLine(QPointF(18, height * 0.78), QPointF(width - 18, height * 0.28));
    return img;
}

QImage archiveIcon(int size) {
    QImage img = canvas(size, size);
    QPainter p(&img);
    drawArchiveIcon(p, size);
    return img;
}

void drawArchiveIcon(QPainter& p, int size) {
    // save and restore keep the scale and brushes set here from reaching the caller's painter.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 32.0, size / 32.0);
    // a box (the archive) with a blue band
    p.setPen(QPen(QColor(0x10, 0x26, 0x4d), 1.2));
    p.setBrush(QColor(0xe8, 0xc8, 0x8a));
    p.drawRect(QRectF(3, 9, 26, 20));
    p.setBrush(QColor(0xd4, 0xaa, 0x60));
    QPainterPath lid;
    lid.moveTo(2, 9);
    lid.lineTo(6, 3);
    lid.lineTo(26, 3);
    lid.lineTo(30, 9);
    lid.closeSubpath();
    p.drawPath(lid);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1f, 0x4f, 0xc8));
    p.drawRect(QRectF(13, 3.6, 6, 25));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(8, 17, 16, 6));
    p.restore();
}

QByteArray archiveIconFile() {
    // ICO: a 6-byte header, one 16-byte directory entry per image, then the
    // images as 32-bit BMP bodies (height doubled, bottom-up rows, AND mask).
    const int sizes[3] = {16, 32, 48};
    QList<QByteArray> bodies;
    for (int s : sizes) {
        QImage img = archiveIcon(s).convertToFormat(QImage::Format_ARGB32);
        QByteArray body;
        auto put32 = [&](quint32 v) {
            char b[4];
            qToLittleEndian(v, b);
            body.append(b, 4);
        };
        auto put16 = [&](quint16 v) {
            char b[2];
            qToLittleEndian(v, b);
            body.append(b, 2);
        };
        // The AND mask has one bit per pixel, with rows padded to 4 bytes: 4 bytes a row for 16
        // and 32 pixels, 8 for 48.
        const int maskStride = ((s + 31) / 32) * 4;
        // The 40-byte BMP info header holds the header size, the width, the doubled height, one
        // plane, 32 bits per pixel, no compression and the image byte count, with resolutions and
        // colour counts left at zero.
        put32(40);
        put32(quint32(s));
        put32(quint32(s * 2));
        put16(1);
        put16(32);
        put32(0);
        // Pixels plus mask: for 16 pixels this is 16*16*4 + 4*16 = 1088 bytes, so the body is 1128
        // bytes with the header.
        put32(quint32(s * s * 4 + maskStride * s));
        put32(0);
        put32(0);
        put32(0);
        put32(0);
        // BMP rows run bottom-up, so the last scanline is written first.
        for (int y = s - 1; y >= 0; --y) {
            const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
            for (int x = 0; x < s; ++x)
                put32(line[x]); // ARGB32 in memory is B, G, R, A on little-endian
        }
        // An all-zero mask marks no pixel, which leaves transparency to the alpha channel.
        body.append(QByteArray(maskStride * s, '\0'));
        bodies << body;
    }
    QByteArray out;
    auto put16 = [&](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        out.append(b, 2);
    };
    auto put32 = [&](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        out.append(b, 4);
    };
    // ICO header: reserved 0, type 1 for an icon, then the number of images.
    put16(0);
    put16(1);
    put16(quint16(bodies.size()));
    // The first image starts after the header and the three 16-byte entries, at byte 54; each next
    // offset adds the previous body's size, so the second image starts at 54 + 1128 = 1182.
    quint32 offset = 6 + 16 * quint32(bodies.size());
    for (int i = 0; i < bodies.size(); ++i) {
        // Width and height each fit in one byte because the sizes stay at 48 or below; the colour
        // count and the reserved byte are zero.
        out.append(char(sizes[i]));
        out.append(char(sizes[i]));
        out.append(char(0));
        out.append(char(0));
        put16(1);
        put16(32);
        put32(quint32(bodies[i].size()));
        put32(offset);
        offset += quint32(bodies[i].size());
    }
    for (const QByteArray& b : bodies)
        out += b;
    return out;
}

} // namespace corvalis::artwork
