// Walking a window with the keyboard as a clerk does: Tab and Shift+Tab sent
// as real key events to whatever has the focus, recording where it lands.
#pragma once

#include <QApplication>
#include <QStringList>
#include <QTest>
#include <QWidget>

namespace corvalis::test {

// The object name of the focused control: the focus may sit in an inner part
// of a compound control (the edit of a date field), so the nearest named
// ancestor that is not one of Qt's inner parts counts.
inline QString focusName() {
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        const QString name = w->objectName();
        if (!name.isEmpty() && !name.startsWith(QStringLiteral("qt_")))
            return name;
    }
    return {};
}

// Shows `window` active, focuses `start`, then presses Tab (Shift+Tab when
// `back`) `steps` times; the names the focus visits, `start` first.
inline QStringList tabWalk(QWidget& window, QWidget* start, int steps, bool back = false) {
    if (!window.isVisible())
        window.show();
    QApplication::setActiveWindow(&window);
    start->setFocus(Qt::TabFocusReason);
    QStringList names{focusName()};
    for (int i = 0; i < steps; ++i) {
        QWidget* at = QApplication::focusWidget();
        QTest::keyClick(at ? at : &window, Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
        names << focusName();
    }
    return names;
}

} // namespace corvalis::test
