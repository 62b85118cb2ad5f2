// The position editor worked through its named controls, offscreen, with the
// scripted prompter answering; the dialog is never run in a real modal loop.
#include "register/ui/PositionEditor.h"
#include "tests/support/ScriptedPrompter.h"

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace corvalis;
using corvalis::test::ScriptedPrompter;

namespace {

struct EditorFixture : ::testing::Test {
    ScriptedPrompter prompter;
    RunContext run;
    PositionEditor editor{prompter, run};

    template <typename T> T* control(const char* name) {
        T* w = editor.findChild<T*>(QString::fromUtf8(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QComboBox* incadrare() { return control<QComboBox>("Incadrare"); }
    QPlainTextEdit* denumire() { return control<QPlainTextEdit>("Denumire"); }
    QTableWidget* valori() { return control<QTableWidget>("Valori"); }
    QString totals() { return control<QLabel>("TotalL")->text(); }
    void setCell(int row, int column, const QString& text) {
        valori()->item(row + 1, column + 1)->setText(text);
    }
    void save() { control<QPushButton>("MemoBut")->click(); }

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
    p.V[0][1] = Amount::fromRaw(12345000); // 1234.50
    editor.LoadPosition(p);
    EXPECT_EQ(editor.windowTitle(), "Modifica pozitie - 2026");
    EXPECT_EQ(incadrare()->count(), 30);
    EXPECT_EQ(incadrare()->itemText(0), "51.02 / C/c - Studii si proiecte / 02 Buget local / 71");
    EXPECT_EQ(incadrare()->currentIndex(), 13);
    EXPECT_EQ(denumire()->toPlainText(), "Scoala gimnaziala");
    EXPECT_EQ(valori()->item(1, 2)->text(), "1234.50");
    EXPECT_EQ(valori()->item(2, 6)->text(), "0.00");
    EXPECT_EQ(valori()->item(0, 2)->text(), "Buget 2026");
    EXPECT_EQ(valori()->item(2, 0)->text(), "II");
    EXPECT_EQ(totals(), "Total I: 1,234.50     Total II: 0.00 mii lei");
    EXPECT_EQ(
        control<QLabel>("TipL")->text(),
        "I = Credite de angajament     II = Credite bugetare. Sumele se introduc in mii lei.");

    TInvestitie none = fresh(2100);
    none.GRUP = 0;
    editor.LoadPosition(none);
    EXPECT_EQ(editor.windowTitle(), "Adauga investitie - 2100");
    EXPECT_EQ(incadrare()->currentIndex(), -1);
    EXPECT_EQ(valori()->item(0, 5)->text(), "2103");
}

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
        prompter.notices.clear();
        editor.LoadPosition(fresh());
        incadrare()->setCurrentIndex(c.classification);
        denumire()->setPlainText(QString::fromUtf8(c.name));
        if (c.row >= 0)
            setCell(c.row, c.column, QString::fromUtf8(c.amount));
        save();
        ASSERT_EQ(prompter.notices.size(), 1);
        EXPECT_EQ(prompter.notices[0].controlName, c.control);
        EXPECT_EQ(prompter.notices[0].message, QString::fromUtf8(c.message));
        EXPECT_FALSE(editor.accepted());
        if (c.currentRow >= 0) {
            EXPECT_EQ(valori()->currentRow(), c.currentRow);
            EXPECT_EQ(valori()->currentColumn(), c.currentColumn);
        }
    }
    // The memo holds at most 508 characters, so a longer paste is cut there.
    editor.LoadPosition(fresh());
    denumire()->setPlainText(name509);
    EXPECT_EQ(denumire()->toPlainText(), name508);
}

TEST_F(EditorFixture, NameWithLineBreaksCountsTwoCharactersPerBreak) {
    // A line break counts as carriage return + line feed, so 508 characters
    // in the memo with one break make 509 after cleaning: refused.
    editor.LoadPosition(fresh());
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
    editor.setModalRunner([&](QDialog&) {
        EXPECT_EQ(control<QLabel>("TipL")->text(),
                  "Pozitie din model fara detaliere pe proiecte. Sumele apar pe randul "
                  "categoriei in Excel.");
        incadrare()->setCurrentIndex(16);
        denumire()->setPlainText("Drum\ncomunal ");
        setCell(0, 1, " 7 ");
        setCell(1, 1, "12,5");
        setCell(1, 4, "");
        EXPECT_EQ(totals(), "Total I: 7.00     Total II: 12.50 mii lei");
        setCell(0, 0, "0,005");
        EXPECT_EQ(totals(), "Corectati suma introdusa.");
        setCell(0, 0, "1");
        save();
        return editor.result();
    });
    ASSERT_TRUE(editor.EditPosition(p));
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
        QWidget* cellEditor = valori()->findChild<QWidget*>("ValoriEditor");
        EXPECT_NE(cellEditor, nullptr);
        if (cellEditor) {
            QTest::keyClick(cellEditor, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(cellEditor, "250,75");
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
    EXPECT_FALSE(editor.EditPosition(p));
    EXPECT_EQ(p, before);
}

TEST_F(EditorFixture, MagnifierWithoutClassificationOnlyWarns) {
    TInvestitie p = fresh();
    p.GRUP = 0;
    editor.LoadPosition(p);
    control<QToolButton>("LupaDenumire")->click();
    ASSERT_EQ(prompter.notices.size(), 1);
    EXPECT_EQ(prompter.notices[0].controlName, "Incadrare");
    EXPECT_EQ(prompter.notices[0].message, "Selectati incadrarea in model!");
    EXPECT_TRUE(prompter.messages.isEmpty());
}
