/*
 * Shows the names saved earlier under one classification and hands back the one the user chooses.
 * PickName runs PreparePicker, which stores the query's inputs, clears the search box and fills
 * PickerModel through RunQuery before the dialog opens. Each change of current row goes through
 * rowChanged, which keeps the preview and the Alege button in step with the selection. Typing a
 * search reruns the query. chosen_ is set only by alegeClicked, so closing or Renunt yields false,
 * and the list is emptied on every way out of PickName.
 */
#include "register/ui/NamePicker.h"

#include "register/ui/ButtonBand.h"

#include "core/Error.h"
#include "core/ErrorReport.h"
#include "core/Theme.h"
#include "register/model/Classification.h"
#include "register/ui/PickerModel.h"
#include "register/ui/RegisterTexts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace corvalis {

NamePicker::NamePicker(Prompter& prompter, QWidget* parent) : QDialog(parent), prompter_(prompter) {
    const DialogFrame frame = setUpDialogFrame(this, QStringLiteral("TAlegePozitie"),
                                               QSize(760, 446), theme::kHeaderBand);
    setWindowTitle(texts::kPickerCaption);
    QVBoxLayout* root = frame.root;
    QVBoxLayout* body = frame.body;

    IncadrareL = new QLabel(this);
    IncadrareL->setObjectName(QStringLiteral("IncadrareL"));
    IncadrareL->setWordWrap(true);
    // Two lines of room let a long classification label wrap without pushing the controls below
    // it.
    IncadrareL->setMinimumHeight(2 * IncadrareL->fontMetrics().lineSpacing());
    body->addWidget(IncadrareL);

    auto* searchRow = new QHBoxLayout;
    searchRow->setSpacing(8); // the label stands clear of its field
    CautaL = new QLabel(QStringLiteral("Cauta"), this);
    CautaL->setObjectName(QStringLiteral("CautaL"));
    Cauta = new QLineEdit(this);
    Cauta->setObjectName(QStringLiteral("Cauta"));
    CautaL->setBuddy(Cauta);
    searchRow->addWidget(CautaL);
    searchRow->addWidget(Cauta, 1);
    body->addLayout(searchRow);
    connect(Cauta, &QLineEdit::textChanged, this, &NamePicker::cautaChanged);

    model_ = new PickerModel(this);
    Lista = new QTableView(this);
    Lista->setObjectName(QStringLiteral("Lista"));
    Lista->setModel(model_);
    Lista->setSelectionBehavior(QAbstractItemView::SelectRows);
    Lista->setSelectionMode(QAbstractItemView::SingleSelection);
    Lista->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Lista->verticalHeader()->hide();
    Lista->verticalHeader()->setDefaultSectionSize(18);
    Lista->setColumnWidth(0, 60);
    Lista->setColumnWidth(1, 620);
    Lista->setWordWrap(false);
    Lista->setTabKeyNavigation(false); // Tab leaves the list; arrows move the row
    body->addWidget(Lista, 1);
    connect(Lista->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &NamePicker::rowChanged);
    connect(Lista, &QTableView::doubleClicked, this, &NamePicker::alegeClicked);

    PrevizL = new QLabel(QStringLiteral("Denumirea completa - se preia numai denumirea"), this);
    PrevizL->setObjectName(QStringLiteral("PrevizL"));
    body->addWidget(PrevizL);
    Previz = new QPlainTextEdit(this);
    Previz->setObjectName(QStringLiteral("Previz"));
    Previz->setReadOnly(true);
    Previz->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Previz->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Previz->setFixedHeight(4 * Previz->fontMetrics().lineSpacing() + 10);
    Previz->setFocusPolicy(Qt::NoFocus);
    body->addWidget(Previz);

    const ButtonBand band = addButtonBand(this, root, QStringLiteral("Alege"),
                                          QStringLiteral("AlegeB"), QStringLiteral("RenuntB"));
    AlegeB = band.accept;
    RenuntB = band.cancel;
    connect(AlegeB, &QPushButton::clicked, this, &NamePicker::alegeClicked);

    setTabOrder(Cauta, Lista);
    setTabOrder(Lista, AlegeB);
    setTabOrder(AlegeB, RenuntB);
}

bool NamePicker::PickName(const QString& folder, int classification, QString& name, qint64 id,
                          int year) {
    // Its destructor runs closeQuery on every exit, including an Error thrown by PreparePicker, so
    // no rows remain for a later use.
    struct CloseAtEnd {
        NamePicker* self;
        ~CloseAtEnd() { self->closeQuery(); }
    } closeAtEnd{this};
    PreparePicker(folder, classification, id, year);
    // With nothing to choose, only a notice is shown and the dialog never opens.
    if (model_->rowCount() == 0) {
        prompter_.Mesaj(texts::kEarlierTitle, texts::kNoEarlier, BtnOK, KindInformation);
        return false;
    }
    // Reset before each show; the result of runModal is ignored and only chosen_ decides.
    chosen_ = false;
    runModal(runner_, *this);
    if (!chosen_)
        return false;
    name = SelectedName();
    return true;
}

void NamePicker::PreparePicker(const QString& folder, int classification, qint64 id, int year) {
    // A classification outside 1..kClassificationCount throws before any stored input is changed.
    if (classification < 1 || classification > kClassificationCount)
        throw Error(texts::kInvalidClassification);
    folder_ = folder;
    classification_ = classification;
    id_ = id;
    year_ = year;
    IncadrareL->setText(ClassificationLabel(classification));
    // Clearing a non-empty box emits textChanged; suppress_ stops cautaChanged from querying then,
    // so RunQuery below runs once with an empty search.
    suppress_ = true;
    Cauta->clear();
    suppress_ = false;
    RunQuery();
    Cauta->setFocus();
}

void NamePicker::RunQuery() {
    // Emptying first means a failing FindEarlierNames leaves an empty list rather than the
    // previous rows.
    closeQuery();
    model_->setRows(store::FindEarlierNames(folder_, classification_, year_, id_, Cauta->text()));
    if (model_->rowCount() > 0)
        Lista->setCurrentIndex(model_->index(0, 0));
    // Called directly because an empty result changes no current row, so no signal would refresh
    // the preview.
    rowChanged();
}

void NamePicker::closeQuery() {
    model_->clear();
    rowChanged();
}

QString NamePicker::SelectedName() const {
    const QModelIndex current = Lista->currentIndex();
    // An invalid index or an out-of-range row gives an empty name; rowChanged then disables Alege
    // and alegeClicked ignores the click.
    const store::EarlierName* row = current.isValid() ? model_->row(current.row()) : nullptr;
    return row ? row->name : QString();
}

void NamePicker::rowChanged() {
    const QString name = SelectedName();
    Previz->setPlainText(name);
    AlegeB->setEnabled(!name.isEmpty());
}

void NamePicker::cautaChanged() {
    // An empty folder_ means PreparePicker has not run yet, so there is nothing to query.
    if (suppress_ || folder_.isEmpty())
        return;
    runAction(prompter_, texts::kSearchTitle, [this] { RunQuery(); });
}

void NamePicker::alegeClicked() {
    // A double click or Alege with no current row does nothing.
    if (SelectedName().isEmpty())
        return;
    chosen_ = true;
    accept();
}

} // namespace corvalis
