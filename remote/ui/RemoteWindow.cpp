/*
 * Builds the same panelled backup dialog as a command client. Each handler sends lines such as
 * /INFO or /PUT_FILE, with optional files, through run(), which wraps RemoteSession::exchange with
 * the typed identity and the progress panel. applyReply then reads the reply and shows or hides
 * SendPassB and CheckCodB, and the login and code handlers take those buttons' visibility as their
 * outcome. Files pass through the program's temp folder: uploads go from 'Srv', the list of copies
 * is read from 'Stoc.dbf', and a fetched copy is looked for under its id.
 */
#include "remote/ui/RemoteWindow.h"

#include "core/Error.h"
#include "core/ErrorReport.h"
#include "core/Helpers.h"
#include "core/Prompter.h"
#include "core/Settings.h"
#include "remote/client/Credentials.h"
#include "remote/client/RemoteSession.h"
#include "remote/client/StocList.h"
#include "remote/ui/EditPassWindow.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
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

// The fixed heights are what ShowPanels adds up to size the dialog.
QFrame* panel(QWidget* parent, const char* name, int height) {
    auto* f = new QFrame(parent);
    f->setObjectName(QString::fromLatin1(name));
    f->setFixedHeight(height);
    f->setFrameShape(QFrame::StyledPanel);
    return f;
}

// autoDefault off keeps Enter in a field from clicking a button.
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

TNetF::TNetF(const RunContext& run, const Settings& settings, Prompter& prompter,
             remote::RemoteHosts hosts, QWidget* parent)
    : QDialog(parent), run_(run), settings_(settings), prompter_(prompter),
      session_(std::make_unique<remote::RemoteSession>(run, std::move(hosts))),
      passWindow_(std::make_unique<TEditPassF>(prompter, this)) {
    setObjectName(QStringLiteral("NetF"));
    setWindowTitle(QStringLiteral("BackUp"));
    setFixedWidth(480);
    setStyleSheet(QStringLiteral("QDialog#NetF { background: #F2F6FA; color: #172B4D; }"));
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
        // textEdited comes only from user edits, so neither this setText nor the remembered
        // password set in prepareShow passes through it. The cursor is put back because setText
        // moves it to the end.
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
        // Up to eight digits pass the validator; CheckCodBClick refuses more than six.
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

    connect(LoginB, &QPushButton::clicked, this, &TNetF::LoginBClick);
    connect(CheckCodB, &QPushButton::clicked, this, &TNetF::CheckCodBClick);
    connect(SendPassB, &QPushButton::clicked, this, &TNetF::SendPassBClick);
    connect(PassChangeB, &QPushButton::clicked, this, &TNetF::PassChangeBClick);
    connect(SaveBut, &QPushButton::clicked, this, &TNetF::SaveButClick);
    connect(LoadBut, &QPushButton::clicked, this, &TNetF::LoadButClick);
    connect(LoadSB, &QPushButton::clicked, this, &TNetF::LoadSBClick);
    connect(DelSB, &QPushButton::clicked, this, &TNetF::DelSBClick);
    connect(BackBut, &QPushButton::clicked, this, &TNetF::BackButClick);
    // Enter in the login and code fields moves to the next field.
    for (QLineEdit* e : {EmailE, PassE, CodE})
        connect(e, &QLineEdit::returnPressed, this, [this] { focusNextChild(); });

    connect(session_.get(), &remote::RemoteSession::progressText, ProgL, &QLabel::setText);
    connect(session_.get(), &remote::RemoteSession::progressValue, this,
            [this](qint64 value, qint64 max) {
                // The bar counts in KiB so archives beyond 2 GiB still fit an int.
                ProgBar->setMaximum(int(std::max<qint64>(1, max / 1024)));
                // Example: 3,000,000,000 bytes gives a maximum of 2,929,687. Under 1024 bytes the
                // maximum is held at 1, as a 0..0 range would turn the bar into a busy indicator.
                ProgBar->setValue(int(value / 1024));
            });
    ShowPanels(Panels::Login);
}

TNetF::~TNetF() = default;

// ContP shows in every state but Login. The height is 30 plus each panel visible relative to the
// dialog, so it is right before the dialog is shown: Code gives 30+96+136 = 262, Account 294, List
// 379, and the progress panel adds 36.
void TNetF::ShowPanels(Panels state) {
    panels_ = state;
    LoginP->setVisible(state == Panels::Login);
    CodP->setVisible(state == Panels::Code);
    ContP->setVisible(state != Panels::Login);
    ActP->setVisible(state == Panels::Account);
    ListP->setVisible(state == Panels::List);
    int h = 30;
    for (QFrame* f : {LoginP, CodP, ContP, ActP, ListP, ProgP})
        if (f->isVisibleTo(this))
            h += f->height();
    setFixedHeight(h);
}

void TNetF::setProgressShown(bool on) {
    // ShowPanels is re-run to refit the height with or without the progress panel.
    ProgP->setVisible(on);
    ShowPanels(panels_);
}

void TNetF::prepareShow(const QString& archiveToSend) {
    archiveToSend_ = archiveToSend;
    ShowPanels(Panels::Login);
    SendPassB->hide();
    // 'DA' in any case counts as remembered; any other value leaves both login fields empty.
    const bool remembered = settings_.ReadDataSetting(keys::CONST, keys::MEMOPASS)
                                .compare(u"DA", Qt::CaseInsensitive) == 0;
    MemoCB->setChecked(remembered);
    // The e-mail and password come encoded from the local settings, while the flag comes from the
    // data settings.
    EmailE->setText(
        remembered ? remote::decodeCredential(settings_.ReadLocalSetting(keys::CONST, keys::EM))
                   : QString());
    PassE->setText(remembered
                       ? remote::decodeCredential(settings_.ReadLocalSetting(keys::CONST, keys::PS))
                       : QString());
    EmailE->setFocus();
}

void TNetF::finishShow() {
    // Clearing the archive keeps a later showing without one from uploading right after login.
    closeList();
    archiveToSend_.clear();
}

void TNetF::ShowRemoteWindow(const QString& archiveToSend) {
    prepareShow(archiveToSend);
    exec();
    finishShow();
}

void TNetF::done(int r) {
    // Closing the window ends a running exchange.
    if (session_->busy())
        session_->abort();
    QDialog::done(r);
}

bool TNetF::run(const QStringList& lines, const QStringList& attachments) {
    const auto place = unitPlace ? unitPlace() : std::pair<QString, QString>();
    // The identity is set from the fields before every exchange, so the text typed now is used
    // rather than the remembered values. An unset unitPlace sends an empty locality and county.
    session_->setIdentity(EmailE->text(), PassE->text(), place.first, place.second);
    setProgressShown(true);
    bool ok = false;
    try {
        ok = session_->exchange(lines, attachments);
    } catch (const Error& e) {
        setProgressShown(false);
        showError(prompter_, kTransmit, e.message());
        return false;
    }
    setProgressShown(false);
    return ok;
}

// Shows the session's reason under the common title.
void TNetF::failed() {
    prompter_.Mesaj(kTransmit, QStringLiteral("\n") + session_->reason(), BtnOK, KindError);
}

// Returns false only when processReply raises, after showing the error. Any other reply is applied
// to the dialog and, when out is given, copied into it.
bool TNetF::applyReply(remote::ReplyResult* out) {
    remote::ReplyResult r;
    try {
        r = session_->processReply();
    } catch (const Error& e) {
        showError(prompter_, kTransmit, e.message());
        return false;
    }
    // These lines only show a button or set the visibility the reply carries; they never reset it.
    // Callers therefore hide the buttons first when the reply alone should decide, and an absent
    // codeButton leaves CheckCodB as it was.
    if (r.wrongPassword)
        SendPassB->show();
    if (r.codeButton)
        CheckCodB->setVisible(*r.codeButton);
    if (!r.createdDate.isEmpty())
        DataL->setText(r.createdDate);
    for (const QString& m : r.messages)
        prompter_.Mesaj(QStringLiteral("Mesaj de la Server"), QStringLiteral("\n") + m, BtnOK,
                        KindInformation);
    if (out)
        *out = r;
    return true;
}

void TNetF::LoginBClick() {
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
    const bool stored = runAction(prompter_, QStringLiteral("Conectare la server"), [&] {
        // When remembered, the encoded e-mail and password go to the local settings and the flag
        // becomes DA. Otherwise only the flag becomes NU; the stored values stay, but prepareShow
        // ignores them.
        if (MemoCB->isChecked()) {
            settings_.WriteLocalSetting(keys::CONST, keys::EM,
                                        remote::encodeCredential(EmailE->text()));
            settings_.WriteLocalSetting(keys::CONST, keys::PS,
                                        remote::encodeCredential(PassE->text()));
            settings_.WriteDataSetting(keys::CONST, keys::MEMOPASS, QStringLiteral("DA"));
        } else {
            settings_.WriteDataSetting(keys::CONST, keys::MEMOPASS, QStringLiteral("NU"));
        }
    });
    // When runAction returns false, nothing is sent.
    if (!stored)
        return;
    LoginP->setEnabled(false);
    const bool ok = run({QStringLiteral("/INFO")});
    if (!ok) {
        failed();
        LoginP->setEnabled(true);
        return;
    }
    // Both buttons are hidden before applyReply so their visibility afterwards reflects this reply
    // alone.
    CodE->setText(QStringLiteral("0"));
    SendPassB->hide();
    CheckCodB->hide();
    const bool read = applyReply();
    LoginP->setEnabled(true);
    if (!read)
        return;
    // SendPassB shown means the password was refused; the Login panel stays.
    if (SendPassB->isVisibleTo(this)) {
        prompter_.Mesaj(QStringLiteral("Conectare la server"),
                        QStringLiteral("\nParola este incorecta!"), BtnOK, KindError);
        return;
    }
    EmailL->setText(EmailE->text());
    // CodP is hidden while the Login panel shows, so the check is made relative to CodP and reads
    // only CheckCodB's own flag. A shown button means a code is required.
    if (CheckCodB->isVisibleTo(CodP)) {
        ShowPanels(Panels::Code);
        return;
    }
    ShowPanels(Panels::Account);
    // With an archive pending, the upload starts without a click: the at-exit path.
    if (!archiveToSend_.isEmpty())
        SaveButClick();
}

void TNetF::CheckCodBClick() {
    if (CodE->text().size() > 6) {
        prompter_.fieldNotice(CodE, QStringLiteral("Cod incorect!"));
        return;
    }
    CodP->setEnabled(false);
    // The code is sent zero-padded to six digits: '42' and '0042' both become '000042', and an
    // empty field gives 0, so '000000'.
    const QString code = QStringLiteral("%1").arg(CodE->text().toInt(), 6, 10, QLatin1Char('0'));
    const bool ok = run({QStringLiteral("/CHECKCOD ") + code, QStringLiteral("/INFO")});
    if (!ok) {
        failed();
        CodP->setEnabled(true);
        return;
    }
    const bool read = applyReply();
    CodP->setEnabled(true);
    if (!read)
        return;
    // CheckCodB is not hidden before this reply, so a reply that leaves it alone keeps it visible
    // and the code counts as wrong.
    if (CheckCodB->isVisibleTo(CodP)) {
        prompter_.Mesaj(QStringLiteral("Verificare Cod"),
                        QStringLiteral("\nCodul introdus este incorect!"), BtnOK, KindError);
        return;
    }
    ShowPanels(Panels::Account);
}

void TNetF::SendPassBClick() {
    // Hidden first so it can't be pressed twice; the reply is applied but not inspected.
    SendPassB->hide();
    LoginP->setEnabled(false);
    if (run({QStringLiteral("/EMAIL_PASS")}))
        applyReply();
    else
        failed();
    LoginP->setEnabled(true);
}

void TNetF::PassChangeBClick() {
    if (!passWindow_->ShowPasswordChange())
        return;
    // The new password is appended to /SET_PASS straight from the window's PassN field.
    PassChangeB->setEnabled(false);
    // The session identifies with the password typed at login; the remembered
    // one is not changed.
    if (run({QStringLiteral("/SET_PASS ") + passWindow_->PassN->text()}))
        applyReply();
    else
        failed();
    PassChangeB->setEnabled(true);
}

void TNetF::SaveButClick() {
    // Srv in the program's temp folder is the file every upload sends; the folder is created first
    // in case it is missing.
    const QString srv = QDir(run_.programTempFolder).filePath(QStringLiteral("Srv"));
    QDir().mkpath(run_.programTempFolder);
    auto uploadFailed = [this] {
        prompter_.Mesaj(QStringLiteral("Salvare pe server"),
                        QStringLiteral("\nSalvarea nu s-a facut!"), BtnOK, KindError);
    };
    // A leftover Srv is removed first because QFile::copy does not overwrite; if it can't be
    // removed, the save stops.
    if (QFile::exists(srv) && !QFile::remove(srv)) {
        uploadFailed();
        return;
    }
    QString remark;
    // At exit the given archive is copied to Srv with a fixed remark. Otherwise the user's remark
    // is cleaned, becomes '***' when blank and is cut to 120 characters.
    if (!archiveToSend_.isEmpty()) {
        remark = QStringLiteral("Salvare la inchiderea programului.");
        if (!QFile::copy(archiveToSend_, srv)) {
            uploadFailed();
            return;
        }
    } else {
        if (!prompter_.inputQuery(this, QStringLiteral("Transmitere salvare"),
                                  QStringLiteral("Observatii"), &remark))
            remark.clear();
        remark = CleanText(remark);
        if (remark.isEmpty())
            remark = QStringLiteral("***");
        remark = remark.left(120);
        // An Error from packing, an unset hook and a false return all count as not packed, so no
        // upload starts.
        bool packed = false;
        try {
            packed = packCurrentData && packCurrentData(srv);
        } catch (const Error&) {
            packed = false;
        }
        if (!packed) {
            uploadFailed();
            return;
        }
    }
    setEnabled(false);
    // The remark travels on the command line and Srv travels as the attached file.
    const bool ok = run({QStringLiteral("/PUT_FILE ") + remark}, {srv});
    setEnabled(true);
    // A failed upload shows the session's reason first and then the not-saved notice.
    if (!ok) {
        failed();
        uploadFailed();
        return;
    }
    applyReply();
    // At exit the dialog closes and Srv is left in place; a manual save deletes it.
    if (!archiveToSend_.isEmpty()) {
        accept();
        return;
    }
    QFile::remove(srv);
}

QString TNetF::stocPath() const {
    return QDir(run_.programTempFolder).filePath(QStringLiteral("Stoc.dbf"));
}

void TNetF::openList() {
    // When the read doesn't complete, rows stays empty and both list buttons end up disabled.
    QList<wire::StocRow> rows;
    runAction(prompter_, QStringLiteral("Lista salvarilor"),
              [&] { rows = remote::readStocList(stocPath()); });
    model_->setRows(rows);
    const bool any = !rows.isEmpty();
    DelSB->setEnabled(any);
    LoadSB->setEnabled(any);
    if (any)
        Grid1->selectRow(0);
}

void TNetF::closeList() {
    model_->setRows({});
}

// No current index means row 0; no rows at all give -1, and load and delete then return without
// sending.
qint64 TNetF::currentId() const {
    const QModelIndex i = Grid1->currentIndex();
    const int row = i.isValid() ? i.row() : 0;
    return row < model_->rows().size() ? model_->rows()[row].id : -1;
}

void TNetF::LoadButClick() {
    setEnabled(false);
    const bool ok = run({QStringLiteral("/GET_STOC")});
    if (!ok) {
        failed();
        setEnabled(true);
        return;
    }
    // applyReply's result isn't checked: the List panel opens, and openList reads whatever
    // Stoc.dbf holds.
    applyReply();
    setEnabled(true);
    ShowPanels(Panels::List);
    openList();
}

void TNetF::BackButClick() {
    closeList();
    // Leaving the list removes Stoc.dbf as well as emptying the table.
    QFile::remove(stocPath());
    ShowPanels(Panels::Account);
}

void TNetF::DelSBClick() {
    if (prompter_.Mesaj(QStringLiteral("Stergere Salvare"),
                        QStringLiteral("\nDoriti sa stergeti salvarea selectata?"), BtnDa | BtnNu,
                        KindWarning) != ResultDa)
        return;
    const qint64 id = currentId();
    if (id < 0)
        return;
    setEnabled(false);
    // The id is sent as decimal text, for example '/DEL 17'.
    const bool ok = run({QStringLiteral("/DEL ") + QString::number(id)});
    if (!ok) {
        failed();
        setEnabled(true);
        return;
    }
    applyReply();
    closeList();
    // The deleted row is removed from the local Stoc.dbf instead of being listed again. The table
    // is then reread, and its last row is selected in place of openList's first.
    runAction(prompter_, QStringLiteral("Stergere Salvare"),
              [&] { remote::deleteStocRow(stocPath(), id); });
    openList();
    if (model_->rowCount() > 0)
        Grid1->selectRow(model_->rowCount() - 1);
    setEnabled(true);
}

void TNetF::LoadSBClick() {
    if (prompter_.Mesaj(
            QStringLiteral("Incarcare date"),
            QStringLiteral("\nDoriti sa inlocuim datele cu cele din Salvarea selectata?"),
            BtnDa | BtnNu, KindWarning) != ResultDa)
        return;
    const qint64 id = currentId();
    if (id < 0)
        return;
    setEnabled(false);
    // Example: id 17 sends '/GET_FILE 17', and the archive is then looked for as '17' in the temp
    // folder.
    const bool ok = run({QStringLiteral("/GET_FILE ") + QString::number(id)});
    if (!ok) {
        failed();
        setEnabled(true);
        return;
    }
    const bool read = applyReply();
    closeList();
    setEnabled(true);
    // Stoc.dbf is removed whether or not the reply was read.
    QFile::remove(stocPath());
    if (!read)
        return;
    const QString archive = QDir(run_.programTempFolder).filePath(QString::number(id));
    // When no file has that name, the load ends without a message.
    if (!QFile::exists(archive))
        return;
    // The dialog is accepted, and endProgram run, only after restoreArchive reports success; with
    // the hook unset, nothing is restored.
    if (restoreArchive && restoreArchive(archive)) {
        accept();
        if (endProgram)
            endProgram();
    }
}

} // namespace corvalis
