/*
 * Builds the suggestion dialog and runs one send per showing. prepareShow fills the contact fields
 * from the machine settings, taking the locality from unitPlace when none is stored; the modal
 * loop lets the user edit; sendSuggestion checks the fields, sends the query to the hosts and
 * accepts. finishShow then reads the attempted_ and sent_ flags that sendSuggestion left: on
 * success it stores the contact fields and clears the message, on failure it reports a connection
 * problem, and with no attempt it says nothing. ShowSuggestionForm calls prepareShow, exec and
 * finishShow in that order, and tests call the same three steps one at a time.
 */
#include "remote/ui/SuggestionWindow.h"

#include "core/ErrorReport.h"
#include "core/Helpers.h"
#include "core/Progress.h"
#include "core/Prompter.h"
#include "core/Settings.h"
#include "remote/client/SuggestionSender.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace corvalis {

namespace {
// Creates a named line edit limited to maxLength characters. With upper set, each user edit is
// turned to upper case and the cursor is put back where it was, so typing "ab" into the middle of
// "XY" shows "XABY" with the cursor after "B". textEdited is not emitted by setText, so the
// correction does not trigger itself again.
QLineEdit* edit(QWidget* parent, const char* name, int maxLength, bool upper) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setMaxLength(maxLength);
    if (upper)
        QObject::connect(e, &QLineEdit::textEdited, e, [e](const QString& t) {
            // Comparing first leaves the text and cursor alone when the edit is already upper
            // case.
            if (t != t.toUpper()) {
                const int at = e->cursorPosition();
                e->setText(t.toUpper());
                e->setCursorPosition(at);
            }
        });
    return e;
}
} // namespace

SuggestionWindow::SuggestionWindow(const RunContext& run, const Settings& settings,
                                   Prompter& prompter, remote::RemoteHosts hosts, QWidget* parent)
    : QDialog(parent), run_(run), settings_(settings), prompter_(prompter),
      hosts_(std::move(hosts)) {
    setObjectName(QStringLiteral("Sugestii"));
    setWindowTitle(QStringLiteral("Trimitere sugestie"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
    auto* v = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    nume = edit(this, "nume", 60, false);
    telefon_fax = edit(this, "telefon_fax", 10, true);
    mail = edit(this, "mail", 60, false);
    comuna = edit(this, "comuna", 60, true);
    auto* phone = new QHBoxLayout;
    phone->addWidget(telefon_fax);
    phone->addWidget(new QLabel(QStringLiteral("ex: 0232123456"), this));
    form->addRow(QStringLiteral("Numele dvs."), nume);
    form->addRow(QStringLiteral("Telefon"), phone);
    form->addRow(QStringLiteral("Email"), mail);
    form->addRow(QStringLiteral("Localitate / Judet"), comuna);
    v->addLayout(form);
    v->addWidget(new QLabel(QStringLiteral("Sugestia dvs."), this));
    produs = new QPlainTextEdit(this);
    produs->setObjectName(QStringLiteral("produs"));
    produs->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    produs->setTabChangesFocus(true); // Tab moves on to the buttons, as in every field
    v->addWidget(produs);
    auto* h = new QHBoxLayout;
    MemoBut = new QPushButton(QStringLiteral("&Trimite sugestia"), this);
    MemoBut->setObjectName(QStringLiteral("MemoBut"));
    CloseBut = new QPushButton(QStringLiteral("&Renunt"), this);
    CloseBut->setObjectName(QStringLiteral("CloseBut"));
    // With autoDefault off, Return in a field does not press the send button; the connection below
    // turns Return into a move to the next field instead.
    for (QPushButton* b : {MemoBut, CloseBut}) {
        b->setAutoDefault(false);
        h->addWidget(b);
    }
    v->addLayout(h);
    setTabOrder(nume, telefon_fax);
    setTabOrder(telefon_fax, mail);
    setTabOrder(mail, comuna);
    setTabOrder(comuna, produs);
    setTabOrder(produs, MemoBut);
    setTabOrder(MemoBut, CloseBut);
    for (QLineEdit* e : {nume, telefon_fax, mail, comuna})
        connect(e, &QLineEdit::returnPressed, this, [this] { focusNextChild(); });
    connect(MemoBut, &QPushButton::clicked, this, &SuggestionWindow::sendSuggestion);
    connect(CloseBut, &QPushButton::clicked, this, &QDialog::reject);
}

void SuggestionWindow::prepareShow() {
    // Both flags are reset at each showing, so finishShow reports only this showing's outcome.
    attempted_ = false;
    sent_ = false;
    setWindowTitle(QStringLiteral("Trimitere sugestie"));
    telefon_fax->setText(settings_.ReadMachineSetting(keys::Telefon_fax));
    mail->setText(settings_.ReadMachineSetting(keys::Mail));
    nume->setText(settings_.ReadMachineSetting(keys::SugestieNume));
    comuna->setText(settings_.ReadMachineSetting(keys::SugestieComuna));
    // The locality is prefilled only when the stored value is blank and the hook is set; a place
    // ("A", "B") gives "A / B".
    if (comuna->text().trimmed().isEmpty() && unitPlace) {
        const auto place = unitPlace();
        comuna->setText(place.first + QStringLiteral(" / ") + place.second);
    }
    nume->setFocus();
}

bool SuggestionWindow::finishShow() {
    if (!attempted_)
        return false;
    if (sent_) {
        // The contact details are stored only after a successful send, so after a failed send the
        // previously stored ones stay.
        runAction(prompter_, QStringLiteral("Transmitere Sugestie"), [&] {
            settings_.WriteMachineSetting(keys::SugestieNume, nume->text());
            settings_.WriteMachineSetting(QStringLiteral("telefon_fax"), telefon_fax->text());
            settings_.WriteMachineSetting(QStringLiteral("mail"), mail->text());
            settings_.WriteMachineSetting(keys::SugestieComuna, comuna->text());
        });
        // Only a successful send clears the message. prepareShow does not touch produs, so after a
        // failure the text is still there at the next showing.
        produs->clear();
        prompter_.Mesaj(
            QStringLiteral("Transmitere Sugestie"),
            QStringLiteral("Mesajul a fost transmis!\nRaspunsul il veti primi in curand in "
                           "emailul dvs. sau la telefon.\nVa multumim!"),
            BtnOK, KindInformation);
    } else {
        prompter_.Mesaj(
            QStringLiteral("Transmitere Sugestie"),
            QStringLiteral("Mesajul nu poate fi transmis!\nVerificati daca aveti internet sau "
                           "daca nu ati restrictionat accesul la internet al programului!"),
            BtnOK, KindError);
    }
    return sent_;
}

bool SuggestionWindow::ShowSuggestionForm() {
    prepareShow();
    // The exec result is ignored because the outcome comes from the flags. Closing with Renunt or
    // the close button leaves attempted_ false, so finishShow returns false without any message.
    exec();
    return finishShow();
}

void SuggestionWindow::sendSuggestion() {
    // checkSuggestion may rewrite f.nume and f.telefon_fax, which are copied back below.
    // check.field names the field to fix, or None when every field passes.
    remote::SuggestionFields f{nume->text(), telefon_fax->text(), mail->text(), comuna->text(),
                               produs->toPlainText()};
    const remote::SuggestionCheck check = remote::checkSuggestion(f);
    nume->setText(f.nume);
    // The name is always written back, but the phone is written back only when the name is not the
    // failing field.
    if (check.field != remote::SuggestionField::Nume)
        telefon_fax->setText(f.telefon_fax);
    QWidget* at = nullptr;
    switch (check.field) {
    case remote::SuggestionField::Nume:
        at = nume;
        break;
    case remote::SuggestionField::Telefon:
        at = telefon_fax;
        break;
    case remote::SuggestionField::Mail:
        at = mail;
        break;
    case remote::SuggestionField::Produs:
        at = produs;
        break;
    case remote::SuggestionField::None:
        break;
    }
    // When a field fails, a notice is anchored on it and the dialog stays open. Nothing is sent
    // and attempted_ stays false.
    if (at) {
        prompter_.fieldNotice(at, check.notice);
        return;
    }
    const QString query = remote::buildSuggestionQuery(f);
    // The progress window stands over this one (which it disables) while the
    // server is awaited: the bar at 1 of 2 until the answer comes.
    setEnabled(false);
    if (progress) {
        progress->ShowProgress();
        progress->describe(QStringLiteral("Transmit mesajul..."));
        progress->setMaximum(2);
        progress->setValue(1);
    }
    // The flag is set before sending, so a send that returns false still leads finishShow to the
    // error message.
    attempted_ = true;
    // When hostsSource is set, its result replaces hosts_ and is used for this send and every
    // later one.
    if (hostsSource)
        hosts_ = hostsSource();
    // The send returns its result directly, so the disabled dialog cannot take a second click
    // until it is done.
    sent_ = remote::sendSuggestion(hosts_, run_.workFolder, query);
    if (progress) {
        progress->setValue(2);
        progress->HideProgress();
    }
    setEnabled(true);
    // The dialog is accepted whether or not the send worked; finishShow reports the outcome after
    // exec returns.
    accept();
}

} // namespace corvalis
