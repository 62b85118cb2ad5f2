// The position editor (objectName "TAddCon"): the modal dialog in which a
// position's classification, name and twelve amounts are entered. It
// validates what was typed and hands the edited record back; it never touches
// the table. The rules live in PositionForm.h; this class only moves them
// between the controls.
#pragma once

#include "core/Prompter.h"
#include "core/RunContext.h"
#include "register/model/Investitie.h"
#include "register/ui/ModalRunner.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QToolButton;

namespace corvalis {

class PositionEditor : public QDialog {
    Q_OBJECT
public:
    PositionEditor(Prompter& prompter, const RunContext& run, QWidget* parent = nullptr);

    // Loads `record`, shows the dialog modally and, when the user saved, copies
    // the edited record back into `record` and returns true. Otherwise `record`
    // is left exactly as it was.
    bool EditPosition(TInvestitie& record);

    // Fills the controls from `record` (also clears the accepted flag).
    void LoadPosition(const TInvestitie& record);
    void UpdateTotals();

    bool accepted() const { return accepted_; }
    const TInvestitie& workingCopy() const { return working_; }

    // Tests replace how this dialog and the picker it opens are shown.
    void setModalRunner(ModalRunner runner) { runner_ = std::move(runner); }
    void setPickerRunner(ModalRunner runner) { pickerRunner_ = std::move(runner); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void memoClicked();
    void lupaDenumireClicked();
    void enforceNameLimit();
    QString memoName() const;

    Prompter& prompter_;
    const RunContext& run_;
    ModalRunner runner_;
    ModalRunner pickerRunner_;
    TInvestitie working_;
    bool accepted_ = false;
    bool limiting_ = false;

    QComboBox* Incadrare = nullptr;
    QPlainTextEdit* Denumire = nullptr;
    QToolButton* LupaDenumire = nullptr;
    QLabel* TipL = nullptr;
    QTableWidget* Valori = nullptr;
    QLabel* TotalL = nullptr;
    QPushButton* MemoBut = nullptr;
    QPushButton* CloseBut = nullptr;
};

} // namespace corvalis
