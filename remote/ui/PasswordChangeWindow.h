// The password change window "Schimbare parola" (object name "EditPassF") of
// the remote backup account.
#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace corvalis {
class Prompter;

class PasswordChangeWindow : public QDialog {
    Q_OBJECT
public:
    explicit PasswordChangeWindow(Prompter& prompter, QWidget* parent = nullptr);

    // Empties the field, focuses it and shows the window modally; true when
    // the user confirmed a new password (then newPassword()).
    bool ShowPasswordChange();
    // The halves of ShowPasswordChange around the modal showing (tests).
    void prepareShow();

    QString newPassword() const;

    void memoButClick();

private:
    Prompter& prompter_;
    QLineEdit* PassN = nullptr;
    QPushButton* MemoBut = nullptr;
    QPushButton* CloseBut = nullptr;
};

} // namespace corvalis
