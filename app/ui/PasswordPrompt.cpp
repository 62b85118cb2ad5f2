/*
 * Builds the fixed-size modal password box and runs it: InputQuery2 clears it, shows it modally
 * and hands back the typed text only when the verify button closed it.
 */
#include "app/ui/PasswordPrompt.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace corvalis {

PasswordPrompt::PasswordPrompt(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Form5"));
    setWindowTitle(QStringLiteral("Autentificare"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(256, 121);
    setModal(true);
    label_ = new QLabel(QStringLiteral("Introduceti parola"), this);
    QFont f = label_->font();
    f.setBold(true);
    label_->setFont(f);
    label_->setGeometry(16, 12, 224, 18);
    edit_ = new QLineEdit(this);
    edit_->setObjectName(QStringLiteral("ParolaE"));
    edit_->setEchoMode(QLineEdit::Password);
    edit_->setGeometry(16, 36, 224, 24);
    auto* verify = new QPushButton(QStringLiteral("&Verifica"), this);
    verify->setObjectName(QStringLiteral("VerificaB"));
    verify->setGeometry(40, 78, 84, 27);
    // As the default button it is what Enter presses, so Enter confirms exactly like a click.
    verify->setDefault(true);
    auto* close = new QPushButton(QStringLiteral("&Inchide"), this);
    close->setObjectName(QStringLiteral("InchideB"));
    close->setGeometry(134, 78, 84, 27);
    // The flag is set before accept, because InputQuery2 reads the answer from confirmed_ rather
    // than from the value exec returns.
    connect(verify, &QPushButton::clicked, this, [this] {
        confirmed_ = true;
        accept();
    });
    // Closing or Escape rejects without setting confirmed_, so InputQuery2 returns false and
    // leaves the caller's text untouched.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

void PasswordPrompt::reset() {
    edit_->clear();
    confirmed_ = false;
    edit_->setFocus();
}

QString PasswordPrompt::text() const {
    return edit_->text();
}

// A null text pointer still gets the yes or no answer.
bool PasswordPrompt::InputQuery2(QString* text) {
    reset();
    exec();
    if (confirmed_ && text)
        *text = edit_->text();
    return confirmed_;
}

} // namespace corvalis
