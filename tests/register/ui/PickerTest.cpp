// The earlier-name picker opened from the editor's magnifier, on a real table.
#include "tests/register/ui/RegisterFixture.h"

#include "register/ui/NamePicker.h"
#include "register/ui/PickerModel.h"

#include <QApplication>
#include <QToolButton>

using namespace corvalis;
using namespace corvalis::test;

namespace {

// PickerFixture saves seven positions spread over years 2024 to 2027 and classifications 13 and
// 14, and keeps the id of the fourth in `own` as the position being edited. The picker tests can
// then check which of the other six the picker offers for year 2026 and classification 13.
class PickerFixture : public RegisterFixture {
protected:
    PositionEditor* editor = nullptr;
    QString longName;
    int own = 0;

    void SetUp() override {
        RegisterFixture::SetUp();
        editor = &window->editor();
        // The name runs well past the 254 characters the grid shows, and the searchable phrase
        // sits in its middle. A test can then tell the grid's cut text apart from the whole name
        // that choosing puts back into the editor.
        longName = QString(250, u'a') + QStringLiteral("Podul peste raul Mures") +
                   QString(129, u'b');                          // 400 characters
        save(position(2024, 13, "Drum vechi 2024", "1"));       // 1
        save(position(2025, 13, longName, "1"));                // 2
        save(position(2026, 13, "Drum comunal DC 5", "1"));     // 3
        own = save(position(2026, 13, "Pozitia editata", "1")); // 4
        save(position(2027, 13, "Drum din viitor", "1"));       // 5
        save(position(2026, 14, "Alta incadrare", "1"));        // 6
        save(position(2025, 13, "Drum comunal DC 5", "1"));     // 7
    }
    // Looks the child up by objectName. A missing child is recorded as a non-fatal failure that
    // names it, and the caller gets nullptr back.
    template <typename T> T* in(QWidget* w, const char* name) {
        T* c = w->findChild<T*>(QString::fromUtf8(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    // Builds one string per row of the picker's "Lista" model, as the year column, a space and the
    // first 20 characters of the name. Long names stay short in the comparison: position 2 reads
    // "2025 " followed by twenty 'a'.
    QStringList listed(QDialog& picker) {
        QStringList rows;
        auto* model = in<QTableView>(&picker, "Lista")->model();
        for (int r = 0; r < model->rowCount(); ++r)
            rows << model->index(r, 0).data().toString() + " " +
                        model->index(r, 1).data().toString().left(20);
        return rows;
    }
    // Reads the stored record of `own` back from the 2026 table, so the editor gets the IDINV the
    // store assigned, then sets its classification before loading it. ASSERT_EQ here ends only
    // this helper, so a test that calls it goes on after a failure.
    void loadOwn(int grup = 13) {
        TInvestitie p;
        for (const TInvestitie& q : store::LoadYear(run.dataFolder, 2026))
            if (q.IDINV == own)
                p = q;
        ASSERT_EQ(p.IDINV, own);
        p.GRUP = grup;
        editor->LoadPosition(p);
    }
    QString memo() { return in<QPlainTextEdit>(editor, "Denumire")->toPlainText(); }
    // Clicking the magnifier is what opens the picker; the runner set beforehand stands in for the
    // dialog's modal loop.
    void magnifier() { in<QToolButton>(editor, "LupaDenumire")->click(); }
};

} // namespace

// The runner gets the picker dialog in place of a modal loop. It records the label, the rows, the
// preview and whether Alege is enabled, then clicks Renunt and returns picker.result(), which the
// editor treats as the answer.
TEST_F(PickerFixture, ListsEarlierNamesOfTheClassificationNewestFirst) {
    loadOwn();
    QStringList rows;
    QString label, preview;
    bool chooseEnabled = false;
    editor->setPickerRunner([&](QDialog& picker) {
        EXPECT_EQ(picker.windowTitle(), "Alege o investitie / pozitie anterioara");
        label = in<QLabel>(&picker, "IncadrareL")->text();
        rows = listed(picker);
        preview = in<QPlainTextEdit>(&picker, "Previz")->toPlainText();
        chooseEnabled = in<QPushButton>(&picker, "AlegeB")->isEnabled();
        in<QPushButton>(&picker, "RenuntB")->click();
        return picker.result();
    });
    // The text typed before the picker opens must still be there after the cancel, which the last
    // check of this test compares.
    in<QPlainTextEdit>(editor, "Denumire")->setPlainText("typed by the user");
    magnifier();
    EXPECT_EQ(label, "70.02 / A - In continuare / 02 Buget local / 71");
    // Not the edited position itself (4), not 2027 (5), not classification 14 (6).
    EXPECT_EQ(rows, (QStringList{"2026 Drum comunal DC 5", "2025 Drum comunal DC 5",
                                 "2025 " + QString(20, u'a'), "2024 Drum vechi 2024"}));
    // With no row clicked, the preview already holds the name of the first listed row, which is
    // the newest one.
    EXPECT_EQ(preview, "Drum comunal DC 5");
    EXPECT_TRUE(chooseEnabled);
    EXPECT_EQ(memo(), "typed by the user") << "cancelling keeps the typed name";
}

// A search with no match must empty the list, clear the preview and disable Alege. A search that
// does match must list only position 2, and choosing it must give back its whole name.
TEST_F(PickerFixture, SearchNarrowsAndChoosingReturnsTheWholeName) {
    loadOwn();
    // The combo index is the classification minus one, so index 12 is classification 13, the one
    // already loaded, and the list does not change.
    in<QComboBox>(editor, "Incadrare")->setCurrentIndex(12); // already 13: same list
    QStringList afterSearch, afterNothing;
    bool enabledOnNothing = true;
    QString gridName;
    editor->setPickerRunner([&](QDialog& picker) {
        auto* search = in<QLineEdit>(&picker, "Cauta");
        search->setText("nothing like it");
        afterNothing = listed(picker);
        enabledOnNothing = in<QPushButton>(&picker, "AlegeB")->isEnabled();
        EXPECT_TRUE(in<QPlainTextEdit>(&picker, "Previz")->toPlainText().isEmpty());
        // The surrounding spaces are ignored and so is letter case, so "raul mures" matches only
        // position 2.
        search->setText("  raul mures "); // lower case finds upper and mixed case
        afterSearch = listed(picker);
        auto* grid = in<QTableView>(&picker, "Lista");
        // Column 1 of the only remaining row is the name as the grid model holds it, which the
        // test later compares with the first 254 characters.
        gridName = grid->model()->index(0, 1).data().toString();
        EXPECT_EQ(in<QPlainTextEdit>(&picker, "Previz")->toPlainText(), longName);
        // Choosing copies the selected row's whole name into the editor's Denumire field and
        // leaves the classification combo at index 12.
        in<QPushButton>(&picker, "AlegeB")->click();
        return picker.result();
    });
    magnifier();
    EXPECT_TRUE(afterNothing.isEmpty());
    EXPECT_FALSE(enabledOnNothing);
    EXPECT_EQ(afterSearch.size(), 1);
    EXPECT_EQ(gridName, longName.left(254)) << "the grid shows NUME1";
    EXPECT_EQ(memo(), longName) << "the whole 400 characters come back";
    EXPECT_EQ(in<QComboBox>(editor, "Incadrare")->currentIndex(), 12);
}

// The picker follows the classification set in the combo, not the one in the loaded record.
// Position 6 is the only 2026 record with classification 14.
TEST_F(PickerFixture, UsesTheChosenClassificationNotTheLoadedOne) {
    loadOwn(13);
    in<QComboBox>(editor, "Incadrare")->setCurrentIndex(13); // classification 14
    QStringList rows;
    editor->setPickerRunner([&](QDialog& picker) {
        rows = listed(picker);
        // reject() sets the dialog's result before it is returned to the editor.
        picker.reject();
        return picker.result();
    });
    magnifier();
    EXPECT_EQ(rows, QStringList{"2026 Alta incadrare"});
}

// Combo index 29 picks a classification with no saved positions up to 2026. The editor then shows
// one information message and never calls the runner.
TEST_F(PickerFixture, NoCandidateGivesTheMessageAndNoDialog) {
    loadOwn();
    in<QComboBox>(editor, "Incadrare")->setCurrentIndex(29);
    bool shown = false;
    editor->setPickerRunner([&](QDialog&) {
        shown = true;
        return 0;
    });
    magnifier();
    EXPECT_FALSE(shown);
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_EQ(prompter.messages[0].title, "Pozitii anterioare");
    EXPECT_EQ(prompter.messages[0].text,
              "Nu exista pozitii salvate la aceasta incadrare, pana la anul selectat.");
    EXPECT_EQ(prompter.messages[0].kind, KindInformation);
}

// A file that is not a table, written at the table's path, makes the read behind the picker fail.
// The failure is expected as one error message under the picker's title, and no runner is set
// because no dialog should open.
TEST_F(PickerFixture, EngineFailureIsShownUnderItsTitle) {
    loadOwn();
    // A table file that is not a table.
    QFile::remove(store::TablePath(run.dataFolder));
    QFile broken(store::TablePath(run.dataFolder));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a table");
    broken.close();
    magnifier();
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_EQ(prompter.messages[0].title, "Pozitii anterioare");
    EXPECT_EQ(prompter.messages[0].kind, KindError);
    EXPECT_FALSE(prompter.messages[0].text.isEmpty());
}

// Positions 8 and 9 store cedilla and circumflex letters. The cases type comma-below, upper-case
// and plain forms, and each must list the same single row.
TEST_F(PickerFixture, SearchFindsNamesHoweverTheirRomanianLettersAreTyped) {
    save(position(2025, 13, QString::fromUtf8("Reabilitare şcoală gimnazială"), "1")); // 8
    save(position(2025, 13, QString::fromUtf8("Pod peste Pârâul Mare"), "1"));         // 9
    loadOwn();
    const struct {
        const char* typed;
        QStringList rows;
    } cases[] = {
        {"școala", {QString::fromUtf8("2025 Reabilitare şcoală g")}},
        {"SCOALA", {QString::fromUtf8("2025 Reabilitare şcoală g")}},
        {"paraul", {QString::fromUtf8("2025 Pod peste Pârâul Mar")}},
        {"drum vechi", {"2024 Drum vechi 2024"}},
    };
    QList<QStringList> found;
    editor->setPickerRunner([&](QDialog& picker) {
        for (const auto& c : cases) {
            in<QLineEdit>(&picker, "Cauta")->setText(QString::fromUtf8(c.typed));
            found << listed(picker);
        }
        picker.reject();
        return picker.result();
    });
    magnifier();
    // The size check confirms that the runner ran once per case before the rows are compared pair
    // by pair.
    ASSERT_EQ(found.size(), int(std::size(cases)));
    for (int i = 0; i < found.size(); ++i) {
        SCOPED_TRACE(cases[i].typed);
        EXPECT_EQ(found[i], cases[i].rows);
    }
}

// Starting from Cauta, five Tabs must pass through Lista, AlegeB and RenuntB and come back to
// Cauta, so Tab never stays inside the list. Four Shift+Tabs then walk the same ring backwards.
TEST_F(PickerFixture, TabWalksTheFieldsAndLeavesTheList) {
    loadOwn();
    QStringList order;
    editor->setPickerRunner([&](QDialog& picker) {
        // Showing and activating the dialog gives it real keyboard focus, which focusWidget and
        // the key clicks depend on.
        picker.show();
        QApplication::setActiveWindow(&picker);
        EXPECT_EQ(focusName(&picker), "Cauta");
        for (int i = 0; i < 5; ++i) {
            QTest::keyClick(picker.focusWidget(), Qt::Key_Tab);
            order << focusName(&picker);
        }
        for (int i = 0; i < 4; ++i) {
            QTest::keyClick(picker.focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
            order << focusName(&picker);
        }
        picker.reject();
        return picker.result();
    });
    magnifier();
    EXPECT_EQ(order, (QStringList{"Lista", "AlegeB", "RenuntB", "Cauta", "Lista", "Cauta",
                                  "RenuntB", "AlegeB", "Lista"}));
}

// The test builds a NamePicker on its own, without the editor. Activating the layout gives the
// label and the field their geometry before anything is measured.
TEST_F(PickerFixture, TheSearchLabelKeepsItsDistanceFromItsField) {
    NamePicker picker(prompter);
    picker.show();
    picker.layout()->activate();
    auto* label = in<QLabel>(&picker, "CautaL");
    auto* field = in<QLineEdit>(&picker, "Cauta");
    // textEnd is the x where the label's drawn text ends: the label's x, plus its contents margin,
    // plus the width of its text. The field must begin at least 6 pixels further right.
    const int textEnd = label->x() + label->contentsRect().left() +
                        label->fontMetrics().horizontalAdvance(label->text());
    EXPECT_GE(field->x() - textEnd, 6);
}
