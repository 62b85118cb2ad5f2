// The register window (objectName "TEvidenta"): the positions of one budget
// year with search, chapter and group filters and a sort by column, their
// count and budget totals, and the actions on them (add, modify, delete,
// Form 14 export and import, copy the year into the next, delete the year).
// The window reads its controls and shows; the work of each button (asking,
// storing, logging) is RegisterActions', the list model lives in
// RegisterList.h, the controls' layout in RegisterWindowLayout.cpp.
//
// The main window creates it once and calls ShowRegister() for each showing.
#pragma once

#include "core/Progress.h"
#include "core/Prompter.h"
#include "core/RunContext.h"
#include "register/model/Investitie.h"
#include "register/ui/ModalRunner.h"
#include "register/ui/RegisterActions.h"

#include <QDialog>

class QComboBox;
class QHBoxLayout;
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

    // The editor the window opens (tests drive it through its runner).
    PositionEditor& editor() { return *editor_; }
    void setModalRunner(ModalRunner runner) { runner_ = std::move(runner); }
    RegisterListModel& listModel() { return *model_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildLayout();
    void buildPanel(QHBoxLayout& middle);
    void connectControls();
    void addConClicked();
    void editConClicked();
    void print(int year);
    void filterChanged();
    void titleClicked(int section);
    void rowChanged();
    void showCounts();
    void showSortColumn();
    // The list as `what` asks (another year, the filters cleared), read again.
    void showList(const ListShow& what);
    qint64 currentId() const;
    void setBusy(bool busy);

    Prompter& prompter_;
    const RunContext& run_;
    RegisterActions actions_;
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
