/*
 * Builds a fixed 400×192 start-up window: labels and a progress bar are laid over artwork painted
 * at the window's size. Showing the window lets pending events through, then starts a one-shot
 * 1000 ms timer whose timeout emits startRequested. The StartupView overrides let the start-up
 * sequence update the status text and progress and pump events while it runs.
 */
#include "app/ui/StartupWindow.h"

#include "core/Theme.h"
#include "resources/artwork/Artwork.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QScreen>

namespace corvalis {

// The Dialog, CustomizeWindowHint and WindowTitleHint flags together keep a title bar, and
// WindowStaysOnTopHint keeps the window above others.
StartupWindow::StartupWindow(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Start..."));
    setFixedSize(400, 192);
    setCursor(Qt::WaitCursor);

    VersionL = new QLabel(VersionLabel(), this);
    VersionL->setObjectName(QStringLiteral("VersionL"));
    VersionL->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    VersionL->setGeometry(200, 8, 190, 20);
    QFont bold = VersionL->font();
    bold.setBold(true);
    VersionL->setFont(bold);
    VersionL->setStyleSheet(QStringLiteral("color: white; background: transparent;"));

    auto* product = new QLabel(QStringLiteral("CORVALIS"), this);
    QFont big = bold;
    big.setPixelSize(34);
    product->setFont(big);
    product->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    product->setGeometry(20, 40, 360, 44);
    auto* subtitle = new QLabel(QStringLiteral("Programul de investitii publice"), this);
    // The theme colour becomes a "#rrggbb" name so it can go into the style sheet.
    subtitle->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                                .arg(QColor(theme::kHeaderBand).name()));
    subtitle->setGeometry(22, 84, 360, 18);

    StatusL = new QLabel(QStringLiteral("Incarcare date"), this);
    StatusL->setObjectName(QStringLiteral("StatusL"));
    StatusL->setGeometry(20, 136, 360, 18);
    StatusL->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(20, 158, 360, 16);
    // The 0..100 range is only a start: setProgressMaximum replaces the top once the sequence
    // knows its step count.
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);

    Timer1.setSingleShot(true);
    Timer1.setInterval(1000);
    // The lambda stops the timer even though it is single-shot, then emits the signal that starts
    // the sequence.
    connect(&Timer1, &QTimer::timeout, this, [this] {
        Timer1.stop();
        emit startRequested();
    });
    // This centres the window on the usable screen area: with a centre of (960,540) and
    // rect().center() of (199,95), the window moves to (761,445); nothing moves when there is no
    // primary screen.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void StartupWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The picture is requested at the current size on each paint, and the transparent label
    // backgrounds let it show through.
    p.drawImage(rect(), artwork::startupPicture(width(), height()));
}

void StartupWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Pending events are processed so the window is painted before the one-second countdown
    // begins.
    QApplication::processEvents();
    Timer1.start();
}

void StartupWindow::setStatus(const QString& text) {
    StatusL->setText(text);
}
void StartupWindow::setProgressMaximum(int maximum) {
    ProgressBar1->setMaximum(maximum);
}
void StartupWindow::setProgress(int value) {
    ProgressBar1->setValue(value);
}
void StartupWindow::letMessagesThrough() {
    // The sequence calls this between steps so label and bar changes get repainted while it keeps
    // control.
    QApplication::processEvents();
}

} // namespace corvalis
