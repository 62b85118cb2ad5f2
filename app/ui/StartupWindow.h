// The start-up window "Start..." (object name "Form1"): a picture, the version label and the
// status of the start-up sequence, which its one-shot timer starts 1000 ms
// after the window is shown.
#pragma once

#include "app/startup/Startup.h"

#include <QTimer>
#include <QWidget>

class QLabel;
class QProgressBar;

namespace corvalis {

class StartupWindow : public QWidget, public StartupView {
    Q_OBJECT
public:
    explicit StartupWindow(QWidget* parent = nullptr);

    void setStatus(const QString& text) override;
    void setProgressMaximum(int maximum) override;
    void setProgress(int value) override;
    void letMessagesThrough() override;

signals:
    // The timer fired: run the start-up sequence (once).
    void startRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* VersionL = nullptr;
    QLabel* StatusL = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QTimer Timer1;
};

} // namespace corvalis
