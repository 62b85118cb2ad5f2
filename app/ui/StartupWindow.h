// The start-up window (TForm1) "Start...": a picture, the version label and the
// status of the start-up sequence, which its one-shot timer starts 1000 ms
// after the window is shown.
#pragma once

#include "app/startup/Startup.h"

#include <QTimer>
#include <QWidget>

class QLabel;
class QProgressBar;

namespace corvalis {

class TForm1 : public QWidget, public StartupView {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);

    void setStatus(const QString& text) override;
    void setProgressMaximum(int maximum) override;
    void setProgress(int value) override;
    void letMessagesThrough() override;

    QLabel* VersionL;
    QLabel* StatusL;
    QProgressBar* ProgressBar1;
    QTimer Timer1;

signals:
    // The timer fired: run the start-up sequence (once).
    void startRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

} // namespace corvalis
