// The register window driven through its named controls on a real table in a
// temporary data folder: every change ends in the table and in the history.
#include "tests/register/ui/RegisterFixture.h"

#include "core/Error.h"
#include "core/Settings.h"
#include "tests/support/TestSupport.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTest>
#include <QToolTip>

using namespace corvalis;
using namespace corvalis::test;

// An empty year shows a count of 0 and zero totals, with Edit and Delete disabled. The budget
// column titles carry the shown year.
TEST_F(RegisterFixture, EmptyYearShowsNoteAndDisablesButtons) {
    openWindow(2026);
    EXPECT_EQ(text("NrCon"), "0 pozitii afisate");
    EXPECT_EQ(text("TotalL"), "Buget 2026 (lista afisata): I = 0.00    II = 0.00 mii lei");
    EXPECT_EQ(text("InfoL"),
              "Exportul include toate pozitiile anului selectat, indiferent de filtre.");
    EXPECT_FALSE(control<QPushButton>("EditConB")->isEnabled());
    EXPECT_FALSE(control<QPushButton>("DelConB")->isEnabled());
    EXPECT_EQ(window->windowTitle(), "CORVALIS 1.0001");
    EXPECT_EQ(model().headerData(6, Qt::Horizontal, Qt::DisplayRole).toString(), "Buget I 2026");
    EXPECT_EQ(model().headerData(7, Qt::Horizontal, Qt::DisplayRole).toString(), "Buget II 2026");
}

// Adds three positions, modifies one, cancels an edit, closes with Escape, then declines one
// delete and confirms another. The table and the history must then hold exactly the saved changes.
TEST_F(RegisterFixture, AddModifyDeleteEndInTableAndHistory) {
    openWindow(2026);

    // Add three positions in different classifications; F2 works from the grid.
    editorWillSave({13, "Modernizare drum comunal DC 12", {{0, 1, "1234,5"}, {1, 1, "1000"}}});
    // Combo index 13 is stored as classification 14. Both "1234,5" and "0.5" or "0,5" are accepted
    // as amounts, so the expected totals are I = 1234.5 + 20 + 0.5 = 1,255.00 and II = 1000 + 0.5
    // = 1,000.50.
    click("AddConB");
    editorWillSave({0, "Studiu de fezabilitate scoala", {{0, 1, "20"}}});
    // F2 pressed on the grid adds a position in the same way as the Add button.
    QTest::keyClick(grid(), Qt::Key_F2);
    editorWillSave({27, "Dotari camin cultural", {{0, 1, "0.5"}, {1, 1, "0,5"}}});
    click("AddConB");

    EXPECT_EQ(listedIds(), (QList<int>{1, 2, 3}));
    EXPECT_EQ(selectedId(), 3) << "the new position is selected";
    EXPECT_EQ(text("NrCon"), "3 pozitii afisate");
    EXPECT_EQ(text("TotalL"), "Buget 2026 (lista afisata): I = 1,255.00    II = 1,000.50 mii lei");
    // InfoL describes the selected position, number 3, which was saved with combo index 27.
    EXPECT_EQ(text("InfoL"), "84.02 / C/b - Dotari / 02 Buget local / 71");
    EXPECT_EQ(model().data(model().index(0, 6), Qt::DisplayRole).toString(), "1,234.50");
    EXPECT_EQ(model().data(model().index(0, 0), Qt::DisplayRole).toString(), "70.02");

    // Modify the first: a fresh copy from the table goes to the editor.
    select(1);
    editorWillSave({13, "Modernizare drum comunal DC 12 si DC 14", {{0, 1, "2000"}}});
    // doubleClicked is emitted directly on the current index rather than produced by a mouse
    // event.
    emit grid()->doubleClicked(grid()->currentIndex()); // a double click modifies
    EXPECT_EQ(selectedId(), 1);
    // A cancelled edit changes nothing and writes nothing.
    editorWillCancel();
    // The cancel runner types "ignorat" and then clicks CloseBut. The stored name must stay as
    // saved just before, and no history entry is added.
    click("EditConB");
    // Escape closes the window.
    QTest::keyClick(grid(), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    // The window is shown again so that the delete clicks below act on a visible window.
    window->show();

    // Delete the second: Nu keeps it, Da removes it.
    select(2);
    // The scripted prompter answers questions in queue order, so Nu is queued before the click
    // that asks.
    prompter.mesajAnswers.enqueue(ResultNu);
    click("DelConB");
    EXPECT_EQ(listedIds(), (QList<int>{1, 2, 3}));
    EXPECT_EQ(prompter.messages.last().title, "Stergere investitie");
    EXPECT_EQ(prompter.messages.last().text,
              "Stergeti pozitia selectata?\rStudiu de fezabilitate scoala");
    EXPECT_EQ(prompter.messages.last().buttons, BtnDa | BtnNu);
    EXPECT_EQ(prompter.messages.last().kind, KindConfirmation);
    prompter.mesajAnswers.enqueue(ResultDa);
    click("DelConB");
    EXPECT_EQ(listedIds(), (QList<int>{1, 3}));

    const TInvestitieList stored = store::LoadYear(run.dataFolder, 2026);
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[0].NUME, "Modernizare drum comunal DC 12 si DC 14");
    EXPECT_EQ(stored[0].GRUP, 14);
    // The modify entry set only cell (0, 1), so V[0][1] becomes 2000.00 while V[1][1] keeps the
    // 1000 from the first save.
    EXPECT_EQ(stored[0].V[0][1].formatPlain(), "2000.00");
    EXPECT_EQ(stored[0].V[1][1].formatPlain(), "1000.00");
    EXPECT_EQ(stored[0].TIP, "P");
    // The third position was saved with combo index 27, so it is stored as classification 28.
    EXPECT_EQ(stored[1].GRUP, 28);
    EXPECT_EQ(history(),
              (QStringList{"Adaugare investitie ID 1 / 2026", "Adaugare investitie ID 2 / 2026",
                           "Adaugare investitie ID 3 / 2026", "Modificare investitie ID 1 / 2026",
                           "Stergere investitie ID 2 / 2026"}));
    EXPECT_EQ(history::LoadLog(run).first().UTILIZATOR, "PC1 - ana");
    // None of the messages shown during the whole sequence may be an error.
    EXPECT_TRUE(
        std::none_of(prompter.messages.begin(), prompter.messages.end(),
                     [](const ScriptedPrompter::Message& m) { return m.kind == KindError; }));
}

// For chapter indexes 6, 0 and 8, the editor must open on classifications 11, 1 and 24. The runner
// reads the combo index plus one and returns 0, so nothing is saved.
TEST_F(RegisterFixture, AddOpensOnFirstClassificationOfChosenChapter) {
    openWindow(2026);
    auto* chapter = control<QComboBox>("CapitolC");
    for (auto [index, expected] : {std::pair{6, 11}, std::pair{0, 1}, std::pair{8, 24}}) {
        SCOPED_TRACE(index);
        chapter->setCurrentIndex(index);
        int shownGroup = -1;
        PositionEditor& editor = window->editor();
        editor.setModalRunner([&](QDialog&) {
            shownGroup = editor.findChild<QComboBox*>("Incadrare")->currentIndex() + 1;
            return 0;
        });
        click("AddConB");
        EXPECT_EQ(shownGroup, expected);
    }
}

// Each case sets the search text, the chapter and the group, then checks the listed ids, the
// count, the totals and the Edit button. Every case sets all three filters, so nothing carries
// over from the case before it.
TEST_F(RegisterFixture, FiltersCountsAndTotals) {
    // Fixture: names in mixed case, chapters 70.02 / 84.02 / 51.02, groups A B C.
    save(position(2026, 13, "Modernizare DRUM comunal", "100.10", "50"));          // 1: 70.02 A
    save(position(2026, 14, "Retea apa Satul Nou", "200.20", "75.5"));             // 2: 70.02 B
    save(position(2026, 16, "Studiu drum judetean", "0.05", "0.05"));              // 3: 70.02 C
    save(position(2026, 24, "Scoala gimnaziala", "1000", "900"));                  // 4: 84.02 A
    save(position(2026, 28, "Microbuz scolar", "300", "0"));                       // 5: 84.02 C
    save(position(2026, 1, "Plan urbanistic general", "999999999999.99", "0.01")); // 6: 51.02 C
    save(position(2025, 13, "Drum din alt an", "7", "7"));                         // other year
    openWindow(2026);

    struct Case {
        const char* search;
        int chapter; // CapitolC index
        int group;   // GrupaC index
        QList<int> ids;
        const char* totals;
    };
    // Chapter index 6 keeps positions 1 to 3: I = 100.10 + 200.20 + 0.05 = 300.35 and II = 50 +
    // 75.5 + 0.05 = 125.55. Group index 3 keeps 3, 5 and 6: I = 0.05 + 300 + 999999999999.99 =
    // 1,000,000,000,300.04.
    const Case cases[] = {
        {"", 0, 0, {1, 2, 3, 4, 5, 6}, "I = 1,000,000,001,600.34    II = 1,025.56"},
        {"drum", 0, 0, {1, 3}, "I = 100.15    II = 50.05"},
        {"DRUM", 0, 0, {1, 3}, "I = 100.15    II = 50.05"},
        {"  sco ", 0, 0, {4, 5}, "I = 1,300.00    II = 900.00"},
        {"", 6, 0, {1, 2, 3}, "I = 300.35    II = 125.55"},
        {"", 7, 0, {}, "I = 0.00    II = 0.00"},
        {"", 8, 3, {5}, "I = 300.00    II = 0.00"},
        {"", 0, 3, {3, 5, 6}, "I = 1,000,000,000,300.04    II = 0.06"},
        {"drum", 6, 1, {1}, "I = 100.10    II = 50.00"},
        {"nimic", 0, 0, {}, "I = 0.00    II = 0.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.search +
                     QStringLiteral(" / %1 / %2").arg(c.chapter).arg(c.group).toStdString());
        control<QLineEdit>("NumeP")->setText(QString::fromUtf8(c.search));
        control<QComboBox>("CapitolC")->setCurrentIndex(c.chapter);
        control<QComboBox>("GrupaC")->setCurrentIndex(c.group);
        EXPECT_EQ(listedIds(), c.ids);
        EXPECT_EQ(text("NrCon"), QString::number(c.ids.size()) + " pozitii afisate");
        EXPECT_EQ(text("TotalL"),
                  "Buget 2026 (lista afisata): " + QString::fromUtf8(c.totals) + " mii lei");
        // Edit is enabled exactly when the list holds at least one row.
        EXPECT_EQ(control<QPushButton>("EditConB")->isEnabled(), !c.ids.isEmpty());
    }
}

TEST_F(RegisterFixture, SortByTitleKeepsSelection) {
    save(position(2026, 13, "Beta", "300"));
    save(position(2026, 14, "Alfa", "100"));
    save(position(2026, 16, "Gama", "300"));
    save(position(2026, 2, "Delta", "50"));
    openWindow(2026);
    select(3);
    QHeaderView* titles = grid()->horizontalHeader();
    // sectionClicked is emitted directly, as a click on the header would emit it.
    emit titles->sectionClicked(6); // "Buget I 2026"
    EXPECT_EQ(listedIds(), (QList<int>{4, 2, 1, 3})) << "equal budgets by id";
    EXPECT_EQ(selectedId(), 3);
    emit titles->sectionClicked(5); // name
    EXPECT_EQ(listedIds(), (QList<int>{2, 1, 4, 3}));
    EXPECT_EQ(selectedId(), 3);
    // A new showing starts sorted by id again.
    openWindow(2026);
    EXPECT_EQ(listedIds(), (QList<int>{1, 2, 3, 4}));
}

// Years below 2000, above 2100, an empty text and a text that is not a number must all leave the
// list unchanged. Each of the five year-bound actions must then give one notice on AnulE.
TEST_F(RegisterFixture, YearOutsideRangeIsRefusedEverywhere) {
    save(position(2026, 13, "Drum", "1"));
    openWindow(2026);
    for (const char* typed : {"1999", "2101", "", "20x6"}) {
        SCOPED_TRACE(typed);
        typeYear(QString::fromUtf8(typed));
        EXPECT_EQ(listedIds(), (QList<int>{1})) << "the list stays as it was";
        prompter.notices.clear();
        click("AddConB");
        click("FisaB");
        trigger("CopiazaB");
        trigger("StergeAnB");
        trigger("ModelB");
        // The five notices come from Add, export, copy year, delete year and import.
        ASSERT_EQ(prompter.notices.size(), 5);
        for (const auto& n : prompter.notices) {
            EXPECT_EQ(n.controlName, "AnulE");
            EXPECT_EQ(n.message, "Introduceti un an intre 2000 si 2100!");
        }
    }
    // 2025 is valid but holds no positions, and it is written to the settings as the year shown.
    typeYear("2025");
    EXPECT_TRUE(listedIds().isEmpty());
    EXPECT_EQ(Settings(run).ReadDataNumber("CORVALIS", "ANUL").wholePart(), 2025)
        << "the year shown is remembered for the next showing";
}

// A confirmed copy moves the view to 2027 and keeps the search "drum". The copies become ids 3
// (Drum) and 4 (Microbuz), so only id 3 is listed.
TEST_F(RegisterFixture, CopyYearToNext) {
    save(position(2026, 13, "Drum", "10", "5"));
    save(position(2026, 28, "Microbuz", "20"));
    openWindow(2026);
    control<QLineEdit>("NumeP")->setText("drum");

    prompter.mesajAnswers.enqueue(ResultDa);
    trigger("CopiazaB");
    ASSERT_FALSE(prompter.messages.isEmpty());
    EXPECT_EQ(prompter.messages[0].title, "Copiere an");
    EXPECT_EQ(prompter.messages[0].text,
              "Copiati toate pozitiile din 2026 in 2027?\rSumele se copiaza fara decalare intre "
              "coloane. Verificati bugetele dupa copiere.\rAnul destinatie trebuie sa fie gol.");
    EXPECT_EQ(prompter.messages[0].kind, KindConfirmation);
    EXPECT_EQ(control<QSpinBox>("AnulE")->value(), 2027);
    EXPECT_EQ(listedIds(), (QList<int>{3})) << "the search stays";
    EXPECT_EQ(store::LoadYear(run.dataFolder, 2027).size(), 2);
    EXPECT_EQ(history(), QStringList{"Copiere investitii 2026 in 2027"});

    // Again from 2026: the target holds data now.
    control<QSpinBox>("AnulE")->setValue(2026);
    prompter.messages.clear();
    prompter.mesajAnswers.enqueue(ResultDa);
    trigger("CopiazaB");
    // Two messages are expected: the confirming question first, then the refusal as an error.
    ASSERT_EQ(prompter.messages.size(), 2);
    EXPECT_EQ(prompter.messages[1].title, "Copiere an");
    EXPECT_EQ(prompter.messages[1].text, "Exista deja date pentru anul destinatie.");
    EXPECT_EQ(prompter.messages[1].kind, KindError);
    EXPECT_EQ(control<QSpinBox>("AnulE")->value(), 2026) << "the list stays on the source year";
    EXPECT_EQ(store::LoadYear(run.dataFolder, 2027).size(), 2);

    // Nu changes nothing; 2100 only shows the notice.
    prompter.mesajAnswers.enqueue(ResultNu);
    // The Nu answer is queued before the year changes, so the next copy question is declined and
    // 2026 still holds its two positions.
    control<QSpinBox>("AnulE")->setValue(2025);
    trigger("CopiazaB");
    EXPECT_TRUE(store::LoadYear(run.dataFolder, 2026).size() == 2);
    // From 2100 the next year would be 2101, which is past the limit. Only a field notice appears,
    // and no message is shown.
    control<QSpinBox>("AnulE")->setValue(2100);
    prompter.messages.clear();
    trigger("CopiazaB");
    EXPECT_TRUE(prompter.messages.isEmpty());
    EXPECT_EQ(prompter.lastNotice(), "Anul urmator depaseste limita 2100.");
    // Only the first, successful copy appears in the history.
    EXPECT_EQ(history().size(), 1);
}

// Deleting a year counts every position of that year whatever the search holds, asks with a
// warning, and leaves the other years untouched.
TEST_F(RegisterFixture, DeleteYear) {
    for (int i = 0; i < 3; ++i)
        save(position(2026, 13, "Drum " + QString::number(i), "1"));
    save(position(2027, 13, "Ramane", "1"));
    openWindow(2026);
    control<QLineEdit>("NumeP")->setText("Drum 1"); // filters play no part

    prompter.mesajAnswers.enqueue(ResultNu);
    trigger("StergeAnB");
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_EQ(prompter.messages[0].title, "Stergere date din anul 2026");
    EXPECT_EQ(prompter.messages[0].text,
              "Stergeti toate cele 3 pozitii din anul 2026?\rSe sterg toate pozitiile anului ales, "
              "indiferent de filtrele din lista.\rDatele celorlalti ani raman pastrate.");
    EXPECT_EQ(prompter.messages[0].kind, KindWarning);
    EXPECT_EQ(prompter.messages[0].buttons, BtnDa | BtnNu);
    EXPECT_EQ(store::LoadYear(run.dataFolder, 2026).size(), 3);

    prompter.mesajAnswers.enqueue(ResultDa);
    trigger("StergeAnB");
    EXPECT_EQ(prompter.messages.last().title, "Stergere date an");
    EXPECT_EQ(prompter.messages.last().text, "3 pozitii au fost sterse din anul 2026.");
    EXPECT_EQ(prompter.messages.last().kind, KindInformation);
    EXPECT_TRUE(store::LoadYear(run.dataFolder, 2026).isEmpty());
    EXPECT_EQ(store::LoadYear(run.dataFolder, 2027).size(), 1);
    EXPECT_TRUE(listedIds().isEmpty());

    // Nothing left: the information message, no question, no history entry.
    prompter.messages.clear();
    // With nothing left in 2026, the action shows only the information message. The history keeps
    // the single delete entry.
    trigger("StergeAnB");
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_EQ(prompter.messages[0].title, "Stergere date an");
    EXPECT_EQ(prompter.messages[0].text, "Nu exista pozitii pentru anul 2026.");
    EXPECT_EQ(history(), QStringList{"Stergere 3 pozitii de investitii din anul 2026"});
}

// Both spellings of the log file name are removed and a folder is made in their place, so writing
// to the history must fail. The added position must still be listed, and a warning must follow.
TEST_F(RegisterFixture, HistoryFailureOnlyWarns) {
    // A history table that cannot be written: the change stands, a warning follows.
    QFile::remove(run.dataFolder + "/Log.DBF");
    QFile::remove(run.dataFolder + "/Log.dbf");
    QDir().mkpath(run.dataFolder + "/Log.dbf");
    openWindow(2026);
    editorWillSave({0, "Plan", {}});
    click("AddConB");
    EXPECT_EQ(listedIds(), (QList<int>{1}));
    ASSERT_FALSE(prompter.messages.isEmpty());
    EXPECT_EQ(prompter.messages.last().title, "Istoric modificari");
    EXPECT_EQ(prompter.messages.last().text,
              "Operatia a reusit, dar nu am putut scrie in istoricul modificarilor.");
    EXPECT_EQ(prompter.messages.last().kind, KindWarning);
}

// The runner deletes the record from the store while the editor is open, then saves. The save must
// be refused, the list read again (now empty), and nothing written to the history.
TEST_F(RegisterFixture, SavingAPositionDeletedMeanwhileIsRefused) {
    // Another workstation deleted the position between the list and the save.
    const int id = save(position(2026, 13, "Drum", "1"));
    openWindow(2026);
    select(id);
    PositionEditor& editor = window->editor();
    editor.setModalRunner([&](QDialog&) {
        store::DeletePosition(run.dataFolder, id);
        editor.findChild<QPushButton*>("MemoBut")->click();
        return editor.result();
    });
    click("EditConB");
    ASSERT_FALSE(prompter.messages.isEmpty());
    EXPECT_EQ(prompter.messages.last().title, "Modificare investitie");
    EXPECT_EQ(prompter.messages.last().text, "Pozitia nu a putut fi salvata. Reincarcati lista.");
    EXPECT_EQ(prompter.messages.last().kind, KindError);
    EXPECT_TRUE(listedIds().isEmpty()) << "the list was refreshed";
    EXPECT_TRUE(history().isEmpty());
}

// The window's runner stands in for ShowRegister's modal loop. It checks that the list is already
// filled when the window would be shown, and the query must be closed once ShowRegister returns.
TEST_F(RegisterFixture, ShowRegisterStartsFreshAndClosesTheQuery) {
    save(position(2024, 13, "Vechi", "1"));
    setStoredYear(2024);
    bool sawList = false;
    window->setModalRunner([&](QDialog&) {
        sawList = listedIds() == QList<int>{1};
        return 0;
    });
    window->ShowRegister();
    EXPECT_TRUE(sawList);
    EXPECT_FALSE(model().isOpen());
    // An unusable stored year falls back to the calendar year of the clock.
    setStoredYear(1500);
    {
        // The fixed clock lasts only for this block, so only this ShowRegister sees 2031.
        const test::FixedClock clock(QDateTime(QDate(2031, 3, 4), QTime(9, 0)));
        window->ShowRegister();
    }
    EXPECT_EQ(control<QSpinBox>("AnulE")->value(), 2031);
}

// A report with no signers opens the administration once, and that call fills in both names.
// exportForm14 then receives the data folder, the chosen file with ".xlsx" added, the county of
// index 0 and the unit's other fields.
TEST_F(RegisterFixture, ExportAndImportGoThroughTheirServices) {
    save(position(2026, 13, "Drum", "1"));
    openWindow(2026);
    QStringList calls;
    int adminOpened = 0;
    unit::UnitProfile unit = testUnit("", "");
    RegisterServices services;
    services.unitData = [&] { return unit; };
    services.openAdministration = [&] {
        ++adminOpened;
        unit.PRIMAR = "ION";
        unit.CONTABILSEF = "MARIA";
    };
    services.exportForm14 = [&](const QString& folder, const QString& file,
                                const unit::UnitProfile& u, int year, ProgressSink&) {
        calls << folder << file << u.county() << u.UNITATE << u.PRIMAR << u.CONTABILSEF
              << QString::number(year) << u.DATACHELT.toString("dd.MM.yyyy");
        return QStringList();
    };
    services.importForm14 = [&](const QString&, const QString& file, int year, ProgressSink&) {
        TInvestitie p = position(year, 2, "Din Excel", "5");
        store::SavePosition(run.dataFolder, p);
        calls << file;
        return 1;
    };
    window->setServices(services);

    // The answer has no extension, and the export is expected to add ".xlsx".
    prompter.fileAnswers.enqueue(tmp.path() + "/raport");
    click("FisaB");
    EXPECT_EQ(adminOpened, 1);
    EXPECT_EQ(prompter.messages.first().text,
              "Completati Primarul si Contabilul-Sef pentru semnaturile raportului.");
    EXPECT_EQ(calls, (QStringList{run.dataFolder, tmp.path() + "/raport.xlsx", "ALBA",
                                  "COMUNA TEST", "ION", "MARIA", "2026", "30.06.2026"}));
    EXPECT_EQ(prompter.opened, QStringList{tmp.path() + "/raport.xlsx"});
    // With desktopOpens false the generated file cannot be opened, so the message that points the
    // clerk to the file's location is shown instead.
    prompter.desktopOpens = false;
    prompter.fileAnswers.enqueue(tmp.path() + "/b.xlsx");
    click("FisaB");
    EXPECT_EQ(prompter.lastText(),
              "Fisierul a fost generat. Il puteti deschide din locatia aleasa.");

    // The thrown text is expected after the fixed explanation and a '\r', with its cedilla letter
    // shown as a plain letter.
    services.exportForm14 = [](const QString&, const QString&, const unit::UnitProfile&, int,
                               ProgressSink&) -> QStringList { throw Error("Fişierul e deschis"); };
    window->setServices(services);
    prompter.fileAnswers.enqueue(tmp.path() + "/c.xlsx");
    click("FisaB");
    EXPECT_EQ(prompter.messages.last().title, "Export Excel");
    EXPECT_EQ(prompter.lastText(),
              "Nu am putut genera fisierul. Verificati ca Excel este instalat si ca fisierul "
              "destinatie nu este deschis.\rFisierul e deschis");

    calls.clear();
    // The import targets the shown year, 2030. The stub saves one position with classification 2,
    // which gets id 2.
    control<QSpinBox>("AnulE")->setValue(2030);
    prompter.fileAnswers.enqueue(tmp.path() + "/in.xlsx");
    prompter.mesajAnswers.enqueue(ResultDa);
    trigger("ModelB");
    EXPECT_EQ(calls, QStringList{tmp.path() + "/in.xlsx"});
    EXPECT_EQ(listedIds(), (QList<int>{2}));
    EXPECT_EQ(prompter.lastText(), "1 pozitii au fost preluate pentru anul 2030.");
    // The export at the third click threw, so only the first two exports are logged, followed by
    // the import.
    EXPECT_EQ(history(),
              (QStringList{"Export Excel investitii / 2026", "Export Excel investitii / 2026",
                           "Preluare 1 pozitii din Excel / 2030"}));
    // The window must not be left disabled after the import.
    EXPECT_TRUE(window->isEnabled());
}

// The real workbook services export three positions, refuse to import into a year that holds data,
// and after a year delete import the file back. Only the three "P" projects are checked by type.
TEST_F(RegisterFixture, RealWorkbookExportDeleteYearImportBack) {
    save(position(2026, 13, "Modernizare drum comunal", "1234.5", "1000"));
    save(position(2026, 13, "Pod peste parau", "10", "10"));
    save(position(2026, 28, "Microbuz scolar", "300", "300"));
    RegisterServices services; // the real workbook operations
    services.unitData = [] { return testUnit(); };
    window->setServices(services);
    openWindow(2026);

    const QString file = tmp.path() + "/Corvalis_2026.xlsx";
    prompter.fileAnswers.enqueue(file);
    click("FisaB");
    ASSERT_TRUE(QFile::exists(file)) << prompter.lastText().toStdString();
    EXPECT_EQ(prompter.opened, QStringList{file});

    // Into a year that holds data the workbook operation refuses; its message
    // is shown under the import's title and nothing changes.
    prompter.fileAnswers.enqueue(file);
    prompter.mesajAnswers.enqueue(ResultDa);
    trigger("ModelB");
    EXPECT_EQ(prompter.messages.last().title, "Preluare date din Excel");
    EXPECT_EQ(prompter.messages.last().kind, KindError);
    // The refused import leaves the three 2026 positions unchanged.
    EXPECT_EQ(store::LoadYear(run.dataFolder, 2026).size(), 3);

    prompter.mesajAnswers.enqueue(ResultDa);
    trigger("StergeAnB");
    EXPECT_TRUE(listedIds().isEmpty());

    control<QLineEdit>("NumeP")->setText("drum"); // the import clears search and filters
    prompter.fileAnswers.enqueue(file);
    prompter.mesajAnswers.enqueue(ResultDa);
    trigger("ModelB");
    // The workbook gives back the three projects (and the template's
    // categories as "S" positions); the count is what the import stored.
    const TInvestitieList imported = store::LoadYear(run.dataFolder, 2026);
    // The expected count is whatever the store holds after the import, which includes the
    // template's "S" rows as well as the three projects.
    const QString count = QString::number(imported.size());
    EXPECT_EQ(prompter.lastText(), count + " pozitii au fost preluate pentru anul 2026.");
    EXPECT_EQ(std::count_if(imported.begin(), imported.end(),
                            [](const TInvestitie& p) { return p.TIP == "P"; }),
              3);
    EXPECT_EQ(listedIds().size(), imported.size());
    EXPECT_TRUE(control<QLineEdit>("NumeP")->text().isEmpty());
    // The totals come from the three projects alone: I = 1234.5 + 10 + 300 = 1,544.50 and II =
    // 1000 + 10 + 300 = 1,310.00.
    EXPECT_EQ(text("TotalL"), "Buget 2026 (lista afisata): I = 1,544.50    II = 1,310.00 mii lei");
    EXPECT_EQ(history(), (QStringList{"Export Excel investitii / 2026",
                                      "Stergere 3 pozitii de investitii din anul 2026",
                                      "Preluare " + count + " pozitii din Excel / 2026"}));
}

TEST_F(RegisterFixture, NameOutsideTheCodePageIsRefusedWithAMessage) {
    openWindow(2026);
    // This name holds characters the code page cannot store. The save must end in an error, with
    // nothing stored and nothing logged.
    editorWillSave({0, QString::fromUtf8("Drum \xe2\x9c\x93 \xe4\xb8\xad"), {}});
    click("AddConB");
    ASSERT_FALSE(prompter.messages.isEmpty());
    EXPECT_EQ(prompter.messages.last().title, "Salvare investitie");
    EXPECT_EQ(prompter.messages.last().kind, KindError);
    EXPECT_TRUE(store::LoadYear(run.dataFolder, 2026).isEmpty());
    EXPECT_TRUE(history().isEmpty());
    // Romanian letters with comma below are stored (as their cedilla forms).
    editorWillSave({0, QString::fromUtf8("Str\xc4\x83zi \xc8\x99i \xc8\x9b\xc4\x83ri"), {}});
    click("AddConB");
    ASSERT_EQ(store::LoadYear(run.dataFolder, 2026).size(), 1);
    EXPECT_EQ(history(), QStringList{"Adaugare investitie ID 1 / 2026"});
}

// A click into the year's line edit followed by typing "2027" must give 2027, not text added to
// the "2026" already there.
TEST_F(RegisterFixture, YearTypedRightAfterAClickReplacesTheYear) {
    save(position(2027, 13, "Drum", "1"));
    openWindow(2026);
    QLineEdit* yearText = control<QSpinBox>("AnulE")->findChild<QLineEdit*>();
    ASSERT_NE(yearText, nullptr);
    QTest::mouseClick(yearText, Qt::LeftButton, {}, yearText->rect().center());
    typeInto(window.get(), "2027");
    EXPECT_EQ(control<QSpinBox>("AnulE")->value(), 2027);
    EXPECT_EQ(listedIds(), QList<int>{1});
}

// Tab walks the thirteen controls in order and wraps back to NumeP, passing through the grid
// without moving its selected row. Shift+Tab walks the same ring backwards.
TEST_F(RegisterFixture, TabLeavesTheListAndWalksEveryControl) {
    save(position(2026, 13, "Drum", "1"));
    save(position(2026, 14, "Pod", "1"));
    openWindow(2026);
    ASSERT_EQ(focusName(window.get()), "NumeP");
    const QStringList order{"CapitolC", "GrupaC", "SMDBGrid3", "AddConB",    "EditConB",
                            "DelConB",  "FisaB",  "PdfB",      "TiparesteB", "UtilitareB",
                            "CloseB",   "AnulE",  "NumeP"};
    QStringList forward;
    for (int i = 0; i < order.size(); ++i) {
        QTest::keyClick(window->focusWidget(), Qt::Key_Tab);
        forward << focusName(window.get());
    }
    EXPECT_EQ(forward, order);
    EXPECT_EQ(selectedId(), 1) << "Tab never moves the selected row";
    QStringList backward;
    for (int i = 0; i < order.size(); ++i) {
        QTest::keyClick(window->focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        // Prepending each step makes the backward walk read in forward order. From NumeP it visits
        // AnulE first and CapitolC last before arriving at NumeP.
        backward.prepend(focusName(window.get()));
    }
    EXPECT_EQ(backward, QStringList{"NumeP"} + order.mid(0, order.size() - 1));
    // Typed text after leaving the list reaches a field.
    grid()->setFocus();
    // From the grid, one Tab reaches AddConB, and four Shift+Tabs lead back through SMDBGrid3,
    // GrupaC and CapitolC to NumeP.
    QTest::keyClick(window->focusWidget(), Qt::Key_Tab);
    QTest::keyClick(window->focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    QTest::keyClick(window->focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    QTest::keyClick(window->focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    QTest::keyClick(window->focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_EQ(focusName(window.get()), "NumeP");
    // Keys typed there reach the search field, so "pod" lists only id 2.
    typeInto(window.get(), "pod");
    EXPECT_EQ(listedIds(), QList<int>{2});
}

TEST_F(RegisterFixture, DestructiveQuestionsOfferDaAndNuAndNuChangesNothing) {
    // Enter on these questions answers Nu (the message dialog gives Nu the
    // focus when it shows Da and Nu); here Nu is what the user answers.
    save(position(2026, 13, "Drum", "1"));
    save(position(2026, 14, "Pod", "1"));
    openWindow(2026);
    prompter.fileAnswers.enqueue(tmp.path() + "/in.xlsx");
    int imports = 0;
    RegisterServices services;
    // The stub counts its calls. With Nu answered to the import question, it must never run.
    services.importForm14 = [&](const QString&, const QString&, int, ProgressSink&) {
        return ++imports;
    };
    window->setServices(services);
    struct Case {
        std::function<void()> ask;
        const char* title;
        int kind;
    };
    const Case cases[] = {
        {[&] { click("DelConB"); }, "Stergere investitie", KindConfirmation},
        {[&] { trigger("StergeAnB"); }, "Stergere date din anul 2026", KindWarning},
        {[&] { trigger("ModelB"); }, "Preluare date din Excel", KindConfirmation},
    };
    // Each case clears the messages, queues Nu and asks once. It expects a single Da/Nu question
    // with that title and kind, and both stored rows must still be listed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        prompter.messages.clear();
        prompter.mesajAnswers.enqueue(ResultNu);
        c.ask();
        ASSERT_EQ(prompter.messages.size(), 1);
        EXPECT_EQ(prompter.messages[0].title, c.title);
        EXPECT_EQ(prompter.messages[0].buttons, BtnDa | BtnNu);
        EXPECT_EQ(prompter.messages[0].kind, c.kind);
        EXPECT_EQ(store::LoadYear(run.dataFolder, 2026).size(), 2);
        EXPECT_EQ(listedIds(), (QList<int>{1, 2}));
    }
    EXPECT_EQ(imports, 0);
    EXPECT_TRUE(history().isEmpty());
}

// Names are stored with cedilla and circumflex letters. The typed search may use comma-below
// letters, capitals or plain letters, and must still find them.
TEST_F(RegisterFixture, SearchFindsNamesHoweverTheirRomanianLettersAreTyped) {
    // Stored as the code page keeps them: cedilla forms.
    save(position(2026, 13, QString::fromUtf8("Reabilitare şcoală gimnazială"), "1")); // 1
    save(position(2026, 13, QString::fromUtf8("Pod peste Pârâul Mare"), "1"));         // 2
    save(position(2026, 13, QString::fromUtf8("Drum ţarină DE 14"), "1"));             // 3
    save(position(2026, 13, QString::fromUtf8("Scoala veche"), "1"));                  // 4
    openWindow(2026);
    const struct {
        const char* typed;
        QList<int> ids;
    } cases[] = {
        {"școala", {1, 4}}, {"scoala", {1, 4}}, {"ŞCOALĂ", {1, 4}}, {"PARAUL", {2}},
        {"pârâul", {2}},    {"țarină", {3}},    {"TARINA DE", {3}}, {"drum", {3}},
        {"nimic", {}},      {"", {1, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        control<QLineEdit>("NumeP")->setText(QString::fromUtf8(c.typed));
        EXPECT_EQ(listedIds(), c.ids);
        EXPECT_EQ(text("NrCon"), QString::number(c.ids.size()) + " pozitii afisate");
    }
}

// whileShown runs inside the Mesaj call, so it sees the label and the model while the copy error
// is on screen. The shown count must match the rows at that moment.
TEST_F(RegisterFixture, CountMatchesTheListWhileTheCopyErrorIsShown) {
    save(position(2026, 13, "Drum", "10"));
    save(position(2026, 14, "Pod", "5"));
    save(position(2027, 14, "Deja copiat", "5"));
    openWindow(2026);
    QString countShown;
    int rowsShown = -1;
    prompter.whileShown = [&](const ScriptedPrompter::Message& m) {
        if (m.kind == KindError) {
            countShown = text("NrCon");
            rowsShown = model().rowCount();
        }
    };
    prompter.mesajAnswers.enqueue(ResultDa);
    trigger("CopiazaB");
    // rowsShown stays -1 unless an error message was shown.
    ASSERT_GE(rowsShown, 0) << "the copy into a year with data is refused";
    EXPECT_EQ(countShown, QString::number(rowsShown) + " pozitii afisate");
    prompter.whileShown = {};
    EXPECT_EQ(listedIds(), (QList<int>{1, 2})) << "the list comes back afterwards";
    EXPECT_EQ(text("NrCon"), "2 pozitii afisate");
}

// At full size the name column takes the spare width. At the minimum size every column can still
// be scrolled fully into view. A cut name carries its whole text as a tooltip, and the sort
// indicator stays ascending.
TEST_F(RegisterFixture, GridUsesItsSpace) {
    const QString longName = QString::fromUtf8("Modernizare drum comunal DC 12 ") +
                             QString(240, u'x') + QStringLiteral(" sfarsitul denumirii");
    save(position(2026, 13, longName, "1"));
    save(position(2026, 14, "Pod", "2"));
    openWindow(2026);
    QHeaderView* titles = grid()->horizontalHeader();
    // Column 5 holds the name, and `last` is the rightmost column.
    const int nameColumn = 5, last = model().columnCount() - 1;
    auto layOut = [&](QSize size) {
        window->resize(size);
        window->layout()->activate();
        QApplication::processEvents(); // the header lays its sections out when its turn comes
    };

    // Maximised: the name column takes the room, no empty band on the right.
    layOut(QSize(1920, 1080));
    const int wide = grid()->columnWidth(nameColumn);
    EXPECT_GT(wide, 1000);
    // The right edge of the last column must reach the viewport's width, within one pixel.
    EXPECT_NEAR(grid()->columnViewportPosition(last) + grid()->columnWidth(last),
                grid()->viewport()->width(), 1);

    // At the minimum size every column can be brought into view whole.
    layOut(window->minimumSize());
    EXPECT_LT(grid()->columnWidth(nameColumn), wide);
    for (int c = 0; c <= last; ++c) {
        SCOPED_TRACE(c);
        grid()->scrollTo(model().index(0, c));
        const int left = grid()->columnViewportPosition(c);
        EXPECT_GE(left, 0);
        EXPECT_LE(left + grid()->columnWidth(c), grid()->viewport()->width());
    }

    // A cut name shows its whole text as a tooltip.
    EXPECT_EQ(model().data(model().index(0, nameColumn), Qt::ToolTipRole).toString(), longName);
    // The display text is the name's first 254 characters.
    EXPECT_EQ(model().data(model().index(0, nameColumn), Qt::DisplayRole).toString(),
              longName.left(254));

    // The sorted column shows the sort arrow, ascending, whatever the clicks.
    EXPECT_TRUE(titles->isSortIndicatorShown());
    // Each click lands at the middle of section 6. Two clicks in a row must both leave the sort
    // ascending on that column, with the rows in the same order.
    for (int click = 0; click < 2; ++click) {
        const QPoint at(titles->sectionViewportPosition(6) + titles->sectionSize(6) / 2,
                        titles->height() / 2);
        QTest::mouseClick(titles->viewport(), Qt::LeftButton, {}, at);
        EXPECT_EQ(titles->sortIndicatorSection(), 6);
        EXPECT_EQ(titles->sortIndicatorOrder(), Qt::AscendingOrder);
        EXPECT_EQ(listedIds(), (QList<int>{1, 2}));
    }
    openWindow(2026); // a new showing is sorted by id, a column the grid does not show
    // Section -1 means the header shows no sort indicator.
    EXPECT_EQ(titles->sortIndicatorSection(), -1);
}

TEST_F(RegisterFixture, OnlyACutNameShowsItsWholeTextAsATooltip) {
    const QString longName = QStringLiteral("Drum ") + QString(300, u'y');
    save(position(2026, 13, longName, "1"));
    save(position(2026, 14, "Pod", "2"));
    openWindow(2026);
    // tipAt sends a ToolTip help event at the centre of a name cell and returns the tooltip text
    // if one is visible, or an empty string if not.
    auto tipAt = [&](int row) {
        const QPoint at = grid()->visualRect(model().index(row, 5)).center();
        QHelpEvent help(QEvent::ToolTip, at, grid()->viewport()->mapToGlobal(at));
        QApplication::sendEvent(grid()->viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    // The short name first: a tip once shown fades out on a timer of its own.
    EXPECT_EQ(tipAt(1), QString()) << "a name shown whole needs no tooltip";
    EXPECT_EQ(tipAt(0), longName);
}

// "Genereaza PDF" draws the same report as a PDF, logs it and opens it; the
// workbook's read-back warnings come after the workbook is saved.
TEST_F(RegisterFixture, PdfReportAndReadBackWarnings) {
    save(position(2026, 13, "Modernizare drum comunal", "1234.5", "1000"));
    RegisterServices services; // the real report operations
    services.unitData = [] { return testUnit(); };
    window->setServices(services);
    openWindow(2026);

    const QString pdf = tmp.path() + "/Corvalis_2026";
    prompter.fileAnswers.enqueue(pdf);
    click("PdfB");
    // The answer has no extension, and the report is expected as the same path with ".pdf".
    QFile f(pdf + ".pdf");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << prompter.lastText().toStdString();
    // A PDF file begins with the bytes "%PDF-".
    EXPECT_EQ(f.read(5), QByteArray("%PDF-"));
    EXPECT_EQ(prompter.opened, QStringList{pdf + ".pdf"});
    EXPECT_EQ(history().last(), "Export PDF investitii / 2026");

    services.exportForm14 = [](const QString&, const QString&, const unit::UnitProfile&, int,
                               ProgressSink&) {
        return QStringList{QStringLiteral("Clasificarea 3: adăugaţi un proiect.")};
    };
    window->setServices(services);
    prompter.fileAnswers.enqueue(tmp.path() + "/r.xlsx");
    click("FisaB");
    EXPECT_EQ(prompter.messages.last().kind, KindWarning);
    // A warning returned by the export is shown after the workbook is saved, with its Romanian
    // letters shown as plain letters.
    EXPECT_EQ(prompter.messages.last().text, "Clasificarea 3: adaugati un proiect.");
}

// "Tipareste" opens the print preview on the report; what it paints on the
// printer it hands over is the report (here a PDF printer, read back).
TEST_F(RegisterFixture, PrintPreviewPaintsTheReport) {
    save(position(2026, 13, "Modernizare drum comunal", "1234.5", "1000"));
    RegisterServices services;
    services.unitData = [] { return testUnit(); };
    window->setServices(services);
    openWindow(2026);
    const QString pdf = tmp.path() + "/preview.pdf";
    bool previewed = false;
    // The window's runner receives every dialog it would show. Only a print preview is handled;
    // any other dialog returns 0.
    window->setModalRunner([&](QDialog& dialog) {
        auto* preview = qobject_cast<QPrintPreviewDialog*>(&dialog);
        if (!preview)
            return 0;
        previewed = true;
        QPrinter printer;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        // Emitting paintRequested with a PDF printer makes the report paint into that file, which
        // is then read back.
        emit preview->paintRequested(&printer);
        return 0;
    });
    click("TiparesteB");
    EXPECT_TRUE(previewed);
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << prompter.lastText().toStdString();
    EXPECT_EQ(f.read(5), QByteArray("%PDF-"));
    EXPECT_GT(f.size(), 1000);
}

// Enter opens the editor on the selected row, Delete asks before it deletes, and Ctrl+F moves to
// the search. The tooltips must name these keys.
TEST_F(RegisterFixture, TheRegisterByKeyboardAlone) {
    const int school = save(position(2026, 14, "Scoala", "100"));
    const int road = save(position(2026, 1, "Drum", "50"));
    openWindow(2026);
    int opened = 0;
    QString caption;
    window->editor().setModalRunner([&](QDialog& dialog) {
        ++opened;
        caption = dialog.windowTitle();
        return int(QDialog::Rejected);
    });
    grid()->setFocus();
    select(road);

    // Enter on a row opens it for editing.
    QTest::keyClick(grid(), Qt::Key_Return);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(caption, QStringLiteral("Modifica pozitie - 2026"));

    // Delete asks first, Da and Nu with Enter on Nu; Nu deletes nothing.
    prompter.mesajAnswers << ResultNu;
    QTest::keyClick(grid(), Qt::Key_Delete);
    ASSERT_FALSE(prompter.messages.isEmpty());
    EXPECT_EQ(prompter.messages.last().title, QStringLiteral("Stergere investitie"));
    EXPECT_TRUE(prompter.messages.last().text.contains(QStringLiteral("Drum")));
    EXPECT_EQ(prompter.messages.last().buttons, BtnDa | BtnNu);
    EXPECT_EQ(listedIds().size(), 2);
    prompter.mesajAnswers << ResultDa;
    QTest::keyClick(grid(), Qt::Key_Delete);
    EXPECT_EQ(listedIds(), QList<int>{school});

    // Ctrl+F goes to the search, whatever has the keyboard.
    grid()->setFocus();
    QTest::keyClick(grid(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(focusName(window.get()), QStringLiteral("NumeP"));

    // The keys are written where the clerk looks for them.
    for (const auto& [name, key] : {std::pair{"AddConB", "F2"}, std::pair{"EditConB", "Enter"},
                                    std::pair{"DelConB", "Delete"}}) {
        SCOPED_TRACE(name);
        // Each button's tooltip must contain the name of its key.
        EXPECT_TRUE(control<QPushButton>(name)->toolTip().contains(QString::fromLatin1(key)));
    }
    EXPECT_TRUE(control<QLineEdit>("NumeP")->toolTip().contains(QStringLiteral("Ctrl+F")));
    window->hide();
}

// Typing into the search reads the list again but leaves the settings file
// alone (it is locked, synced and renamed on every write); a new year is
// remembered.
TEST_F(RegisterFixture, TheSearchDoesNotRewriteTheSettingsFile) {
    save(position(2026, 13, "Drum", "1"));
    openWindow(2026);
    const QString file = run.dataFolder + "/Corvalis.set";
    // The settings file is removed so that any write to it shows up as the file reappearing.
    ASSERT_TRUE(QFile::remove(file));
    typeInto(window.get(), "dru");
    EXPECT_EQ(listedIds(), (QList<int>{1}));
    EXPECT_FALSE(QFile::exists(file));
    control<QSpinBox>("AnulE")->setValue(2027);
    // Changing the year writes the settings file again, so the new year is remembered.
    EXPECT_TRUE(QFile::exists(file));
}

// The first export's file dialog must start outside the data folder, and the next one where the
// last file went. The import dialog must also start outside the data folder, offer workbooks only
// and hide the template's name.
TEST_F(RegisterFixture, PickersStartWhereTheClerkLastWentNeverInTheDataFolder) {
    RegisterServices services;
    services.unitData = [] { return testUnit(); };
    services.exportForm14 = [](const QString&, const QString&, const unit::UnitProfile&, int,
                               ProgressSink&) { return QStringList(); };
    window->setServices(services);
    openWindow(2026);
    const QString reports = tmp.path() + "/Rapoarte";
    QDir().mkpath(reports);
    prompter.fileAnswers.enqueue(reports + "/Corvalis_2026.xlsx");
    click("FisaB");
    ASSERT_EQ(prompter.fileStarts.size(), 1);
    EXPECT_FALSE(prompter.fileStarts[0].startsWith(run.dataFolder))
        << prompter.fileStarts[0].toStdString();
    EXPECT_EQ(prompter.fileFilters[0], "Registru de calcul (*.xlsx)");
    click("FisaB"); // the next export starts where the last one went
    // The second export starts at the file chosen by the first.
    EXPECT_EQ(prompter.fileStarts[1], reports + "/Corvalis_2026.xlsx");
    // The import: workbooks only, never the program's own template.
    trigger("ModelB");
    EXPECT_FALSE(prompter.fileStarts.last().startsWith(run.dataFolder));
    EXPECT_EQ(prompter.fileFilters.last(), "Registru de calcul (*.xlsx)");
    EXPECT_EQ(prompter.hiddenNames, QStringList{"ModelCorvalis.xlsx"});
}
