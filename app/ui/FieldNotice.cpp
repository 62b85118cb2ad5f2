#include "app/ui/FieldNotice.h"

#include "core/Prompter.h"
#include "core/Theme.h"
#include "resources/artwork/Artwork.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace corvalis {

namespace {
constexpr int kWidth = 300;
constexpr int kTail = 12; // height of the pointer under the balloon's top edge
constexpr int kPad = 8;
} // namespace

FieldNotice::FieldNotice(QWidget* parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus) {
    setObjectName(QStringLiteral("FieldNotice"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    timer_.setSingleShot(true);
    timer_.setInterval(kShowMs);
    connect(&timer_, &QTimer::timeout, this, &QWidget::hide);
}

void FieldNotice::showAt(QWidget* control, const QString& message) {
    message_ = message;
    QFont bold = font();
    bold.setBold(true);
    const QRect textRect = QFontMetrics(font()).boundingRect(QRect(0, 0, kWidth - 2 * kPad, 1000),
                                                             Qt::TextWordWrap, message);
    const int height = kTail + kPad + 24 + textRect.height() + kPad;
    resize(kWidth, height);
    if (control) {
        // The pointer touches a spot 10 pixels inside the control's top-left corner.
        const QPoint spot = control->mapToGlobal(QPoint(10, 10));
        move(spot.x() - 16, spot.y());
    }
    update();
    show();
    raise();
    timer_.start();
}

void FieldNotice::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    const QRectF body(0.5, kTail + 0.5, width() - 1.0, height() - kTail - 1.0);
    path.addRoundedRect(body, 6, 6);
    QPainterPath tail;
    tail.moveTo(16, 0.5);
    tail.lineTo(14, kTail + 1);
    tail.lineTo(30, kTail + 1);
    tail.closeSubpath();
    path = path.united(tail);
    p.setPen(QPen(QColor(theme::kNoticeBorder), 1));
    p.setBrush(QColor(theme::kNoticeBackground));
    p.drawPath(path);
    p.drawImage(QRect(kPad, kTail + kPad, 16, 16), artwork::kindPicture(KindError));
    QFont bold = font();
    bold.setBold(true);
    p.setFont(bold);
    p.setPen(Qt::black);
    p.drawText(QRect(kPad + 22, kTail + kPad, width() - 2 * kPad - 22, 18),
               Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Problema !"));
    p.setFont(font());
    p.drawText(QRect(kPad, kTail + kPad + 24, width() - 2 * kPad, height()), Qt::TextWordWrap,
               message_);
}

} // namespace corvalis
