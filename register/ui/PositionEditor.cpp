#include "register/ui/PositionEditor.h"

#include "register/ui/ButtonBand.h"

#include "core/ErrorReport.h"
#include "core/Theme.h"
#include "register/model/Classification.h"
#include "register/model/PositionRules.h"
#include "register/ui/NamePicker.h"
#include "register/ui/PositionForm.h"
#include "register/ui/RegisterTexts.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

namespace corvalis {
namespace {

constexpr int kFirstColumnWidth = 65;
constexpr int kAmountColumnWidth = 107;

bool isEnter(const QKeyEvent* key) {
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

// A cell editor whose text reaches the grid on every keystroke, as in a plain
// string grid: the totals follow the typing and a save sees the text as shown.
// Enter and Escape are the dialog's keys also inside a cell: Enter saves and
// one Escape leaves the editor (the cell editor is closed first, at once, so
// nothing of it is left for the grid to commit later).
class LiveCellDelegate : public QStyledItemDelegate {
public:
    LiveCellDelegate(std::function<void()> save, std::function<void()> leave, QObject* parent)
        : QStyledItemDelegate(parent), save_(std::move(save)), leave_(std::move(leave)) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex&) const override {
        auto* edit = new QLineEdit(parent);
        edit->setFrame(false);
        edit->setObjectName(QStringLiteral("ValoriEditor"));
        auto* self = const_cast<LiveCellDelegate*>(this);
        connect(edit, &QLineEdit::textEdited, self, [self, edit] { emit self->commitData(edit); });
        return edit;
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        auto* editor = qobject_cast<QWidget*>(object);
        if (editor && event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (isEnter(key) || key->key() == Qt::Key_Escape) {
                emit commitData(editor);
                emit closeEditor(editor, QAbstractItemDelegate::NoHint);
                (isEnter(key) ? save_ : leave_)();
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    std::function<void()> save_, leave_;
};

// The amounts grid. A click only makes a cell current; the first key typed on
// it opens the cell's editor and replaces the cell's text (Qt selects a fresh
// line editor's text and hands it the opening key). No edit is started by a
// timer or by a move of the current cell, so a key typed at any moment lands
// in the cell it was typed on and none is lost.
// Tab and Shift+Tab walk the twelve amount cells, row I then row II, and leave
// the grid after the last (before the first) cell instead of wrapping; the
// heading row and column are never current.
class AmountTable : public QTableWidget {
public:
    explicit AmountTable(QWidget* parent) : QTableWidget(3, 7, parent) {
        setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked |
                        QAbstractItemView::EditKeyPressed);
        setTabKeyNavigation(true);
    }

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override {
        if (action == MoveNext || action == MovePrevious)
            return step(currentIndex(), action == MoveNext);
        const QModelIndex target = QTableWidget::moveCursor(action, modifiers);
        return isAmountCell(target) ? target : currentIndex();
    }

    bool focusNextPrevChild(bool next) override {
        const QModelIndex target = step(currentIndex(), next);
        if (!target.isValid())
            return QWidget::focusNextPrevChild(next); // out of the grid
        setCurrentIndex(target);
        setFocus();
        return true;
    }

    void focusInEvent(QFocusEvent* event) override {
        // Tab comes in on the first amount, Shift+Tab on the last.
        if (event->reason() == Qt::TabFocusReason)
            setCurrentCell(1, 1);
        else if (event->reason() == Qt::BacktabFocusReason)
            setCurrentCell(2, 6);
        QTableWidget::focusInEvent(event);
    }

    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override {
        // Tab inside a cell keeps its text and moves on as Tab on the grid
        // does, without opening the next cell.
        if (hint == QAbstractItemDelegate::EditNextItem ||
            hint == QAbstractItemDelegate::EditPreviousItem) {
            QTableWidget::closeEditor(editor, QAbstractItemDelegate::NoHint);
            focusNextPrevChild(hint == QAbstractItemDelegate::EditNextItem);
            return;
        }
        QTableWidget::closeEditor(editor, hint);
    }

    void mousePressEvent(QMouseEvent* event) override {
        if (!isAmountCell(indexAt(event->position().toPoint()))) {
            event->accept(); // a heading cell never becomes current
            return;
        }
        QTableWidget::mousePressEvent(event);
    }

private:
    static bool isAmountCell(const QModelIndex& index) {
        return index.isValid() && index.row() >= 1 && index.column() >= 1;
    }
    // The amount cell after (before) `from` in reading order; invalid past the end.
    QModelIndex step(const QModelIndex& from, bool next) const {
        int n = isAmountCell(from) ? (from.row() - 1) * 6 + from.column() - 1 : (next ? -1 : 12);
        n += next ? 1 : -1;
        if (n < 0 || n >= 12)
            return {};
        return model()->index(n / 6 + 1, n % 6 + 1);
    }
};

} // namespace

PositionEditor::PositionEditor(Prompter& prompter, const RunContext& run, QWidget* parent)
    : QDialog(parent), prompter_(prompter), run_(run) {
    const DialogFrame frame =
        setUpDialogFrame(this, QStringLiteral("TAddCon"), QSize(744, 390), theme::kNavy);
    QVBoxLayout* root = frame.root;
    QVBoxLayout* body = frame.body;
    body->setSpacing(4);

    auto bold = [](QLabel* l) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
        return l;
    };
    body->addWidget(bold(new QLabel(QStringLiteral("Incadrarea in model"), this)));
    Incadrare = new QComboBox(this);
    Incadrare->setObjectName(QStringLiteral("Incadrare"));
    Incadrare->setMaxVisibleItems(20);
    for (int g = 1; g <= kClassificationCount; ++g)
        Incadrare->addItem(ClassificationLabel(g));
    body->addWidget(Incadrare);

    body->addWidget(bold(new QLabel(QStringLiteral("Denumire investitie / pozitie"), this)));
    auto* nameRow = new QHBoxLayout;
    Denumire = new QPlainTextEdit(this);
    Denumire->setObjectName(QStringLiteral("Denumire"));
    Denumire->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Denumire->setTabChangesFocus(true);
    Denumire->setFixedHeight(3 * Denumire->fontMetrics().lineSpacing() + 10);
    Denumire->installEventFilter(this);
    connect(Denumire, &QPlainTextEdit::textChanged, this, &PositionEditor::enforceNameLimit);
    nameRow->addWidget(Denumire, 1);
    LupaDenumire = new QToolButton(this);
    LupaDenumire->setObjectName(QStringLiteral("LupaDenumire"));
    LupaDenumire->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    LupaDenumire->setToolTip(QStringLiteral("Alege o denumire salvata la aceeasi incadrare"));
    LupaDenumire->setFocusPolicy(Qt::NoFocus);
    connect(LupaDenumire, &QToolButton::clicked, this, &PositionEditor::lupaDenumireClicked);
    nameRow->addWidget(LupaDenumire, 0, Qt::AlignTop);
    body->addLayout(nameRow);

    TipL = new QLabel(this);
    TipL->setObjectName(QStringLiteral("TipL"));
    QFont small = TipL->font();
    small.setPointSize(theme::kSmallFontPoints);
    TipL->setFont(small);
    body->addWidget(TipL);
    body->addWidget(new QLabel(
        QStringLiteral("Sume in mii lei, cu cel mult 2 zecimale. Se accepta punct sau virgula."),
        this));

    Valori = new AmountTable(this);
    Valori->setObjectName(QStringLiteral("Valori"));
    Valori->horizontalHeader()->hide();
    Valori->verticalHeader()->hide();
    Valori->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Valori->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Valori->setSelectionMode(QAbstractItemView::SingleSelection);
    Valori->setItemDelegate(
        new LiveCellDelegate([this] { MemoBut->click(); }, [this] { reject(); }, Valori));
    Valori->installEventFilter(this);
    Valori->setColumnWidth(0, kFirstColumnWidth);
    for (int c = 1; c < 7; ++c)
        Valori->setColumnWidth(c, kAmountColumnWidth);
    for (int r = 0; r < 3; ++r)
        Valori->setRowHeight(r, 24);
    Valori->setFixedSize(kFirstColumnWidth + 6 * kAmountColumnWidth + 4, 3 * 24 + 4);
    connect(Valori, &QTableWidget::itemChanged, this, [this] { UpdateTotals(); });
    body->addWidget(Valori);

    TotalL = bold(new QLabel(this));
    TotalL->setObjectName(QStringLiteral("TotalL"));
    body->addWidget(TotalL);
    auto* note = new QLabel(QStringLiteral("Proiectele noi se adauga la sumele existente.\nDaca "
                                           "detaliati o pozitie generala, ajustati sumele "
                                           "acesteia."),
                            this);
    body->addWidget(note);
    body->addStretch(1);

    const ButtonBand band = addButtonBand(this, root, QStringLiteral("Memoreaza"),
                                          QStringLiteral("MemoBut"), QStringLiteral("CloseBut"));
    MemoBut = band.accept;
    CloseBut = band.cancel;
    connect(MemoBut, &QPushButton::clicked, this, &PositionEditor::memoClicked);

    // Keyboard order: classification, name, the amounts, then the buttons.
    setTabOrder(Incadrare, Denumire);
    setTabOrder(Denumire, Valori);
    setTabOrder(Valori, MemoBut);
    setTabOrder(MemoBut, CloseBut);
}

bool PositionEditor::EditPosition(TInvestitie& record) {
    LoadPosition(record);
    runModal(runner_, *this);
    if (!accepted_)
        return false;
    record = working_;
    return true;
}

void PositionEditor::LoadPosition(const TInvestitie& record) {
    working_ = record;
    accepted_ = false;
    Incadrare->setCurrentIndex(
        record.GRUP >= 1 && record.GRUP <= kClassificationCount ? record.GRUP - 1 : -1);
    Denumire->setPlainText(record.NUME);
    setWindowTitle(EditorCaption(record));
    TipL->setText(TypeHint(record.TIP));

    // An editor left open by the previous use would write its text into the new
    // record; moving the current cell away closes it first.
    Valori->setCurrentIndex(QModelIndex());
    const QSignalBlocker quiet(Valori);
    const QStringList headings = AmountHeadings(record.ANUL);
    QFont boldFont = Valori->font();
    boldFont.setBold(true);
    auto fixedItem = [&](const QString& text) {
        auto* item = new QTableWidgetItem(text);
        item->setFlags(Qt::ItemIsEnabled);
        item->setBackground(QColor(theme::kGridHeading));
        item->setTextAlignment(Qt::AlignCenter);
        item->setFont(boldFont);
        return item;
    };
    for (int c = 0; c < 7; ++c)
        Valori->setItem(0, c, fixedItem(headings[c]));
    Valori->setItem(1, 0, fixedItem(QStringLiteral("I")));
    Valori->setItem(2, 0, fixedItem(QStringLiteral("II")));
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 6; ++c) {
            auto* item = new QTableWidgetItem(record.V[r][c].formatPlain());
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            Valori->setItem(r + 1, c + 1, item);
        }
    Valori->setCurrentCell(1, 1);
    UpdateTotals();
    Denumire->setFocus();
}

void PositionEditor::UpdateTotals() {
    AmountTexts cells;
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 6; ++c) {
            const QTableWidgetItem* item = Valori->item(r + 1, c + 1);
            cells[r][c] = item ? item->text() : QString();
        }
    TotalL->setText(TotalsText(cells));
}

QString PositionEditor::memoName() const {
    // The memo keeps a line break as one paragraph separator; the name rules
    // count it as the carriage return and line feed of a typed line break.
    QString text = Denumire->toPlainText();
    text.replace(u'\n', QStringLiteral("\r\n"));
    return text;
}

void PositionEditor::enforceNameLimit() {
    // The memo holds at most 508 characters, like the name column pair.
    if (limiting_)
        return;
    const QString text = Denumire->toPlainText();
    if (text.size() <= rules::kMaxNameLength)
        return;
    limiting_ = true;
    QTextCursor cursor = Denumire->textCursor();
    const int position = cursor.position();
    Denumire->setPlainText(text.left(rules::kMaxNameLength));
    cursor = Denumire->textCursor();
    cursor.setPosition(qMin(position, int(rules::kMaxNameLength)));
    Denumire->setTextCursor(cursor);
    limiting_ = false;
}

void PositionEditor::memoClicked() {
    EditorInput input;
    input.classificationIndex = Incadrare->currentIndex();
    input.memoText = memoName();
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 6; ++c) {
            const QTableWidgetItem* item = Valori->item(r + 1, c + 1);
            input.cells[r][c] = item ? item->text() : QString();
        }
    TInvestitie edited = working_;
    if (std::optional<FieldProblem> problem = CheckAndApply(input, edited)) {
        working_.V = edited.V; // the valid amounts before the bad cell are taken
        QWidget* control = findChild<QWidget*>(problem->control);
        if (problem->row >= 0)
            Valori->setCurrentCell(problem->row + 1, problem->column + 1);
        prompter_.fieldNotice(control, problem->message);
        return;
    }
    working_ = edited;
    accepted_ = true;
    accept();
}

void PositionEditor::lupaDenumireClicked() {
    if (Incadrare->currentIndex() < 0) {
        prompter_.fieldNotice(Incadrare, texts::kChooseClassification);
        return;
    }
    // The picker lives only for this one use.
    NamePicker picker(prompter_, this);
    picker.setModalRunner(pickerRunner_);
    QString name = Denumire->toPlainText();
    bool chosen = false;
    const bool ok = runAction(prompter_, texts::kEarlierTitle, [&] {
        chosen = picker.PickName(run_.dataFolder, Incadrare->currentIndex() + 1, name,
                                 working_.IDINV, working_.ANUL);
    });
    if (ok && chosen) {
        Denumire->setPlainText(name);
        Denumire->setFocus();
        Denumire->moveCursor(QTextCursor::End);
    }
}

bool PositionEditor::eventFilter(QObject* watched, QEvent* event) {
    // Enter never makes a new line in the memo: everywhere in the dialog it
    // saves (inside an amount cell the cell's delegate does the same).
    if (event->type() == QEvent::KeyPress && isEnter(static_cast<QKeyEvent*>(event)) &&
        (watched == Denumire || watched == Valori)) {
        MemoBut->click();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace corvalis
