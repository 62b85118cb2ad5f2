/*
 * Draws and drives the floating progress box. ShowProgress resets the bar, disables the active
 * window and centres the box on the primary screen. The ProgressSink calls update the text and the
 * bar, pumping the event loop so changes appear during a long synchronous job. HideProgress hides
 * the box and re-enables the window it disabled.
 */
#include "app/ui/ProgressWindow.h"

#include "core/Theme.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QScreen>

namespace corvalis {

ProgressWindow::ProgressWindow(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("Contor"));
    setFixedSize(323, 74);
    setCursor(Qt::WaitCursor);
    Descr = new QLabel(this);
    Descr->setObjectName(QStringLiteral("Descr"));
    Descr->setGeometry(16, 16, 291, 16);
    QFont f = Descr->font();
    f.setBold(true);
    Descr->setFont(f);
    Bar = new QProgressBar(this);
    Bar->setObjectName(QStringLiteral("Bar"));
    Bar->setGeometry(16, 32, 289, 25);
    Bar->setRange(0, 100);
    Bar->setValue(0);
}

void ProgressWindow::paintEvent(QPaintEvent*) {
    // The centre shade in the middle to the edge shade at both edges, in 32 stripes.
    QPainter p(this);
    const QColor a(theme::kProgressCentre), b(theme::kProgressEdge);
    const int n = 32;
    const double half = width() / 2.0, step = half / n;
    for (int i = 0; i < n; ++i) {
        // t runs from 0 to 1 over 31 steps; at width 323, half is 161.5 and each stripe about 5.05
        // pixels, so stripe 0 meets the middle in the centre shade and stripe 31 reaches the edges
        // in the edge shade.
        const double t = double(i) / (n - 1);
        const QColor c = QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                                          float(a.greenF() + (b.greenF() - a.greenF()) * t),
                                          float(a.blueF() + (b.blueF() - a.blueF()) * t));
        // Each stripe is mirrored on both sides of the middle and drawn one pixel wider than its
        // step, so fractional edges leave no gaps.
        p.fillRect(QRectF(half + i * step, 0, step + 1, height()), c);
        p.fillRect(QRectF(half - (i + 1) * step, 0, step + 1, height()), c);
    }
}

void ProgressWindow::ShowProgress() {
    Bar->setValue(0);
    // Events are pumped before the visibility check so the reset bar is painted even when the box
    // is already up.
    QApplication::processEvents();
    // A repeated call while visible only resets the bar, so the window disabled first is kept and
    // restored once.
    if (isVisible())
        return;
    QWidget* active = QApplication::activeWindow();
    if (active && active != this) {
        disabled_ = active;
        active->setEnabled(false);
        active->setCursor(Qt::WaitCursor);
    }
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    show();
    QApplication::processEvents();
}

void ProgressWindow::HideProgress() {
    if (!isVisible())
        return;
    hide();
    QApplication::processEvents();
    // disabled_ is a QPointer, so a window destroyed while the box was up reads as null here and
    // is skipped.
    if (disabled_) {
        disabled_->setEnabled(true);
        disabled_->unsetCursor();
        if (disabled_->isVisible())
            disabled_->setFocus();
        QApplication::processEvents();
    }
    disabled_ = nullptr;
}

void ProgressWindow::describe(const QString& text) {
    Descr->setText(text);
    QApplication::processEvents();
}

// Unlike the other sink calls this one does not pump events; the new range shows at the next
// setValue or repaint.
void ProgressWindow::setMaximum(int maximum) {
    Bar->setMaximum(maximum);
}

void ProgressWindow::setValue(int value) {
    Bar->setValue(value);
    QApplication::processEvents();
}

} // namespace corvalis
