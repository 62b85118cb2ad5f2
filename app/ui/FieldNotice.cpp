#include "app/ui/FieldNotice.h"

#include "core/Prompter.h"
#include "core/Theme.h"
#include "resources/artwork/Artwork.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

namespace corvalis {

namespace {
constexpr int kWidth = 300;
constexpr int kTail = 12;      // height of the pointer outside the balloon's body
constexpr int kTailLeft = 14;  // where the pointer starts along the body's edge
constexpr int kTailTip = 16;   // the pointer's tip, from the balloon's left edge
constexpr int kTailRight = 30; // where it ends
constexpr int kPad = 8;
constexpr int kGap = 2; // between the field and the pointer's tip
} // namespace

FieldNotice::FieldNotice(QWidget* parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus) {
    setObjectName(QStringLiteral("FieldNotice"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Opaque, with its own shape as a mask: a desktop without a compositor
    // would draw a translucent window's corners black.
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    timer_.setSingleShot(true);
    timer_.setInterval(kShowMs);
    connect(&timer_, &QTimer::timeout, this, &QWidget::hide);
}

QPainterPath FieldNotice::shape() const {
    const double top = tailOnTop_ ? kTail : 0;
    QPainterPath path;
    path.addRoundedRect(QRectF(0.5, top + 0.5, width() - 1.0, height() - kTail - 1.0), 6, 6);
    QPainterPath tail;
    if (tailOnTop_) {
        tail.moveTo(kTailTip, 0.5);
        tail.lineTo(kTailLeft, kTail + 1);
        tail.lineTo(kTailRight, kTail + 1);
    } else {
        tail.moveTo(kTailTip, height() - 0.5);
        tail.lineTo(kTailLeft, height() - kTail - 1);
        tail.lineTo(kTailRight, height() - kTail - 1);
    }
    tail.closeSubpath();
    return path.united(tail);
}

void FieldNotice::showAt(QWidget* control, const QString& message) {
    message_ = message;
    const QRect textRect = QFontMetrics(font()).boundingRect(QRect(0, 0, kWidth - 2 * kPad, 1000),
                                                             Qt::TextWordWrap, message);
    const int height = kTail + kPad + 24 + textRect.height() + kPad;
    tailOnTop_ = true;
    resize(kWidth, height);
    if (control) {
        // Below the field, pointing up at it, never over it; above it when the
        // screen ends under the field.
        const QRect field(control->mapToGlobal(QPoint(0, 0)), control->size());
        QScreen* screen = control->screen() ? control->screen() : QGuiApplication::primaryScreen();
        const QRect area = screen ? screen->availableGeometry() : QRect();
        int x = field.left() + 10 - kTailTip;
        int y = field.bottom() + 1 + kGap;
        if (area.isValid()) {
            if (y + height > area.bottom() + 1 && field.top() - kGap - height >= area.top()) {
                tailOnTop_ = false;
                y = field.top() - kGap - height;
            }
            x = qBound(area.left(), x, qMax(area.left(), area.right() + 1 - kWidth));
        }
        move(x, y);
    }
    setMask(QRegion(shape().toFillPolygon().toPolygon()));
    update();
    show();
    raise();
    timer_.start();
}

void FieldNotice::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(theme::kNoticeBackground));
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(theme::kNoticeBorder), 1));
    p.setBrush(QColor(theme::kNoticeBackground));
    p.drawPath(shape());
    const int top = (tailOnTop_ ? kTail : 0) + kPad;
    p.drawImage(QRect(kPad, top, 16, 16), artwork::kindPicture(KindError));
    QFont bold = font();
    bold.setBold(true);
    p.setFont(bold);
    p.setPen(Qt::black);
    p.drawText(QRect(kPad + 22, top, width() - 2 * kPad - 22, 18), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Problema !"));
    p.setFont(font());
    p.drawText(QRect(kPad, top + 24, width() - 2 * kPad, height() - top - 24), Qt::TextWordWrap,
               message_);
}

} // namespace corvalis
