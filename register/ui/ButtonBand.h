// The dark band at the foot of the register's dialogs, with the accepting
// button (the default, Enter) and the cancelling one on the right.
#pragma once

#include <QString>

class QDialog;
class QPushButton;
class QVBoxLayout;

namespace corvalis {

struct ButtonBand {
    QPushButton* accept = nullptr;
    QPushButton* cancel = nullptr;
};

// Adds the band to `root`; the cancelling button rejects the dialog.
ButtonBand addButtonBand(QDialog* dialog, QVBoxLayout* root, const QString& acceptText,
                         const QString& acceptName, const QString& cancelName);

} // namespace corvalis
