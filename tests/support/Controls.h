// Finding a window's controls in tests: by object name, as a clerk's
// keyboard and mouse would reach them, never through public members.
#pragma once

#include <QObject>
#include <QString>
#include <gtest/gtest.h>

namespace corvalis::test {

// A window's control found by its object name; the test fails when it is missing.
template <class T> T* child(const QObject& window, const char* name) {
    T* control = window.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(control, nullptr) << name;
    return control;
}

} // namespace corvalis::test
