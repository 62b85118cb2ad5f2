// Where long operations report how far they are. Windows pass the progress
// window; tests and the command line pass NullProgress. Implementations let
// pending window messages through so the screen stays painted.
#pragma once

#include <QString>

namespace corvalis {

class ProgressSink {
public:
    virtual ~ProgressSink() = default;
    virtual void describe(const QString& text) = 0; // the text above the bar
    virtual void setMaximum(int maximum) = 0;
    virtual void setValue(int value) = 0;
    // Shows the progress window over the window in front, which it disables,
    // and hides it again, enabling that window. A sink without a window (tests,
    // the command line) ignores both.
    virtual void ShowProgress() {}
    virtual void HideProgress() {}
};

class NullProgress final : public ProgressSink {
public:
    void describe(const QString&) override {}
    void setMaximum(int) override {}
    void setValue(int) override {}
};

} // namespace corvalis
