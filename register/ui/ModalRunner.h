// How a dialog of the register is shown modally. The program runs QDialog::exec;
// window tests install a runner that works the dialog's named controls and
// returns its result, so no test ever waits on a real modal loop.
#pragma once

#include <QDialog>
#include <functional>

namespace corvalis {

using ModalRunner = std::function<int(QDialog&)>;

inline int runModal(const ModalRunner& runner, QDialog& dialog) {
    return runner ? runner(dialog) : dialog.exec();
}

} // namespace corvalis
