#include "app/ui/DateField.h"

#include "core/Clock.h"
#include "core/Dates.h"
#include "core/Theme.h"

#include <QAction>
#include <QCalendarWidget>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QScreen>

namespace corvalis {

namespace {

// A small calendar leaf for the field's button: a frame, a dark top band and
// a grid of days.
QIcon calendarIcon() {
    QPixmap leaf(16, 16);
    leaf.fill(Qt::transparent);
    QPainter p(&leaf);
    const QColor ink(theme::kMessageText);
    p.fillRect(QRect(1, 2, 14, 13), Qt::white);
    p.fillRect(QRect(1, 2, 14, 4), ink);
    p.setPen(ink);
    p.drawRect(QRect(1, 2, 13, 12));
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 4; ++col)
            p.fillRect(QRect(3 + col * 3, 7 + row * 2, 2, 1), ink);
    return QIcon(leaf);
}

} // namespace

DateField::DateField(QWidget* parent) : QLineEdit(parent) {
    // Digits with or without separators, blanks around a pasted date; what
    // they mean is decided when the date is read.
    setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9./\\- ]{0,16}")), this));
    setPlaceholderText(QStringLiteral("zz.ll.aaaa"));
    QAction* drop = addAction(calendarIcon(), QLineEdit::TrailingPosition);
    drop->setObjectName(QStringLiteral("CalendarAction"));
    drop->setToolTip(QStringLiteral("Alegeti data din calendar (Alt+Jos)"));
    connect(drop, &QAction::triggered, this, &DateField::showCalendar);

    calendar_ = new QCalendarWidget(this);
    calendar_->setObjectName(QStringLiteral("Calendar"));
    calendar_->setWindowFlags(Qt::Popup);
    calendar_->setFirstDayOfWeek(Qt::Monday);
    calendar_->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar_->installEventFilter(this);
    connect(calendar_, &QCalendarWidget::clicked, this, &DateField::pick);
    connect(calendar_, &QCalendarWidget::activated, this, &DateField::pick);
}

QDate DateField::date() const {
    return parseTypedDate(text());
}

void DateField::setDate(const QDate& date) {
    setText(date.isValid() ? date.toString(QStringLiteral("dd.MM.yyyy")) : QString());
}

void DateField::showCalendar() {
    const QDate shown = date();
    calendar_->setSelectedDate(shown.isValid() ? shown : today());
    calendar_->adjustSize();
    QPoint at = mapToGlobal(QPoint(0, height()));
    if (QScreen* screen = this->screen()) {
        // Above the field when there is no room under it.
        const QRect area = screen->availableGeometry();
        if (at.y() + calendar_->height() > area.bottom())
            at.setY(mapToGlobal(QPoint(0, 0)).y() - calendar_->height());
        at.setX(qBound(area.left(), at.x(), area.right() - calendar_->width()));
    }
    calendar_->move(at);
    calendar_->show();
    calendar_->setFocus(Qt::PopupFocusReason);
}

void DateField::pick(const QDate& date) {
    setDate(date);
    calendar_->hide();
    setFocus(Qt::PopupFocusReason);
    selectAll();
}

void DateField::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F4 ||
        (event->key() == Qt::Key_Down && (event->modifiers() & Qt::AltModifier))) {
        showCalendar();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void DateField::focusOutEvent(QFocusEvent* event) {
    // A date typed without dots, or with one-digit day or month, is shown as
    // it is stored once the field is left.
    const QDate typed = date();
    if (typed.isValid() && event->reason() != Qt::PopupFocusReason)
        setDate(typed);
    QLineEdit::focusOutEvent(event);
}

bool DateField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == calendar_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        calendar_->hide();
        setFocus(Qt::PopupFocusReason);
        return true;
    }
    return QLineEdit::eventFilter(watched, event);
}

} // namespace corvalis
