// The position editor worked through its named controls, offscreen, with the
// scripted prompter answering; the dialog is never run in a real modal loop.
#include "register/ui/PositionEditor.h"
#include "tests/register/ui/RegisterFixture.h"
#include "tests/support/ScriptedPrompter.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace corvalis;
using corvalis::test::focusName;
using corvalis::test::ScriptedPrompter;

namespace {

// The editor is declared after the prompter and run context, so both are constructed before the
// editor that is built from them.
struct EditorFixture : ::testing::Test {
    ScriptedPrompter prompter;
    RunContext run;
    PositionEditor editor{prompter, run};

    // Finds a child widget by its object name. A missing name is recorded as a non-fatal failure
    // that carries the name, and the null pointer is still returned.
    template <typename T> T* control(const char* name) {
        T* w = editor.findChild<T*>(QString::fromUtf8(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QComboBox* incadrare() { return control<QComboBox>("Incadrare"); }
    QPlainTextEdit* denumire() { return control<QPlainTextEdit>("Denumire"); }
    QTableWidget* valori() { return control<QTableWidget>("Valori"); }
    QString totals() { return control<QLabel>("TotalL")->text(); }
    // Row and column are offset by one because grid row 0 holds the year headings and column 0 the
    // I/II labels. So setCell(0, 3) writes grid cell (1, 4).
    void setCell(int row, int column, const QString& text) {
        valori()->item(row + 1, column + 1)->setText(text);
    }
    void save() { control<QPushButton>("MemoBut")->click(); }

    // GRUP is one more than the classification combo index, so GRUP 1 selects the first entry. The
    // record is therefore complete except for its name.
    static TInvestitie fresh(int year = 2026) {
        TInvestitie p;
        p.ANUL = year;
        p.GRUP = 1;
        return p;
    }
};

} // namespace

TEST_F(EditorFixture, LoadShowsTheRecord) {
    TInvestitie p = fresh();
    p.IDINV = 7;
    p.GRUP = 14;
    p.NUME = "Scoala gimnaziala";
    // Raw units here are ten-thousandths: 12345000 becomes 1234.50.
    p.V[0][1] = Amount::fromRaw(12345000); // 1234.50
    editor.LoadPosition(p);
    EXPECT_EQ(editor.windowTitle(), "Modifica pozitie - 2026");
    EXPECT_EQ(incadrare()->count(), 30);
    EXPECT_EQ(incadrare()->itemText(0), "51.02 / C/c - Studii si proiecte / 02 Buget local / 71");
    // GRUP 14 selects combo index 13, and GRUP 0 below leaves the combo with no selection (-1).
    EXPECT_EQ(incadrare()->currentIndex(), 13);
    EXPECT_EQ(denumire()->toPlainText(), "Scoala gimnaziala");
    EXPECT_EQ(valori()->item(1, 2)->text(), "1234.50");
    // Amounts never set are shown as 0.00.
    EXPECT_EQ(valori()->item(2, 6)->text(), "0.00");
    EXPECT_EQ(valori()->item(0, 2)->text(), "Buget 2026");
    EXPECT_EQ(valori()->item(2, 0)->text(), "II");
    EXPECT_EQ(totals(), "Total I: 1,234.50     Total II: 0.00 mii lei");
    EXPECT_EQ(
        control<QLabel>("TipL")->text(),
        "I = Credite de angajament     II = Credite bugetare. Sumele se introduc in mii lei.");

    // A second load into the same editor must rebuild the title, selection and headings: year 2100
    // puts 2103 over grid column 5.
    TInvestitie none = fresh(2100);
    none.GRUP = 0;
    editor.LoadPosition(none);
    EXPECT_EQ(editor.windowTitle(), "Adauga investitie - 2100");
    EXPECT_EQ(incadrare()->currentIndex(), -1);
    EXPECT_EQ(valori()->item(0, 5)->text(), "2103");
}

// Each case reloads a fresh, valid record and spoils one field, so exactly one check fires. For an
// amount, the grid's current cell must move to the refused cell, one row and one column past the
// amount index.
TEST_F(EditorFixture, SaveChecksShowTheirNotice) {
    struct Case {
        const char* what;
        int classification; // combo index, -1 none
        const char* name;
        int row, column; // amount cell to fill, -1 none
        const char* amount;
        const char* control;
        const char* message;
        int currentRow, currentColumn; // expected grid cell for an amount notice
    };
    const QString name508(508, u'x');
    const QString name509 = name508 + u'y';
    const Case cases[] = {
        {"no classification", -1, "Drum", -1, -1, "", "Incadrare", "Selectati incadrarea in model!",
         -1, -1},
        {"empty name", 0, "", -1, -1, "", "Denumire", "Completati denumirea investitiei!", -1, -1},
        {"blanks and breaks", 0, "  \n \n ", -1, -1, "", "Denumire",
         "Completati denumirea investitiei!", -1, -1},
        {"three decimals", 0, "Drum", 0, 3, "0,005", "Valori",
         "Suma incorecta! Folositi valori pozitive, cu cel mult 2 zecimale, fara separatori de "
         "mii.",
         1, 4},
        {"negative", 0, "Drum", 1, 0, "-5", "Valori",
         "Suma incorecta! Folositi valori pozitive, cu cel mult 2 zecimale, fara separatori de "
         "mii.",
         2, 1},
        {"thousands separator", 0, "Drum", 1, 5, "1,234.50", "Valori",
         "Suma incorecta! Folositi valori pozitive, cu cel mult 2 zecimale, fara separatori de "
         "mii.",
         2, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The prompter is shared by all cases, so notices from the previous case are dropped
        // first.
        prompter.notices.clear();
        editor.LoadPosition(fresh());
        incadrare()->setCurrentIndex(c.classification);
        denumire()->setPlainText(QString::fromUtf8(c.name));
        if (c.row >= 0)
            setCell(c.row, c.column, QString::fromUtf8(c.amount));
        save();
        // Exactly one notice shows that the checks stop at the first failure.
        ASSERT_EQ(prompter.notices.size(), 1);
        EXPECT_EQ(prompter.notices[0].controlName, c.control);
        EXPECT_EQ(prompter.notices[0].message, QString::fromUtf8(c.message));
        // A refused save leaves the dialog unaccepted.
        EXPECT_FALSE(editor.accepted());
        if (c.currentRow >= 0) {
            EXPECT_EQ(valori()->currentRow(), c.currentRow);
            EXPECT_EQ(valori()->currentColumn(), c.currentColumn);
        }
    }
    // The memo holds at most 508 characters, so a longer paste is cut there.
    editor.LoadPosition(fresh());
    denumire()->setPlainText(name509);
    // The 509th character is cut as the text is set, before any save.
    EXPECT_EQ(denumire()->toPlainText(), name508);
}

TEST_F(EditorFixture, NameWithLineBreaksCountsTwoCharactersPerBreak) {
    // A line break counts as carriage return + line feed, so 508 characters
    // in the memo with one break make 509 after cleaning: refused.
    editor.LoadPosition(fresh());
    // The memo holds 254 + 1 + 253 = 508 characters. Counting the break as two gives 509.
    denumire()->setPlainText(QString(254, u'a') + u'\n' + QString(253, u'b'));
    save();
    ASSERT_EQ(prompter.notices.size(), 1);
    EXPECT_EQ(prompter.notices[0].message, "Denumirea poate avea cel mult 508 caractere!");
}

TEST_F(EditorFixture, SaveReturnsTheEditedRecord) {
    TInvestitie p = fresh();
    p.IDINV = 12;
    p.LINIE = 40;
    p.TIP = "S";
    p.GRUP = 3;
    // The runner replaces the modal loop. It drives the controls while the dialog counts as open
    // and returns its result, and EditPosition reports acceptance from that.
    editor.setModalRunner([&](QDialog&) {
        // Type S gives this explanation instead of the I/II legend.
        EXPECT_EQ(control<QLabel>("TipL")->text(),
                  "Pozitie din model fara detaliere pe proiecte. Sumele apar pe randul "
                  "categoriei in Excel.");
        // Index 16 stores GRUP 17.
        incadrare()->setCurrentIndex(16);
        denumire()->setPlainText("Drum\ncomunal ");
        setCell(0, 1, " 7 ");
        setCell(1, 1, "12,5");
        // An emptied cell is valid and counts as zero.
        setCell(1, 4, "");
        // Totals follow each cell change before any save.
        EXPECT_EQ(totals(), "Total I: 7.00     Total II: 12.50 mii lei");
        setCell(0, 0, "0,005");
        // One bad cell blanks both totals until it is corrected on the next line.
        EXPECT_EQ(totals(), "Corectati suma introdusa.");
        setCell(0, 0, "1");
        save();
        return editor.result();
    });
    ASSERT_TRUE(editor.EditPosition(p));
    // Only classification, name and amounts come from the form. TIP, IDINV, LINIE and ANUL keep
    // the values the record came in with.
    EXPECT_EQ(p.GRUP, 17);
    EXPECT_EQ(p.NUME, "Drum  comunal");
    EXPECT_EQ(p.TIP, "S");
    EXPECT_EQ(p.IDINV, 12);
    EXPECT_EQ(p.LINIE, 40);
    EXPECT_EQ(p.ANUL, 2026);
    EXPECT_EQ(p.V[0][0].formatPlain(), "1.00");
    EXPECT_EQ(p.V[0][1].formatPlain(), "7.00");
    EXPECT_EQ(p.V[1][1].formatPlain(), "12.50");
}

TEST_F(EditorFixture, KeyboardEnterSavesEscapeCancels) {
    TInvestitie p = fresh();
    p.NUME = "Pod";
    // Enter in the memo saves instead of making a new line.
    editor.setModalRunner([&](QDialog&) {
        denumire()->setPlainText("Pod nou");
        // Return is sent to the memo itself, yet it saves instead of inserting a break.
        QTest::keyClick(denumire(), Qt::Key_Return);
        return editor.result();
    });
    ASSERT_TRUE(editor.EditPosition(p));
    EXPECT_EQ(p.NUME, "Pod nou");

    // Enter while a cell is being typed also saves, with the typed text.
    editor.setModalRunner([&](QDialog&) {
        valori()->setFocus();
        valori()->setCurrentCell(1, 2);
        valori()->editItem(valori()->item(1, 2));
        // The open cell editor is found by its object name. Ctrl+A selects the 0.00 it starts
        // with, so the typed text replaces it.
        QWidget* cellEditor = valori()->findChild<QWidget*>("ValoriEditor");
        EXPECT_NE(cellEditor, nullptr);
        if (cellEditor) {
            QTest::keyClick(cellEditor, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(cellEditor, "250,75");
            // The totals already reflect the uncommitted editor text.
            EXPECT_EQ(totals(), "Total I: 250.75     Total II: 0.00 mii lei");
            QTest::keyClick(cellEditor, Qt::Key_Return);
        }
        return editor.result();
    });
    ASSERT_TRUE(editor.EditPosition(p));
    EXPECT_EQ(p.V[0][1].formatPlain(), "250.75");

    // Escape after typing leaves the record as it was.
    const TInvestitie before = p;
    editor.setModalRunner([&](QDialog&) {
        denumire()->setPlainText("Altceva");
        setCell(0, 0, "99");
        QTest::keyClick(&editor, Qt::Key_Escape);
        return editor.result();
    });
    // A rejected dialog returns false and leaves the caller's record untouched.
    EXPECT_FALSE(editor.EditPosition(p));
    EXPECT_EQ(p, before);
}

TEST_F(EditorFixture, MagnifierWithoutClassificationOnlyWarns) {
    TInvestitie p = fresh();
    p.GRUP = 0;
    editor.LoadPosition(p);
    // With no classification selected, the name magnifier only raises the classification notice.
    // An empty messages list shows that nothing else was opened.
    control<QToolButton>("LupaDenumire")->click();
    ASSERT_EQ(prompter.notices.size(), 1);
    EXPECT_EQ(prompter.notices[0].controlName, "Incadrare");
    EXPECT_EQ(prompter.notices[0].message, "Selectati incadrarea in model!");
    EXPECT_TRUE(prompter.messages.isEmpty());
}

namespace {

// The editor shown and active, as the register window leaves it.
struct TypingFixture : EditorFixture {
    // The editor is shown and made active so that simulated mouse clicks and key presses reach its
    // widgets.
    void SetUp() override {
        editor.LoadPosition(fresh());
        editor.show();
        QApplication::setActiveWindow(&editor);
    }
    // Unlike setCell, these coordinates are raw grid positions that include the heading row and
    // label column.
    QPoint cellCentre(int row, int column) {
        return valori()->visualRect(valori()->model()->index(row, column)).center();
    }
    void clickCell(int row, int column) {
        QTest::mouseClick(valori()->viewport(), Qt::LeftButton, {}, cellCentre(row, column));
    }
    QString cell(int row, int column) { return valori()->item(row, column)->text(); }
    void type(const QString& keys) { test::typeInto(&editor, keys); }
};

} // namespace

// Grid (1,2) receives 1250.75 and later 99. Grid (2,1) receives 3,5. Grid (2,2) receives 42 after
// Tab, which the later click and 7 replace. Total II is therefore 3.5 + 7 = 10.50.
TEST_F(TypingFixture, EveryKeyTypedRightAfterAClickIsKept) {
    // The keys follow the click in the same event-loop turn: nothing may wait
    // for a timer to start the edit.
    clickCell(1, 2);
    type("1250.75");
    clickCell(2, 1);
    type("3,5");
    // Tab moves to the next cell without opening it; typing there replaces it.
    QTest::keyClick(editor.focusWidget(), Qt::Key_Tab);
    type("42");
    // Back out of the cell with Shift+Tab, then the same cell clicked again:
    // the typing lands in that cell, replacing what it shows. (Escape in a
    // cell leaves the whole editor, see below.)
    QTest::keyClick(editor.focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    clickCell(2, 2);
    type("7");
    // A click on a cell that shows an amount selects it: typing replaces.
    clickCell(1, 2);
    type("99");
    EXPECT_EQ(cell(1, 2), "99");
    EXPECT_EQ(cell(2, 1), "3,5");
    EXPECT_EQ(cell(2, 2), "7");
    EXPECT_EQ(totals(), "Total I: 99.00     Total II: 10.50 mii lei");
    control<QPushButton>("MemoBut")->setFocus();
    denumire()->setPlainText("Drum");
    save();
    ASSERT_TRUE(editor.accepted()) << prompter.lastNotice().toStdString();
    // Grid (1,2) maps to V[0][1], and grid (2,1) to V[1][0].
    EXPECT_EQ(editor.workingCopy().V[0][1].formatPlain(), "99.00");
    EXPECT_EQ(editor.workingCopy().V[1][0].formatPlain(), "3.50");
    EXPECT_EQ(editor.workingCopy().V[1][1].formatPlain(), "7.00");
}

TEST_F(TypingFixture, OneEscapeLeavesTheEditorWhileAnAmountIsBeingTyped) {
    TInvestitie p = fresh();
    p.NUME = "Pod";
    const TInvestitie before = p;
    bool typing = false;
    editor.setModalRunner([&](QDialog&) {
        editor.show();
        QApplication::setActiveWindow(&editor);
        clickCell(1, 2);
        type("99");
        // Checked before Escape, so the test proves a cell editor was open when the single key
        // closed the whole dialog.
        typing = valori()->findChild<QWidget*>("ValoriEditor") != nullptr;
        QTest::keyClick(editor.focusWidget(), Qt::Key_Escape);
        return editor.result();
    });
    EXPECT_FALSE(editor.EditPosition(p));
    EXPECT_TRUE(typing);
    EXPECT_FALSE(editor.isVisible());
    EXPECT_EQ(editor.result(), QDialog::Rejected);
    EXPECT_EQ(p, before);
}

namespace {
// A plain function handler has no context argument, so the captured messages go through this
// global. While it is null, messages reaching the handler are dropped.
QStringList* gWarnings = nullptr;
void keepWarning(QtMsgType, const QMessageLogContext&, const QString& text) {
    if (gWarnings)
        *gWarnings << text;
}
} // namespace

TEST_F(TypingFixture, EnterInACellSavesWithoutALateCommitOfItsEditor) {
    QStringList warnings;
    gWarnings = &warnings;
    const QtMessageHandler previous = qInstallMessageHandler(keepWarning);
    denumire()->setPlainText("Drum");
    clickCell(1, 3);
    type("12,5");
    QTest::keyClick(editor.focusWidget(), Qt::Key_Return);
    QApplication::processEvents(); // whatever the grid queued for the closed editor
    // The previous handler is restored before any ASSERT can return early, so a failure cannot
    // leave this handler installed for later tests.
    qInstallMessageHandler(previous);
    gWarnings = nullptr;
    ASSERT_TRUE(editor.accepted()) << prompter.lastNotice().toStdString();
    EXPECT_EQ(editor.workingCopy().V[0][2].formatPlain(), "12.50");
    // Any logged message mentioning commitData counts as a late commit of the cell editor after it
    // was closed by the save.
    EXPECT_TRUE(warnings.filter(QStringLiteral("commitData")).isEmpty())
        << warnings.join(u'|').toStdString();
}

TEST_F(TypingFixture, KeysTypedWhileTheViewWaitsForADoubleClickAreKept) {
    // A person types a tenth of a second after the click, while the grid
    // could still be waiting for a second click; the wait is made to run out
    // between two keys here.
    const int interval = QApplication::doubleClickInterval();
    // A zero interval lets the double-click wait expire at the next event processing. Processing
    // events between the two halves of the typing makes the wait end mid-number, yet 1 and 250.75
    // must join into 1250.75.
    QApplication::setDoubleClickInterval(0);
    clickCell(1, 1); // the current cell: a second click would edit it
    type("1");
    QApplication::processEvents();
    type("250.75");
    clickCell(2, 3);
    QApplication::processEvents();
    type("8");
    // The interval is an application-wide setting and would otherwise leak into later tests.
    QApplication::setDoubleClickInterval(interval);
    EXPECT_EQ(cell(1, 1), "1250.75");
    EXPECT_EQ(cell(2, 3), "8");
}

TEST_F(TypingFixture, AClickAfterTabSelectsTheCellAndTypingReplacesIt) {
    clickCell(1, 1);
    type("5");
    QTest::keyClick(editor.focusWidget(), Qt::Key_Tab);
    clickCell(1, 2);
    type("4321.1");
    EXPECT_EQ(cell(1, 1), "5");
    EXPECT_EQ(cell(1, 2), "4321.1");
    // 5 + 4321.1 = 4326.10 in row I.
    EXPECT_EQ(totals(), "Total I: 4,326.10     Total II: 0.00 mii lei");
}

TEST_F(TypingFixture, TheSavedAmountIsExactlyWhatWasTyped) {
    const struct {
        int row, column;
        const char* typed;
        const char* saved;
    } cases[] = {{1, 1, "1250.75", "1250.75"}, {1, 6, "0,5", "0.50"}, {2, 3, "12", "12.00"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        editor.LoadPosition(fresh());
        denumire()->setPlainText("Drum");
        clickCell(c.row, c.column);
        type(QString::fromLatin1(c.typed));
        QTest::keyClick(editor.focusWidget(), Qt::Key_Return); // Enter saves
        ASSERT_TRUE(editor.accepted()) << prompter.lastNotice().toStdString();
        EXPECT_EQ(editor.workingCopy().V[c.row - 1][c.column - 1].formatPlain(), c.saved);
        // Accepting hides the dialog, so it is shown and activated again before the next case
        // clicks into it.
        editor.show();
        QApplication::setActiveWindow(&editor);
    }
}

TEST_F(TypingFixture, TabWalksTheFieldsAndLeavesTheGridAfterItsLastCell) {
    incadrare()->setFocus();
    QStringList forward;
    // 17 presses cover the name, the 12 cells row by row, both buttons, and the wrap back to the
    // combo and name.
    for (int i = 0; i < 17; ++i) {
        QTest::keyClick(editor.focusWidget(), Qt::Key_Tab);
        forward << (focusName(&editor) == "Valori" ? QStringLiteral("Valori %1,%2")
                                                         .arg(valori()->currentRow())
                                                         .arg(valori()->currentColumn())
                                                   : focusName(&editor));
    }
    QStringList expected{"Denumire"};
    for (int r = 1; r <= 2; ++r)
        for (int c = 1; c <= 6; ++c)
            expected << QStringLiteral("Valori %1,%2").arg(r).arg(c);
    expected << "MemoBut"
             << "CloseBut"
             << "Incadrare"
             << "Denumire";
    EXPECT_EQ(forward, expected);

    // Shift+Tab goes back the same way, into the grid at its last cell.
    control<QPushButton>("CloseBut")->setFocus();
    QStringList backward;
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(editor.focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        backward << focusName(&editor) + QStringLiteral(" %1,%2")
                                             .arg(valori()->currentRow())
                                             .arg(valori()->currentColumn());
    }
    EXPECT_EQ(backward, (QStringList{"MemoBut 2,6", "Valori 2,6", "Valori 2,5", "Valori 2,4"}));
    // Nine more presses step from (2,4) back through (2,3) to (2,1), then from (1,6) to (1,1).
    for (int i = 0; i < 9; ++i)
        QTest::keyClick(editor.focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(focusName(&editor), "Valori");
    EXPECT_EQ(valori()->currentRow(), 1);
    EXPECT_EQ(valori()->currentColumn(), 1);
    QTest::keyClick(editor.focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(focusName(&editor), "Denumire");
    QTest::keyClick(editor.focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(focusName(&editor), "Incadrare");
}

TEST_F(TypingFixture, TabFromATypedCellKeepsItsTextAndMovesOn) {
    // Tab from the last cell of row 1 wraps to the first cell of row 2. From the last cell of row
    // 2 it leaves the grid, and in both cases the typed digit is kept.
    clickCell(1, 6);
    type("8");
    QTest::keyClick(editor.focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(cell(1, 6), "8");
    EXPECT_EQ(focusName(&editor), "Valori");
    EXPECT_EQ(valori()->currentRow(), 2);
    EXPECT_EQ(valori()->currentColumn(), 1);
    clickCell(2, 6);
    type("9");
    QTest::keyClick(editor.focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(cell(2, 6), "9");
    EXPECT_EQ(focusName(&editor), "MemoBut") << "the last cell lets Tab leave the grid";
}
