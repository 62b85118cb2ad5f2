// The password prompt "Autentificare" (object name "Form5"): one masked edit
// and the buttons "&Verifica" and "&Inchide". Enter verifies, Escape closes.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;

namespace corvalis {

class PasswordPrompt : public QDialog {
    Q_OBJECT
public:
    explicit PasswordPrompt(QWidget* parent = nullptr);

    // Clears the edit and the confirmed mark, shows modally; true when
    // "&Verifica" (or Enter) closed it, with the typed text in `text`.
    bool InputQuery2(QString* text);

    // Clears the edit and the confirmed mark (what InputQuery2 does before showing).
    void reset();
    bool confirmed() const { return confirmed_; }
    QString text() const;

private:
    QLineEdit* edit_ = nullptr;
    QLabel* label_ = nullptr;
    bool confirmed_ = false;
};

} // namespace corvalis
