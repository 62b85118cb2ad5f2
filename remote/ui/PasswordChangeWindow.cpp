/*
 * Builds a modal dialog with one masked, upper-casing password field and two buttons.
 * ShowPasswordChange resets the field through prepareShow, runs the dialog and returns true only
 * when memoButClick accepted it; newPassword then reads the cleaned text. The cancel button and
 * closing both reject, so the caller gets false.
 */
#include "remote/ui/PasswordChangeWindow.h"

#include "core/Helpers.h"
#include "core/Prompter.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace corvalis {

namespace {
// Capitals only: typed letters are shown upper case.
class UpperEdit : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    // Only a key whose text changes under toUpper is rewritten: typing 'a' inserts 'A' and the
    // event goes no further. Digits, capitals and keys with no text, such as the arrows, go to the
    // normal handler.
    void keyPressEvent(QKeyEvent* e) override {
        if (!e->text().isEmpty() && e->text() != e->text().toUpper()) {
            insert(e->text().toUpper());
            return;
        }
        QLineEdit::keyPressEvent(e);
    }
};
} // namespace

PasswordChangeWindow::PasswordChangeWindow(Prompter& prompter, QWidget* parent)
    : QDialog(parent), prompter_(prompter) {
    setObjectName(QStringLiteral("EditPassF"));
    setWindowTitle(QStringLiteral("Schimbare parola"));
    setFixedSize(344, 147);
    auto* v = new QVBoxLayout(this);
    v->addWidget(new QLabel(QStringLiteral("Parola noua"), this));
    PassN = new UpperEdit(this);
    PassN->setObjectName(QStringLiteral("PassN"));
    PassN->setMaxLength(40);
    PassN->setEchoMode(QLineEdit::Password);
    v->addWidget(PassN);
    auto* h = new QHBoxLayout;
    MemoBut = new QPushButton(QStringLiteral("&Memoreaza"), this);
    MemoBut->setObjectName(QStringLiteral("MemoBut"));
    CloseBut = new QPushButton(QStringLiteral("&Renunt"), this);
    CloseBut->setObjectName(QStringLiteral("CloseBut"));
    // Neither button becomes the default when focused, which leaves Enter to the field's
    // returnPressed handler below.
    MemoBut->setAutoDefault(false);
    CloseBut->setAutoDefault(false);
    h->addWidget(MemoBut);
    h->addWidget(CloseBut);
    v->addLayout(h);
    connect(MemoBut, &QPushButton::clicked, this, &PasswordChangeWindow::memoButClick);
    connect(CloseBut, &QPushButton::clicked, this, &QDialog::reject);
    // Enter in the field moves on to the next control.
    connect(PassN, &QLineEdit::returnPressed, this, [this] { focusNextChild(); });
}

void PasswordChangeWindow::prepareShow() {
    PassN->clear();
    PassN->setFocus();
    // Resetting the stored result keeps a result from an earlier showing from being read as this
    // one's.
    setResult(QDialog::Rejected);
}

QString PasswordChangeWindow::newPassword() const {
    return PassN->text();
}

bool PasswordChangeWindow::ShowPasswordChange() {
    prepareShow();
    return exec() == QDialog::Accepted;
}

void PasswordChangeWindow::memoButClick() {
    // The cleaned text is written back, so newPassword returns exactly what was checked. When it
    // cleans to empty, the notice is shown and the dialog stays open.
    PassN->setText(CleanText(PassN->text()));
    if (PassN->text().isEmpty()) {
        prompter_.fieldNotice(PassN, QStringLiteral("Nu ati scris nicio parola!"));
        return;
    }
    accept();
}

} // namespace corvalis
