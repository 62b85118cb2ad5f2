/*
 * Builds the modal administration dialog from three groups of fields (unit data, password change,
 * the server and backup paths) over a navy button band, each field wired to the dialog's Enter
 * handling in eventFilter. OpenAdministration runs prepareShow, the modal exec and finishShow;
 * saveButClick checks the unit fields and only then sets accepted_, so finishShow saves them
 * through SaveAdminData, while any other way out reloads them from the settings through
 * LoadAdminData. The password and path buttons write their machine settings at once, apart from
 * "&Memoreaza". Every settings call goes through runAction, which reports a failure through the
 * Prompter. A new or cleared server path closes the dialog and emits endRequested.
 */
#include "app/ui/AdminWindow.h"

#include "app/ui/DateField.h"

#include "core/ErrorReport.h"
#include "core/Helpers.h"
#include "core/Prompter.h"
#include "core/Settings.h"
#include "core/Theme.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>
#include <iterator>

namespace corvalis {

namespace {

// Strips every trailing '/' or '\' but keeps at least one character, e.g. "D:/Date//" becomes
// "D:/Date" and "/" stays "/", so that paths compare equal however the folder picker ends them.
QString withoutTrailingSlash(QString path) {
    while (path.size() > 1 && (path.endsWith(u'/') || path.endsWith(u'\\')))
        path.chop(1);
    return path;
}

// A fixed 24x22 tool button owned by `parent`, used for the "..." and "X" buttons beside the two
// paths.
QToolButton* smallButton(const QString& name, const QString& glyph, const QString& hint,
                         QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(glyph);
    b->setToolTip(hint);
    b->setFixedSize(24, 22);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

} // namespace

// All widgets are parented to the dialog or its group boxes, so Qt deletes them with it; the edits
// come from addEdit, which already installs this dialog as their event filter.
AdminWindow::AdminWindow(const RunContext& run, Prompter& prompter, QString documentsFolder,
                         QWidget* parent)
    : QDialog(parent), run_(run), prompter_(prompter),
      documentsFolder_(std::move(documentsFolder)) {
    setObjectName(QStringLiteral("Form4"));
    setWindowTitle(QStringLiteral("Administrare program"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(365, 518);
    setModal(true);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(8, 8, 8, 0);
    outer->setSpacing(6);

    auto* unit = new QGroupBox(QStringLiteral("Date unitate"), this);
    auto* form = new QFormLayout(unit);
    form->setContentsMargins(8, 6, 8, 6);
    form->setVerticalSpacing(3);
    UnitateE = addEdit(QStringLiteral("UnitateE"), true);
    form->addRow(QStringLiteral("Denumirea unitatii"), UnitateE);
    Localit = addEdit(QStringLiteral("Localit"), true);
    form->addRow(QStringLiteral("Localitatea"), Localit);
    JudetC = new QComboBox(this);
    JudetC->setObjectName(QStringLiteral("JudetC"));
    // The county is stored as the index into Counties(), in LoadAdminData and data(), so the order
    // of that list gives the stored values their meaning.
    JudetC->addItems(Counties());
    JudetC->setMaxVisibleItems(20);
    // The combo and the date field get the same filter as the edits, so Enter moves on from them
    // too.
    JudetC->installEventFilter(this);
    form->addRow(QStringLiteral("Judetul"), JudetC);
    PrimarE = addEdit(QStringLiteral("PrimarE"), true);
    form->addRow(QStringLiteral("Primar"), PrimarE);
    CodFiscalE = addEdit(QStringLiteral("CodFiscalE"), false);
    CodFiscalE->removeEventFilter(this); // Enter is not moved on from the fiscal code
    // Accepts only up to 9 digits, the empty text included; whether the code itself is valid is
    // checked in saveButClick.
    CodFiscalE->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]{0,9}")), CodFiscalE));
    CodFiscalE->setAlignment(Qt::AlignRight);
    form->addRow(QStringLiteral("Cod Fiscal"), CodFiscalE);
    Adresa = addEdit(QStringLiteral("Adresa"), false);
    form->addRow(QStringLiteral("Adresa"), Adresa);
    Telefon = addEdit(QStringLiteral("Telefon"), true);
    form->addRow(QStringLiteral("Telefon"), Telefon);
    Email = addEdit(QStringLiteral("Email"), false);
    form->addRow(QStringLiteral("E-mail"), Email);
    ContabilSefE = addEdit(QStringLiteral("ContabilSefE"), true);
    form->addRow(QStringLiteral("Contabil-Sef"), ContabilSefE);
    DataCheltD = new DateField(this);
    DataCheltD->setObjectName(QStringLiteral("DataCheltD"));
    DataCheltD->installEventFilter(this);
    form->addRow(QStringLiteral("Cheltuieli pana la"), DataCheltD);
    outer->addWidget(unit);

    auto* pass = new QGroupBox(QStringLiteral("Schimbare parola"), this);
    auto* pform = new QFormLayout(pass);
    pform->setContentsMargins(8, 6, 8, 6);
    pform->setVerticalSpacing(3);
    ParolaNoua = addEdit(QStringLiteral("ParolaNoua"), false);
    ParolaNoua->setEchoMode(QLineEdit::Password);
    ParolaNoua->setMaxLength(32);
    pform->addRow(QStringLiteral("Parola noua"), ParolaNoua);
    IncaOdata = addEdit(QStringLiteral("IncaOdata"), false);
    IncaOdata->setEchoMode(QLineEdit::Password);
    IncaOdata->setMaxLength(32);
    pform->addRow(QStringLiteral("Inca odata"), IncaOdata);
    auto* change = new QPushButton(QStringLiteral("&Schimba parola"), pass);
    change->setObjectName(QStringLiteral("SchimbaParolaB"));
    // No push button here is auto-default, so a focused button never becomes the dialog's default
    // and Enter is left to eventFilter.
    change->setAutoDefault(false);
    pform->addRow(QString(), change);
    // The password is changed at once by memoPass, independent of "&Memoreaza" and of the unit
    // data.
    connect(change, &QPushButton::clicked, this, &AdminWindow::memoPass);
    outer->addWidget(pass);

    auto* paths = new QGroupBox(QStringLiteral("Cai"), this);
    auto* grid = new QGridLayout(paths);
    grid->setContentsMargins(8, 6, 8, 6);
    grid->setVerticalSpacing(3);
    CaleServer = new QLineEdit(paths);
    CaleServer->setObjectName(QStringLiteral("CaleServer"));
    // Both paths change only through their buttons, which write the setting before showing the new
    // text.
    CaleServer->setReadOnly(true);
    CaleSalvari = new QLineEdit(paths);
    CaleSalvari->setObjectName(QStringLiteral("CaleSalvari"));
    CaleSalvari->setReadOnly(true);
    auto* modiCale = smallButton(QStringLiteral("ModiCaleB"), QStringLiteral("..."),
                                 QStringLiteral("Modificare cale server."), paths);
    auto* delCale = smallButton(QStringLiteral("DelCaleB"), QStringLiteral("X"),
                                QStringLiteral("Stergere cale server. Lucru local."), paths);
    auto* modiSave = smallButton(QStringLiteral("ModiSaveB"), QStringLiteral("..."),
                                 QStringLiteral("Modificare cale salvari automate."), paths);
    auto* delSave = smallButton(QStringLiteral("DelSaveB"), QStringLiteral("X"),
                                QStringLiteral("Stergere cale salvari automate."), paths);
    grid->addWidget(new QLabel(QStringLiteral("Cale Server :"), paths), 0, 0);
    grid->addWidget(CaleServer, 0, 1);
    grid->addWidget(modiCale, 0, 2);
    grid->addWidget(delCale, 0, 3);
    grid->addWidget(new QLabel(QStringLiteral("Cale Salvari :"), paths), 1, 0);
    grid->addWidget(CaleSalvari, 1, 1);
    grid->addWidget(modiSave, 1, 2);
    grid->addWidget(delSave, 1, 3);
    connect(modiCale, &QToolButton::clicked, this, &AdminWindow::modiCaleBClick);
    connect(delCale, &QToolButton::clicked, this, &AdminWindow::delCaleBClick);
    connect(modiSave, &QToolButton::clicked, this, &AdminWindow::modiSaveBClick);
    connect(delSave, &QToolButton::clicked, this, &AdminWindow::delSaveBClick);
    outer->addWidget(paths);
    outer->addStretch(1);

    auto* band = new QWidget(this);
    band->setObjectName(QStringLiteral("BottomBand"));
    band->setAutoFillBackground(true);
    QPalette bp = band->palette();
    bp.setColor(QPalette::Window, QColor(theme::kNavy));
    band->setPalette(bp);
    band->setFixedHeight(44);
    auto* bl = new QHBoxLayout(band);
    bl->addStretch(1);
    auto* save = new QPushButton(QStringLiteral("&Memoreaza"), band);
    save->setObjectName(QStringLiteral("SaveBut"));
    save->setAutoDefault(false);
    auto* cancel = new QPushButton(QStringLiteral("&Renunt"), band);
    cancel->setObjectName(QStringLiteral("CancelBut"));
    cancel->setAutoDefault(false);
    bl->addWidget(save);
    bl->addWidget(cancel);
    connect(save, &QPushButton::clicked, this, &AdminWindow::saveButClick);
    // Cancel leaves accepted_ false, so finishShow reloads the fields and drops any edits.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    outer->addWidget(band);
    outer->setContentsMargins(8, 8, 8, 0);
    // Tab goes down the fields as they stand and on to the buttons; the two
    // read-only paths are skipped (their buttons change them).
    CaleServer->setFocusPolicy(Qt::NoFocus);
    CaleSalvari->setFocusPolicy(Qt::NoFocus);
    // Consecutive entries are chained with setTabOrder, (0,1), (1,2) and so on; a new focusable
    // widget must be inserted here to get its place in the Tab order.
    QWidget* order[] = {UnitateE,   Localit,   JudetC, PrimarE,      CodFiscalE,
                        Adresa,     Telefon,   Email,  ContabilSefE, DataCheltD,
                        ParolaNoua, IncaOdata, change, modiCale,     delCale,
                        modiSave,   delSave,   save,   cancel};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
}

// Creates an edit owned by the dialog with the Enter filter installed; with `capitals` the user's
// typing is turned to upper case.
QLineEdit* AdminWindow::addEdit(const QString& name, bool capitals) {
    auto* e = new QLineEdit(this);
    e->setObjectName(name);
    e->installEventFilter(this);
    if (capitals) {
        // textEdited fires only for the user's edits, not for setText, so loaded text keeps its
        // case and the setText inside the handler does not call it again; the cursor is put back
        // because setText moves it to the end.
        connect(e, &QLineEdit::textEdited, e, [e](const QString& text) {
            const QString upper = text.toUpper();
            if (upper != text) {
                const int pos = e->cursorPosition();
                e->setText(upper);
                e->setCursorPosition(pos);
            }
        });
    }
    return e;
}

// Enter or Return in any filtered widget except the fiscal code acts like Tab, and in the second
// password field it runs memoPass; returning true swallows the key so the widget never sees it.
bool AdminWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            watched != CodFiscalE) {
            if (watched == IncaOdata)
                memoPass();
            else
                focusNextPrevChild(true);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Calls the free corvalis::LoadAdminData, not this member of the same name; when runAction reports
// a failure, `d` stays default-built and the fields are filled with those defaults.
void AdminWindow::LoadAdminData() {
    AdminData d;
    runAction(prompter_, QStringLiteral("Administrare program"),
              [&] { d = corvalis::LoadAdminData(Settings(run_), documentsFolder_); });
    UnitateE->setText(d.UNITATE);
    Localit->setText(d.LOCALIT);
    // No county chosen (or a damaged index) shows the first of the list.
    JudetC->setCurrentIndex(qMax(0, d.JUDET));
    PrimarE->setText(d.PRIMAR);
    // An empty stored code is shown as "0", which saveButClick lets through because it only checks
    // codes above zero.
    CodFiscalE->setText(d.CODFISCAL.isEmpty() ? QStringLiteral("0") : d.CODFISCAL);
    Adresa->setText(d.ADRESA);
    Telefon->setText(d.TELEFON);
    Email->setText(d.EMAIL);
    ContabilSefE->setText(d.CONTABILSEF);
    DataCheltD->setDate(d.DATACHELT);
    CaleSalvari->setText(d.caleSalvari);
    // In network mode the data folder is the server path in use.
    CaleServer->setText(run_.mode() == WorkingMode::Network ? run_.dataFolder : d.caleServer);
}

// A raw snapshot of the widgets without cleaning; the county is clamped because currentIndex() is
// -1 when the combo has no current item.
AdminData AdminWindow::data() const {
    AdminData d;
    d.UNITATE = UnitateE->text();
    d.LOCALIT = Localit->text();
    d.JUDET = qMax(0, JudetC->currentIndex());
    d.PRIMAR = PrimarE->text();
    d.CODFISCAL = CodFiscalE->text();
    d.ADRESA = Adresa->text();
    d.TELEFON = Telefon->text();
    d.EMAIL = Email->text();
    d.CONTABILSEF = ContabilSefE->text();
    d.DATACHELT = DataCheltD->date();
    d.caleServer = CaleServer->text();
    d.caleSalvari = CaleSalvari->text();
    return d;
}

// Called from finishShow after an accepted showing; only the name and the locality are cleaned
// again before unit::SaveProfile, and a failure is shown through runAction.
void AdminWindow::SaveAdminData() {
    AdminData d = data();
    d.UNITATE = CleanText(d.UNITATE);
    d.LOCALIT = CleanText(d.LOCALIT);
    runAction(prompter_, QStringLiteral("Administrare program"),
              [&] { unit::SaveProfile(Settings(run_), d); });
}

// Resetting accepted_ keeps an earlier acceptance from saving again, and the password boxes never
// keep text between showings.
void AdminWindow::prepareShow() {
    accepted_ = false;
    ParolaNoua->clear();
    IncaOdata->clear();
    UnitateE->setFocus();
}

void AdminWindow::finishShow() {
    if (accepted_)
        SaveAdminData();
    else
        LoadAdminData();
}

// exec blocks until saveButClick accepts or something rejects, including the two server path
// buttons.
void AdminWindow::OpenAdministration() {
    prepareShow();
    exec();
    finishShow();
}

// The texts are cleaned in place first so the user sees what will be kept, then the checks run in
// order and the first failure puts a notice at its field and keeps the dialog open. A code counts
// as given only when toLongLong() is above zero: "" and "0" skip the check, "18547290" is
// validated.
void AdminWindow::saveButClick() {
    for (QLineEdit* e : {UnitateE, Localit, PrimarE, Adresa, Telefon, Email, ContabilSefE})
        e->setText(CleanText(e->text()));
    const QString code = CodFiscalE->text().trimmed();
    if (code.toLongLong() > 0 && !unit::IsValidFiscalCode(code)) {
        prompter_.fieldNotice(CodFiscalE, QStringLiteral("Cod Fiscal incorect!"));
        return;
    }
    if (UnitateE->text().isEmpty()) {
        prompter_.fieldNotice(UnitateE, QStringLiteral("Lipseste denumirea Unitatii!"));
        return;
    }
    if (Localit->text().isEmpty()) {
        prompter_.fieldNotice(Localit, QStringLiteral("Lipseste Localitatea!"));
        return;
    }
    if (!Email->text().isEmpty() && !IsValidEmail(Email->text())) {
        prompter_.fieldNotice(Email, QStringLiteral("E-mail incorect!"));
        return;
    }
    // The date prints in the report's header: only a real date is kept.
    if (!DataCheltD->date().isValid()) {
        prompter_.fieldNotice(DataCheltD, kInvalidDateNotice);
        return;
    }
    // Set before accept(), because finishShow reads it to decide between saving and reloading.
    accepted_ = true;
    accept();
}

// Does nothing while the name has text other than blanks; "Da" opens the whole administration,
// with its usual save or reload.
void AdminWindow::CheckUnitName() {
    if (!UnitateE->text().trimmed().isEmpty())
        return;
    if (prompter_.Mesaj(QStringLiteral("Atentionare"),
                        QStringLiteral("Nu ati completat denumirea unitatii la Administrare!\n"
                                       "Doriti sa o completati acum?"),
                        BtnDa | BtnNu, KindWarning) == ResultDa)
        OpenAdministration();
}

// The two boxes are compared first, so one filled and one empty counts as a mismatch. Equal
// non-empty text sets the password and clears the boxes only on success; both empty instead offers
// to turn the administrator password off by writing an empty one.
void AdminWindow::memoPass() {
    const Settings settings(run_);
    if (ParolaNoua->text() != IncaOdata->text()) {
        prompter_.Mesaj(QStringLiteral("Eroare la completare"),
                        QStringLiteral("Nu ati scris parola noua la fel in cele doua casute !"),
                        BtnOK, KindError);
        QApplication::beep();
        return;
    }
    if (!ParolaNoua->text().isEmpty()) {
        const bool ok = runAction(prompter_, QStringLiteral("Schimbare parola"),
                                  [&] { unit::SetAdminPassword(settings, ParolaNoua->text()); });
        if (!ok)
            return;
        prompter_.Mesaj(QStringLiteral("Confirmare"),
                        QStringLiteral("Parola a fost schimbata cu succes!"), BtnOK,
                        KindInformation);
        ParolaNoua->clear();
        IncaOdata->clear();
        return;
    }
    if (prompter_.Mesaj(QStringLiteral("Eroare la completare"),
                        QStringLiteral("ATENTIE !\nDoriti sa dezactivati parola de administrator?"),
                        BtnDa | BtnNu, KindWarning) == ResultDa)
        runAction(prompter_, QStringLiteral("Schimbare parola"),
                  [&] { unit::SetAdminPassword(settings, QString()); });
}

// The chosen folder, without trailing slashes, is refused when it matches the data folder or the
// local data folder case-insensitively through toUpper(), then when IsDatabaseFolder rejects it;
// only then is the SERVER machine setting written.
void AdminWindow::modiCaleBClick() {
    QString folder =
        prompter_.folderName(this, QStringLiteral("Indicati baza de date din retea"), QString());
    if (folder.isEmpty())
        return;
    folder = withoutTrailingSlash(folder);
    const QString upper = folder.toUpper();
    if (upper == run_.dataFolder.toUpper() || upper == run_.localDataFolder.toUpper()) {
        prompter_.Mesaj(QStringLiteral("Selectare Cale salvari"),
                        QStringLiteral("Nu puteti salva aici!"), BtnOK, KindError);
        return;
    }
    if (!IsDatabaseFolder(folder)) {
        prompter_.Mesaj(QStringLiteral("Conectare server"),
                        QStringLiteral("Baza de date ") + folder +
                            QStringLiteral("\nNU este corecta!\nVerificati ce-ati ales!"),
                        BtnOK, KindError);
        return;
    }
    if (!runAction(prompter_, QStringLiteral("Conectare server"),
                   [&] { Settings(run_).WriteMachineSetting(keys::SERVER, folder); }))
        return;
    CaleServer->setText(folder);
    prompter_.Mesaj(QStringLiteral("Conectat la server"),
                    QStringLiteral("Conectarea la server a reusit!\nPorniti programul din nou !"),
                    BtnOK, KindInformation);
    // Rejecting drops unsaved unit edits, which finishShow then reloads; the new path is used only
    // after a restart, which endRequested asks of the dialog's owner.
    reject();
    emit endRequested();
}

// After a successful clear the field shows "  -", which trims to "-", so a second press reports
// that there is nothing to clear.
void AdminWindow::delCaleBClick() {
    // Nothing to clear when no server path is set ("-").
    const QString shown = CaleServer->text().trimmed();
    if (shown.isEmpty() || shown == QStringLiteral("-")) {
        prompter_.fieldNotice(CaleServer, QStringLiteral("Nu aveti ce sterge."));
        return;
    }
    if (prompter_.Mesaj(QStringLiteral("Stergere cale server"),
                        QStringLiteral("Doriti sa va deconectati de la server?"), BtnDa | BtnNu,
                        KindConfirmation) != ResultDa)
        return;
    if (!runAction(prompter_, QStringLiteral("Stergere cale server"),
                   [&] { Settings(run_).WriteMachineSetting(keys::SERVER, QString()); }))
        return;
    CaleServer->setText(QStringLiteral("  -"));
    prompter_.Mesaj(QStringLiteral("Deconectat de la server"),
                    QStringLiteral("Sunteti deconectat de la server!\nPorniti programul din nou !"),
                    BtnOK, KindInformation);
    reject();
    emit endRequested();
}

// Refused in network mode; elsewhere the folder must pass CanWriteIn before CALESALVARI is
// written. Unlike the server path this neither closes the dialog nor ends the program.
void AdminWindow::modiSaveBClick() {
    if (run_.mode() == WorkingMode::Network) {
        prompter_.Mesaj(QStringLiteral("Salvare Automata"),
                        QStringLiteral("Numai Serverul poate salva automat!"), BtnOK, KindError);
        return;
    }
    QString folder =
        prompter_.folderName(this, QStringLiteral("Indicati calea salvarilor automate"), QString());
    if (folder.isEmpty())
        return;
    folder = withoutTrailingSlash(folder);
    if (!CanWriteIn(folder)) {
        prompter_.Mesaj(QStringLiteral("Stabilire cale salvari"),
                        QStringLiteral("Nu pot scrie in ") + folder +
                            QStringLiteral(" !\nAlegeti alta cale, unde sa pot scrie!"),
                        BtnOK, KindError);
        return;
    }
    if (!runAction(prompter_, QStringLiteral("Salvari automate"),
                   [&] { Settings(run_).WriteMachineSetting(keys::CALESALVARI, folder); }))
        return;
    CaleSalvari->setText(folder);
    prompter_.Mesaj(QStringLiteral("Salvari automate"),
                    QStringLiteral("Calea pentru Salvari Automate este acum \n") + folder + u'.',
                    BtnOK, KindInformation);
}

void AdminWindow::delSaveBClick() {
    // Any trimmed text shorter than 2 characters, "" or the "-" written below, counts as backups
    // already turned off.
    if (CaleSalvari->text().trimmed().size() < 2) {
        prompter_.fieldNotice(CaleSalvari,
                              QStringLiteral("Salvarea automata este deja dezactivata."));
        return;
    }
    if (prompter_.Mesaj(QStringLiteral("Stergere cale salvari"),
                        QStringLiteral("Doriti sa dezactivati salvarea automata?"), BtnDa | BtnNu,
                        KindConfirmation) != ResultDa)
        return;
    if (!runAction(prompter_, QStringLiteral("Salvare Automata"), [&] {
            // Turning backups off stores "-" rather than an empty text.
            Settings(run_).WriteMachineSetting(keys::CALESALVARI, QStringLiteral("-"));
        }))
        return;
    CaleSalvari->setText(QStringLiteral("-"));
    prompter_.Mesaj(QStringLiteral("Salvare Automata"),
                    QStringLiteral("Salvarea automata a fost dezactivata!"), BtnOK,
                    KindInformation);
}

} // namespace corvalis
