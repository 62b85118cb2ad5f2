// The register by keyboard alone: Enter on a row opens it for editing, Delete
// asks to delete it (Enter on that question answers Nu), Ctrl+F goes to
// "Cauta in denumire"; F2 adds, as before. The keys are written in the
// tooltips of the buttons they press. It works the window's named controls
// and presses its buttons, so a key does exactly what the button does.
#pragma once

#include <QObject>

class QWidget;

namespace corvalis {

class RegisterKeys : public QObject {
public:
    // `window`: the register window, with its controls SMDBGrid3, NumeP,
    // AddConB, EditConB and DelConB. Lives as long as the window.
    explicit RegisterKeys(QWidget* window);
};

} // namespace corvalis
