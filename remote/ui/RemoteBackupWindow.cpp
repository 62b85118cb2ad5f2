/*
 * Builds the backup dialog as a column of fixed-height panels and switches between them through
 * ShowPanels. The flow is Login, then Code when the service wants a verification code, then
 * Account, and List for the stored copies. Each handler checks its fields, then runs one
 * RemoteSession call through call(), which sets the identity, shows the progress panel and reports
 * raised errors, failures and the service's messages. The handler reads the returned CallResult to
 * pick the next panel, and packing, restoring and ending the program go through hooks that may be
 * unset.
 */
#include "remote/ui/RemoteBackupWindow.h"

#include "core/Error.h"
#include "core/ErrorReport.h"
#include "core/Helpers.h"
#include "core/Prompter.h"
#include "core/Settings.h"
#include "core/Theme.h"
#include "remote/client/Credentials.h"
#include "remote/client/RemoteSession.h"
#include "remote/client/StocList.h"
#include "remote/ui/PasswordChangeWindow.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace corvalis {

namespace {

const QString kTransmit = QStringLiteral("Transmitere date");

// The fixed height matters: ShowPanels adds up the heights of the visible panels to size the
// dialog.
QFrame* panel(QWidget* parent, const char* name, int height) {
    auto* f = new QFrame(parent);
    f->setObjectName(QString::fromLatin1(name));
    f->setFixedHeight(height);
    f->setFrameShape(QFrame::StyledPanel);
    return f;
}

// autoDefault is off so that Enter in a line edit never clicks a button; the bold form is used for
// the two action buttons.
QPushButton* button(QWidget* parent, const char* name, const QString& text, bool bold = false) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    b->setCursor(Qt::PointingHandCursor);
    if (bold) {
        QFont f = b->font();
        f.setBold(true);
        b->setFont(f);
    }
    return b;
}

QLabel* boldLabel(QWidget* parent, const QString& text) {
    auto* l = new QLabel(text, parent);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

} // namespace

RemoteBackupWindow::RemoteBackupWindow(const RunContext& run, const Settings& settings,
                                       Prompter& prompter, remote::RemoteHosts hosts,
                                       QWidget* parent)
    : QDialog(parent), run_(run), settings_(settings), prompter_(prompter),
      session_(std::make_unique<remote::RemoteSession>(run, std::move(hosts))),
      passWindow_(std::make_unique<PasswordChangeWindow>(prompter, this)) {
    setObjectName(QStringLiteral("NetF"));
    setWindowTitle(QStringLiteral("BackUp"));
    setFixedWidth(480);
    setStyleSheet(
        QStringLiteral("QDialog#NetF { background: %1; color: %2; }")
            .arg(QColor(theme::kMessageBackground).name(), QColor(theme::kMessageText).name()));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    LoginP = panel(this, "LoginP", 129);
    {
        auto* g = new QGridLayout(LoginP);
        g->addWidget(boldLabel(LoginP, QStringLiteral("Contul dvs.:")), 0, 0, 1, 2);
        g->addWidget(new QLabel(QStringLiteral("E-mail"), LoginP), 1, 0);
        EmailE = new QLineEdit(LoginP);
        EmailE->setObjectName(QStringLiteral("EmailE"));
        EmailE->setMaxLength(100);
        g->addWidget(EmailE, 1, 1);
        g->addWidget(new QLabel(QStringLiteral("Parola"), LoginP), 2, 0);
        PassE = new QLineEdit(LoginP);
        PassE->setObjectName(QStringLiteral("PassE"));
        PassE->setMaxLength(40);
        PassE->setEchoMode(QLineEdit::Password);
        // textEdited fires only on user edits, not on setText, so the setText here does not
        // re-enter the handler and passwords filled in by prepareShow keep their case. The cursor
        // is restored because setText moves it to the end: 'AbC' with the cursor at 2 becomes
        // 'ABC' with the cursor still at 2.
        connect(PassE, &QLineEdit::textEdited, PassE, [this](const QString& t) {
            if (t != t.toUpper()) {
                const int at = PassE->cursorPosition();
                PassE->setText(t.toUpper());
                PassE->setCursorPosition(at);
            }
        });
        g->addWidget(PassE, 2, 1);
        MemoCB = new QCheckBox(QStringLiteral("Memoreaza-mi datele"), LoginP);
        MemoCB->setObjectName(QStringLiteral("MemoCB"));
        g->addWidget(MemoCB, 3, 0, 1, 2);
        LoginB = button(LoginP, "LoginB", QStringLiteral("Conectare la cont"));
        SendPassB = button(LoginP, "SendPassB", QStringLiteral("Trimte-mi parola pe email !"));
        // Hidden until a login reports a wrong password.
        SendPassB->setVisible(false);
        g->addWidget(LoginB, 1, 2);
        g->addWidget(SendPassB, 3, 2);
    }
    CodP = panel(this, "CodP", 96);
    {
        auto* g = new QGridLayout(CodP);
        g->addWidget(boldLabel(CodP, QStringLiteral("V-am trimis pe E-mail un cod de verificare!")),
                     0, 0, 1, 2);
        g->addWidget(new QLabel(QStringLiteral("Cod de verificare primit pe e-mail"), CodP), 1, 0);
        CodE = new QLineEdit(QStringLiteral("0"), CodP);
        CodE->setObjectName(QStringLiteral("CodE"));
        CodE->setMaxLength(8);
        // The validator accepts up to eight digits, but checkCodBClick refuses anything longer
        // than six characters.
        CodE->setValidator(new QIntValidator(0, 99999999, CodE));
        g->addWidget(CodE, 1, 1);
        CheckCodB = button(CodP, "CheckCodB", QStringLiteral("Verifica Codul din e-mail"));
        g->addWidget(CheckCodB, 2, 1);
    }
    ContP = panel(this, "ContP", 136);
    {
        auto* g = new QGridLayout(ContP);
        g->addWidget(boldLabel(ContP, QStringLiteral("Contul dvs.")), 0, 0, 1, 2);
        g->addWidget(new QLabel(QStringLiteral("E-mail"), ContP), 1, 0);
        EmailL = new QLabel(ContP);
        EmailL->setObjectName(QStringLiteral("EmailL"));
        g->addWidget(EmailL, 1, 1);
        g->addWidget(new QLabel(QStringLiteral("Parola"), ContP), 2, 0);
        g->addWidget(new QLabel(QStringLiteral("XXXXXXX"), ContP), 2, 1);
        g->addWidget(new QLabel(QStringLiteral("Data crearii"), ContP), 3, 0);
        DataL = new QLabel(ContP);
        DataL->setObjectName(QStringLiteral("DataL"));
        g->addWidget(DataL, 3, 1);
        PassChangeB = button(ContP, "PassChangeB", QStringLiteral("Schimba Parola"));
        g->addWidget(PassChangeB, 3, 2);
    }
    ActP = panel(this, "ActP", 128);
    {
        auto* a = new QVBoxLayout(ActP);
        SaveBut = button(ActP, "SaveBut", QStringLiteral("Salveaza o copie a datelor"), true);
        LoadBut = button(ActP, "LoadBut", QStringLiteral("Incarca o salvare anterioara"), true);
        a->addWidget(SaveBut);
        a->addWidget(LoadBut);
    }
    ListP = panel(this, "ListP", 213);
    {
        auto* l = new QVBoxLayout(ListP);
        Grid1 = new QTableView(ListP);
        Grid1->setObjectName(QStringLiteral("Grid1"));
        Grid1->setSelectionBehavior(QAbstractItemView::SelectRows);
        Grid1->setSelectionMode(QAbstractItemView::SingleSelection);
        Grid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
        Grid1->setAlternatingRowColors(true);
        Grid1->setTabKeyNavigation(false); // Tab leaves the list for its buttons
        Grid1->verticalHeader()->hide();
        model_ = new remote::StocModel(this);
        Grid1->setModel(model_);
        Grid1->horizontalHeader()->setStretchLastSection(true);
        l->addWidget(Grid1);
        auto* h = new QHBoxLayout;
        LoadSB = button(ListP, "LoadSB", QStringLiteral("Incarca datele in program"));
        DelSB = button(ListP, "DelSB", QStringLiteral("Sterge salvarea"));
        BackBut = button(ListP, "BackBut", QStringLiteral("Inapoi"));
        h->addWidget(LoadSB);
        h->addWidget(DelSB);
        h->addWidget(BackBut);
        l->addLayout(h);
    }
    ProgP = panel(this, "ProgP", 36);
    {
        auto* h = new QHBoxLayout(ProgP);
        ProgL = new QLabel(ProgP);
        ProgL->setObjectName(QStringLiteral("ProgL"));
        ProgBar = new QProgressBar(ProgP);
        ProgBar->setObjectName(QStringLiteral("ProgBar"));
        h->addWidget(ProgL);
        h->addWidget(ProgBar);
    }
    for (QFrame* f : {LoginP, CodP, ContP, ActP, ListP, ProgP})
        v->addWidget(f);
    ProgP->hide();

    connect(LoginB, &QPushButton::clicked, this, &RemoteBackupWindow::loginBClick);
    connect(CheckCodB, &QPushButton::clicked, this, &RemoteBackupWindow::checkCodBClick);
    connect(SendPassB, &QPushButton::clicked, this, &RemoteBackupWindow::sendPassBClick);
    connect(PassChangeB, &QPushButton::clicked, this, &RemoteBackupWindow::passChangeBClick);
    connect(SaveBut, &QPushButton::clicked, this, &RemoteBackupWindow::saveButClick);
    connect(LoadBut, &QPushButton::clicked, this, &RemoteBackupWindow::loadButClick);
    connect(LoadSB, &QPushButton::clicked, this, &RemoteBackupWindow::loadSBClick);
    connect(DelSB, &QPushButton::clicked, this, &RemoteBackupWindow::delSBClick);
    connect(BackBut, &QPushButton::clicked, this, &RemoteBackupWindow::backButClick);
    // Enter in the login and code fields moves to the next field.
    for (QLineEdit* e : {EmailE, PassE, CodE})
        connect(e, &QLineEdit::returnPressed, this, [this] { focusNextChild(); });

    connect(session_.get(), &remote::RemoteSession::progressText, ProgL, &QLabel::setText);
    connect(session_.get(), &remote::RemoteSession::progressValue, this,
            [this](qint64 value, qint64 max) {
                // The bar counts in KiB so archives beyond 2 GiB still fit an int.
                ProgBar->setMaximum(int(std::max<qint64>(1, max / 1024)));
                // Example: a maximum of 3,000,000,000 bytes gives 2,929,687. A maximum under 1024
                // bytes would give 0, so it is raised to 1, since a 0..0 range turns the bar into
                // a busy indicator.
                ProgBar->setValue(int(value / 1024));
            });
    ShowPanels(Panels::Login);
}

RemoteBackupWindow::~RemoteBackupWindow() = default;

// ContP stays visible in every state but Login, so the e-mail and creation date remain above the
// Code, Account and List panels.
void RemoteBackupWindow::ShowPanels(Panels state) {
    panels_ = state;
    LoginP->setVisible(state == Panels::Login);
    CodP->setVisible(state == Panels::Code);
    ContP->setVisible(state != Panels::Login);
    ActP->setVisible(state == Panels::Account);
    ListP->setVisible(state == Panels::List);
    // The height is 30 plus each panel visible relative to the dialog, which works even before the
    // dialog is shown. Login gives 30+129 = 159, Code 30+96+136 = 262, Account 30+136+128 = 294
    // and List 30+136+213 = 379; the progress panel adds 36.
    int h = 30;
    for (QFrame* f : {LoginP, CodP, ContP, ActP, ListP, ProgP})
        if (f->isVisibleTo(this))
            h += f->height();
    setFixedHeight(h);
}

void RemoteBackupWindow::setProgressShown(bool on) {
    // Re-running ShowPanels with the current state refits the height to include or drop the
    // progress panel.
    ProgP->setVisible(on);
    ShowPanels(panels_);
}

void RemoteBackupWindow::prepareShow(const QString& archiveToSend) {
    if (hostsSource)
        session_->hosts() = hostsSource();
    // A non-empty archive marks a showing at program exit: a successful login then sends it at
    // once, and a successful upload closes the dialog.
    archiveToSend_ = archiveToSend;
    ShowPanels(Panels::Login);
    SendPassB->hide();
    // The remember choice and the login fields are reloaded from the settings on each showing, so
    // text typed in an earlier showing is replaced.
    const remote::RememberedLogin login = remote::ReadRememberedLogin(settings_);
    MemoCB->setChecked(login.remembered);
    EmailE->setText(login.email);
    PassE->setText(login.password);
    EmailE->setFocus();
}

void RemoteBackupWindow::finishShow() {
    // Clearing the archive keeps a later showing without one from uploading at login.
    closeList();
    archiveToSend_.clear();
}

void RemoteBackupWindow::ShowRemoteWindow(const QString& archiveToSend) {
    prepareShow(archiveToSend);
    exec();
    finishShow();
}

// accept, reject and closing the window all end in done, so this one check aborts a running
// exchange whichever way the dialog closes.
void RemoteBackupWindow::done(int r) {
    // Closing the window ends a running exchange.
    if (session_->busy())
        session_->abort();
    QDialog::done(r);
}

std::optional<remote::CallResult>
RemoteBackupWindow::call(const std::function<remote::CallResult()>& work) {
    const auto place = unitPlace ? unitPlace() : std::pair<QString, QString>();
    // The identity is set from the fields before every call, so a call uses the text typed at that
    // moment rather than the remembered values; without unitPlace the locality and county are
    // empty.
    session_->setIdentity(EmailE->text(), PassE->text(), place.first, place.second);
    setProgressShown(true);
    remote::CallResult r;
    try {
        r = work();
    } catch (const Error& e) {
        // The progress panel is hidden before the error box here, and before the outcome checks on
        // the other path.
        setProgressShown(false);
        showError(prompter_, kTransmit, e.message());
        return std::nullopt;
    }
    setProgressShown(false);
    // A failure with an empty reason gets no box here; either way the caller receives nothing and
    // stops. Every other outcome, WrongPassword and CodeNeeded included, is returned for the
    // handler to interpret.
    if (r.outcome == remote::CallResult::Outcome::Failed) {
        if (!r.reason.isEmpty())
            prompter_.Mesaj(kTransmit, QStringLiteral("\n") + r.reason, BtnOK, KindError);
        return std::nullopt;
    }
    // An empty date leaves the label as it was.
    if (!r.createdDate.isEmpty())
        DataL->setText(r.createdDate);
    // Each service message gets its own information box, in order.
    for (const QString& m : r.messages)
        prompter_.Mesaj(QStringLiteral("Mesaj de la Server"), QStringLiteral("\n") + m, BtnOK,
                        KindInformation);
    return r;
}

// The e-mail is checked before the password, and each field gets its cleaned text back before its
// test, so what is stored and sent is what was checked.
void RemoteBackupWindow::loginBClick() {
    EmailE->setText(CleanText(EmailE->text()));
    if (!IsValidEmail(EmailE->text())) {
        prompter_.fieldNotice(EmailE, QStringLiteral("Email incorect!!"));
        return;
    }
    PassE->setText(CleanText(PassE->text()));
    if (PassE->text().isEmpty()) {
        prompter_.fieldNotice(PassE, QStringLiteral("Lipseste parola!!"));
        return;
    }
    // The remember choice is saved before any network call; when runAction returns false, the
    // login stops here.
    const bool stored = runAction(prompter_, QStringLiteral("Conectare la server"), [&] {
        remote::RememberLogin(settings_, MemoCB->isChecked(), EmailE->text(), PassE->text());
    });
    if (!stored)
        return;
    LoginP->setEnabled(false);
    SendPassB->hide();
    const auto r = call([this] { return session_->login(); });
    LoginP->setEnabled(true);
    if (!r)
        return;
    CodE->setText(QStringLiteral("0"));
    switch (r->outcome) {
    // A wrong password keeps the Login panel and offers to send the password by e-mail.
    case remote::CallResult::Outcome::WrongPassword:
        SendPassB->show();
        prompter_.Mesaj(QStringLiteral("Conectare la server"),
                        QStringLiteral("\nParola este incorecta!"), BtnOK, KindError);
        return;
    case remote::CallResult::Outcome::CodeNeeded:
        EmailL->setText(EmailE->text());
        ShowPanels(Panels::Code);
        return;
    // Any other outcome opens the account. With an archive pending, this is the at-exit path, and
    // the upload starts without a click.
    default:
        EmailL->setText(EmailE->text());
        ShowPanels(Panels::Account);
        if (!archiveToSend_.isEmpty())
            saveButClick();
    }
}

void RemoteBackupWindow::checkCodBClick() {
    // Example: the validator lets '1234567' through as seven characters, and it is refused here
    // before any call; '123456' goes on.
    if (CodE->text().size() > 6) {
        prompter_.fieldNotice(CodE, QStringLiteral("Cod incorect!"));
        return;
    }
    CodP->setEnabled(false);
    const auto r = call([this] { return session_->checkCode(CodE->text()); });
    CodP->setEnabled(true);
    if (!r)
        return;
    // A result that isn't done() means the code was refused; the Code panel stays so the user can
    // retype it.
    if (!r->done()) {
        prompter_.Mesaj(QStringLiteral("Verificare Cod"),
                        QStringLiteral("\nCodul introdus este incorect!"), BtnOK, KindError);
        return;
    }
    ShowPanels(Panels::Account);
}

void RemoteBackupWindow::sendPassBClick() {
    // Hidden before the call so it can't be pressed again; the result is not used, because call()
    // has already shown any failure or message.
    SendPassB->hide();
    LoginP->setEnabled(false);
    call([this] { return session_->sendPassword(); });
    LoginP->setEnabled(true);
}

void RemoteBackupWindow::passChangeBClick() {
    if (!passWindow_->ShowPasswordChange())
        return;
    PassChangeB->setEnabled(false);
    // The session identifies with the password typed at login; the remembered
    // one is not changed.
    const QString newPassword = passWindow_->newPassword();
    // The lambda captures the local copy by reference, which holds because call() runs the work
    // before it returns.
    call([&] { return session_->changePassword(newPassword); });
    PassChangeB->setEnabled(true);
}

void RemoteBackupWindow::uploadFailed() {
    prompter_.Mesaj(QStringLiteral("Salvare pe server"), QStringLiteral("\nSalvarea nu s-a facut!"),
                    BtnOK, KindError);
}

// At exit the remark is fixed; otherwise the user is asked for one. A cancelled or blank remark
// becomes '***', and a longer one is cut to its first 120 characters.
void RemoteBackupWindow::saveButClick() {
    const bool atExit = !archiveToSend_.isEmpty();
    QString remark;
    if (atExit) {
        remark = QStringLiteral("Salvare la inchiderea programului.");
    } else {
        if (!prompter_.inputQuery(this, QStringLiteral("Transmitere salvare"),
                                  QStringLiteral("Observatii"), &remark))
            remark.clear();
        remark = CleanText(remark);
        if (remark.isEmpty())
            remark = QStringLiteral("***");
        remark = remark.left(120);
    }
    setEnabled(false);
    // At exit the given archive is sent as it is. Otherwise the session names a target and
    // packCurrentData fills it, with an unset hook counting as nothing to pack.
    const auto r = call([&] {
        if (atExit)
            return session_->uploadCopyOf(archiveToSend_, remark);
        return session_->upload(remark, [this](const QString& target) {
            return packCurrentData && packCurrentData(target);
        });
    });
    setEnabled(true);
    if (!r) {
        uploadFailed();
        return;
    }
    // Only the at-exit upload closes the dialog; a manual save stays on the Account panel.
    if (atExit)
        accept();
}

void RemoteBackupWindow::showCopies(const QList<wire::StocRow>& rows) {
    model_->setRows(rows);
    const bool any = !rows.isEmpty();
    DelSB->setEnabled(any);
    LoadSB->setEnabled(any);
}

void RemoteBackupWindow::closeList() {
    model_->setRows({});
}

// With no current index, row 0 is used; with no rows at all the result is -1, and the load and
// delete handlers then return without a call.
qint64 RemoteBackupWindow::currentId() const {
    const QModelIndex i = Grid1->currentIndex();
    const int row = i.isValid() ? i.row() : 0;
    return row < model_->rows().size() ? model_->rows()[row].id : -1;
}

void RemoteBackupWindow::loadButClick() {
    setEnabled(false);
    const auto r = call([this] { return session_->listCopies(); });
    setEnabled(true);
    if (!r)
        return;
    ShowPanels(Panels::List);
    showCopies(r->copies);
    if (!r->copies.isEmpty())
        Grid1->selectRow(0);
}

void RemoteBackupWindow::backButClick() {
    closeList();
    session_->closeList();
    ShowPanels(Panels::Account);
}

void RemoteBackupWindow::delSBClick() {
    if (prompter_.Mesaj(QStringLiteral("Stergere Salvare"),
                        QStringLiteral("\nDoriti sa stergeti salvarea selectata?"), BtnDa | BtnNu,
                        KindWarning) != ResultDa)
        return;
    const qint64 id = currentId();
    if (id < 0)
        return;
    setEnabled(false);
    const auto r = call([&] { return session_->deleteCopy(id); });
    if (r) {
        // The table is refilled from the rows that the delete call returns, and the last row is
        // selected.
        showCopies(r->copies);
        if (model_->rowCount() > 0)
            Grid1->selectRow(model_->rowCount() - 1);
    }
    setEnabled(true);
}

void RemoteBackupWindow::loadSBClick() {
    if (prompter_.Mesaj(
            QStringLiteral("Incarcare date"),
            QStringLiteral("\nDoriti sa inlocuim datele cu cele din Salvarea selectata?"),
            BtnDa | BtnNu, KindWarning) != ResultDa)
        return;
    const qint64 id = currentId();
    if (id < 0)
        return;
    setEnabled(false);
    const auto r = call([&] { return session_->fetchCopy(id); });
    setEnabled(true);
    if (!r)
        return;
    // The list is emptied once the fetch returns; an empty archive path ends here without a
    // restore.
    closeList();
    if (r->archive.isEmpty())
        return;
    // The dialog is accepted, and endProgram runs, only after restoreArchive reports success; an
    // unset hook leaves the dialog open.
    if (restoreArchive && restoreArchive(r->archive)) {
        accept();
        if (endProgram)
            endProgram();
    }
}

} // namespace corvalis
