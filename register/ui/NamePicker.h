// The earlier-name picker (objectName "TAlegePozitie"): lists the positions
// saved before under one classification (same year or earlier) so the user can
// reuse a name word for word. Only the name goes back; the editor owns one
// picker per use.
#pragma once

#include "core/Prompter.h"
#include "register/ui/ModalRunner.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;

namespace corvalis {

class PickerModel;

class NamePicker : public QDialog {
    Q_OBJECT
public:
    explicit NamePicker(Prompter& prompter, QWidget* parent = nullptr);

    // True when the user chose a name; then `name` holds it, else it is left
    // as it was. Failures of the first query pass out as Error.
    bool PickName(const QString& folder, int classification, QString& name, qint64 id, int year);

    void PreparePicker(const QString& folder, int classification, qint64 id, int year);
    void RunQuery();
    QString SelectedName() const;

    void setModalRunner(ModalRunner runner) { runner_ = std::move(runner); }

private:
    void cautaChanged();
    void rowChanged();
    void alegeClicked();
    void closeQuery();

    Prompter& prompter_;
    ModalRunner runner_;
    QString folder_;
    int classification_ = 0;
    qint64 id_ = 0;
    int year_ = 0;
    bool suppress_ = false;
    bool chosen_ = false;
    PickerModel* model_ = nullptr;

    QLabel* IncadrareL = nullptr;
    QLabel* CautaL = nullptr;
    QLineEdit* Cauta = nullptr;
    QTableView* Lista = nullptr;
    QLabel* PrevizL = nullptr;
    QPlainTextEdit* Previz = nullptr;
    QPushButton* AlegeB = nullptr;
    QPushButton* RenuntB = nullptr;
};

} // namespace corvalis
