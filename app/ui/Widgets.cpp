/*
 * Paints GradientBand as steps_ flat stripes whose colours run linearly from from_ to to_ through
 * mix; the direction picks the stripe layout.
 */
#include "app/ui/Widgets.h"

#include <QPainter>

namespace corvalis {

namespace {
// Interpolates each RGB channel linearly: t=0 gives a and t=1 gives b; alpha is left at fromRgbF's
// opaque default.
QColor mix(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                            float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t));
}
} // namespace

void GradientBand::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // A zero or negative step count is treated as one stripe, which avoids dividing by zero.
    const int n = qMax(1, steps_);
    const double w = width(), h = height();
    for (int i = 0; i < n; ++i) {
        // With n=4, t runs 0, 1/3, 2/3, 1, so the first and last stripes get the exact end
        // colours.
        const QColor c = mix(from_, to_, n == 1 ? 0.0 : double(i) / (n - 1));
        if (direction_ == RightToLeft) {
            const double x1 = w - w * (i + 1) / n, x0 = w - w * i / n;
            // Each stripe is one pixel wider than its share, so fractional edges leave no gaps.
            p.fillRect(QRectF(x1, 0, x0 - x1 + 1, h), c);
        } else if (direction_ == BottomToTop) {
            const double y1 = h - h * (i + 1) / n, y0 = h - h * i / n;
            p.fillRect(QRectF(0, y1, w, y0 - y1 + 1), c);
        } else {
            // Stripe i is drawn at mirrored offsets on both sides of the middle, so from_ sits at
            // the centre and to_ at both edges.
            const double half = w / 2, step = half / n;
            p.fillRect(QRectF(half + i * step, 0, step + 1, h), c);
            p.fillRect(QRectF(half - (i + 1) * step, 0, step + 1, h), c);
        }
    }
}

} // namespace corvalis
