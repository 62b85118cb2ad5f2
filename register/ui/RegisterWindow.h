// The register window (objectName "TEvidenta"): the positions of one budget
// year with search, chapter and group filters and a sort by column, their
// count and budget totals, and the actions on them (add, modify, delete,
// Form 14 export and import, copy the year into the next, delete the year).
// Handlers read the controls, call the store or the workbook operation, write
// the history entry and refresh the list; the statement and the list model
// live in RegisterList.h, the table work in the store.
//
// The main window creates it once and calls ShowRegister() for each showing.
#pragma once

#include "core/Progress.h"
#include "core/Prompter.h"
#include "core/RunContext.h"
#include "register/model/Investitie.h"
#include "register/ui/ModalRunner.h"

#include <QDate>
#include <QDialog>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QAction;
class QPushButton;
class QSpinBox;
class QTableView;

namespace corvalis {

class RegisterListModel;
class PositionEditor;
namespace store {
struct PositionFilter;
}

// The unit's data the report needs, as the administration window holds them.
struct UnitData {
    QString unitName;
    QString county; // empty when none is chosen
    QString mayor;
    QString chiefAccountant;
    QDate expensesDate;
};

// What the register window asks of the rest of the program. Unset members
// take defaults: the unit data are read from the data settings file, no
// administration window is opened, and the workbook operations are those of
// the Form 14 module (tests put their own in).
struct RegisterServices {
    std::function<UnitData()> unitData;
    std::function<void()> openAdministration;
    // ExportForm14(dataFolder, fileName, unit, year) -> warnings of the read-back check
    std::function<QStringList(const QString&, const QString&, const UnitData&, int, ProgressSink&)>
        exportForm14;
    // ExportForm14Pdf(dataFolder, fileName, unit, year): the report drawn as a PDF
    std::function<void(const QString&, const QString&, const UnitData&, int, ProgressSink&)>
        exportForm14Pdf;
    // ImportForm14(dataFolder, fileName, year) -> positions stored
    std::function<int(const QString&, const QString&, int, ProgressSink&)> importForm14;
};

class RegisterWindow : public QDialog {
    Q_OBJECT
public:
    RegisterWindow(Prompter& prompter, const RunContext& run, ProgressSink& progress,
                   QWidget* parent = nullptr);
    ~RegisterWindow() override;

    void setServices(RegisterServices services);

    // Fresh view (year of the last use, no search, no filter, sorted by id),
    // then shown modally; the list query is closed when it ends.
    int ShowRegister();

    void ResetView();
    void RefreshList(qint64 id);
    int CurrentYear() const;
    bool CheckYear();
    bool FetchSelected(TInvestitie& record);
    void LogChange(const QString& action);

    // The editor the window opens (tests drive it through its runner).
    PositionEditor& editor() { return *editor_; }
    void setModalRunner(ModalRunner runner) { runner_ = std::move(runner); }
    RegisterListModel& listModel() { return *model_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void addConClicked();
    void editConClicked();
    void delConClicked();
    void fisaClicked();
    void pdfClicked();
    void printClicked();
    void modelClicked();
    void copiazaClicked();
    void stergeAnClicked();
    void utilitareClicked();
    void filterChanged();
    void titleClicked(int section);
    void rowChanged();
    void showCounts();
    void showSortColumn();
    qint64 currentId() const;
    store::PositionFilter currentFilter() const;
    UnitData readUnitData() const;
    // The year's unit data complete for a report (the administration window
    // is offered for what is missing); false when the clerk left it missing.
    bool reportUnitData(UnitData& unit);
    // Saves `position` (the list closed for the write), logs "<action>
    // investitie ID n / year" and shows the list again on it.
    void storePosition(TInvestitie& position, const QString& action);
    // Asks where to save the year's report (".suffix" added when the name has
    // none), writes it with `write`, logs "<logText>year", shows the warnings
    // `write` returned and opens the file.
    using ReportWriter =
        std::function<QStringList(const QString& file, const UnitData& unit, int year)>;
    void saveReport(const QString& suffix, const QString& filter, const QString& logText,
                    const ReportWriter& write);
    void openAdministration();
    void setBusy(bool busy);
    void safeRefresh(qint64 id);

    Prompter& prompter_;
    const RunContext& run_;
    ProgressSink& progress_;
    RegisterServices services_;
    ModalRunner runner_;
    PositionEditor* editor_ = nullptr;
    RegisterListModel* model_ = nullptr;
    QString sortColumn_ = QStringLiteral("IDINV");
    bool suppress_ = false;
    int shownYear_ = 0;             // year of the last refresh; 0 before the first
    QLineEdit* yearText_ = nullptr; // the year spin box's own text field
    bool selectYearOnRelease_ = false;

    QLabel* NrCon = nullptr;
    QSpinBox* AnulE = nullptr;
    QLineEdit* NumeP = nullptr;
    QComboBox* CapitolC = nullptr;
    QComboBox* GrupaC = nullptr;
    QPushButton* AddConB = nullptr;
    QPushButton* EditConB = nullptr;
    QPushButton* DelConB = nullptr;
    QPushButton* FisaB = nullptr;
    QPushButton* PdfB = nullptr;
    QPushButton* TiparesteB = nullptr;
    QPushButton* UtilitareB = nullptr;
    QPushButton* CloseB = nullptr;
    QLabel* TotalL = nullptr;
    QTableView* SMDBGrid3 = nullptr;
    QLabel* InfoL = nullptr;
    QMenu* UtilitareM = nullptr;
    QAction* ModelB = nullptr;
    QAction* CopiazaB = nullptr;
    QAction* StergeAnB = nullptr;
};

} // namespace corvalis
