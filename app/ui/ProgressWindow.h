// The progress window (object name "Contor"): a borderless box with a text `Descr` and a
// bar `Bar`, shown over the window that started a long operation, which it
// disables until HideProgress. It is also the ProgressSink the windows pass
// to long operations.
#pragma once

#include "core/Progress.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QProgressBar;

namespace corvalis {

class ProgressWindow : public QWidget, public ProgressSink {
    Q_OBJECT
public:
    explicit ProgressWindow(QWidget* parent = nullptr);

    void ShowProgress() override;
    void HideProgress() override;

    // The window disabled by ShowProgress; null while hidden.
    QWidget* disabledWindow() const { return disabled_; }

    // ProgressSink
    void describe(const QString& text) override;
    void setMaximum(int maximum) override;
    void setValue(int value) override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QLabel* Descr = nullptr;
    QProgressBar* Bar = nullptr;
    QPointer<QWidget> disabled_;
};

} // namespace corvalis
