// The administration window "Administrare program" (object name "Form4"): the unit's data
// and signatories, the expenses date, the administrator password and the two
// paths of the installation (server, automatic backups).
#pragma once

#include "app/startup/Administration.h"
#include "core/RunContext.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace corvalis {

class Prompter;
class DateField;

class AdminWindow : public QDialog {
    Q_OBJECT
public:
    AdminWindow(const RunContext& run, Prompter& prompter, QString documentsFolder,
                QWidget* parent = nullptr);

    // Shows the window modally; "&Memoreaza" saves the unit data, any other
    // way out reloads the fields from the settings.
    void OpenAdministration();
    // The two halves of OpenAdministration around the modal showing.
    void prepareShow();
    void finishShow();

    void LoadAdminData();
    void SaveAdminData();
    // Asks to fill in the unit's name when it is missing (before the register opens).
    void CheckUnitName();

    // What the window shows now: the unit data, the county and the two paths.
    AdminData data() const;
    bool accepted() const { return accepted_; }

    // Handlers, public so that tests press them without a modal loop.
    void saveButClick();
    void memoPass();
    void modiCaleBClick();
    void delCaleBClick();
    void modiSaveBClick();
    void delSaveBClick();

signals:
    // A new or cleared server path: the program must end; it takes effect at
    // the next start.
    void endRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* addEdit(const QString& name, bool capitals);

    QLineEdit* UnitateE = nullptr;
    QLineEdit* Localit = nullptr;
    QLineEdit* PrimarE = nullptr;
    QLineEdit* CodFiscalE = nullptr;
    QLineEdit* Adresa = nullptr;
    QLineEdit* Telefon = nullptr;
    QLineEdit* Email = nullptr;
    QLineEdit* ContabilSefE = nullptr;
    QLineEdit* ParolaNoua = nullptr;
    QLineEdit* IncaOdata = nullptr;
    QLineEdit* CaleServer = nullptr;
    QLineEdit* CaleSalvari = nullptr;
    QComboBox* JudetC = nullptr;
    DateField* DataCheltD = nullptr;

    const RunContext& run_;
    Prompter& prompter_;
    QString documentsFolder_;
    bool accepted_ = false;
};

} // namespace corvalis
