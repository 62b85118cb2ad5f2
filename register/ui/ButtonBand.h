// The frame of the register's dialogs (the editor and the picker): fixed
// size, the shared colours and font, and the dark band at their foot with the
// accepting button (the default, Enter) and the cancelling one on the right.
#pragma once

#include <QSize>
#include <QString>

#include <cstdint>

class QDialog;
class QPushButton;
class QVBoxLayout;

namespace corvalis {

struct ButtonBand {
    QPushButton* accept = nullptr;
    QPushButton* cancel = nullptr;
};

struct DialogFrame {
    QVBoxLayout* root = nullptr; // the whole dialog; the band goes at its end
    QVBoxLayout* body = nullptr; // the controls, above the band
};

// Gives `dialog` its name, fixed size, colours (`bandRgb` for the band) and
// font, and the two layouts its controls and band go into.
DialogFrame setUpDialogFrame(QDialog* dialog, const QString& objectName, QSize size,
                             uint32_t bandRgb);

// Adds the band to `root`; the cancelling button rejects the dialog.
ButtonBand addButtonBand(QDialog* dialog, QVBoxLayout* root, const QString& acceptText,
                         const QString& acceptName, const QString& cancelName);

} // namespace corvalis
