// The password change window ("Schimbare parola").
#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace corvalis {
class Prompter;

class TEditPassF : public QDialog {
    Q_OBJECT
public:
    explicit TEditPassF(Prompter& prompter, QWidget* parent = nullptr);

    // Empties the field, focuses it and shows the window modally; true when
    // the user confirmed a new password (then in PassN).
    bool ShowPasswordChange();
    // The halves of ShowPasswordChange around the modal showing (tests).
    void prepareShow();

    QLineEdit* PassN = nullptr;
    QPushButton* MemoBut = nullptr;
    QPushButton* CloseBut = nullptr;

    void MemoButClick();

private:
    Prompter& prompter_;
};

} // namespace corvalis
