// The register's work without its window (no display): each action asks
// through the scripted prompter, changes the store, writes the history and
// tells the list what to show.
#include "register/ui/RegisterActions.h"
#include "core/Settings.h"
#include "register/model/Classification.h"
#include "register/store/InvestmentStore.h"
#include "tests/register/ui/RegisterDataFolder.h"
#include "tests/support/ScriptedPrompter.h"

#include <QFile>
#include <gtest/gtest.h>

namespace corvalis {
namespace {

// The actions run with the scripted prompter and without a window. Their view callbacks only
// append to `seen`: "close", "show id year clearFilters", and "busy" or "idle". Each test can then
// compare everything the list was told as a single list.
class RegisterActionsTest : public ::testing::Test, protected test::RegisterDataFolder {
protected:
    test::ScriptedPrompter prompter;
    NullProgress progress;
    QStringList seen; // what the list was told, in order
    std::unique_ptr<RegisterActions> actions;

    void SetUp() override {
        actions = std::make_unique<RegisterActions>(run, prompter, progress);
        // The three callbacks are given in the order close, show, busy.
        actions->setView(
            {[this] { seen << QStringLiteral("close"); },
             [this](const ListShow& s) {
                 // The callback turns a ListShow into text. For example, "show 0 2027 0" means the
                 // list was asked to show year 2027 with id 0 and clearFilters false.
                 seen << QStringLiteral("show %1 %2 %3").arg(s.id).arg(s.year).arg(s.clearFilters);
             },
             [this](bool busy) { seen << (busy ? "busy" : "idle"); }});
    }
    // Saves a position with classification 14 for the given year. It returns p.IDINV as read after
    // SavePosition, which gets p by reference and fills in the id.
    qint64 save(int year, const char* name) {
        TInvestitie p;
        p.ANUL = year;
        p.GRUP = 14;
        p.NUME = QString::fromUtf8(name);
        store::SavePosition(run.dataFolder, p);
        return p.IDINV;
    }
};

// Deleting the settings file after the first write turns any later write into the file
// reappearing. Repeating the same year must not bring it back, a new year must, and repeating that
// new year must not write again.
TEST_F(RegisterActionsTest, TheYearIsWrittenOnlyWhenItChanges) {
    const QString file = run.dataFolder + QStringLiteral("/Corvalis.set");
    Settings(run).WriteDataNumber(keys::CORVALIS, keys::ANUL, Amount::fromInt(2026));
    EXPECT_EQ(actions->rememberedYear(), 2026);
    // Shown again and again (every key typed into the search): no write.
    ASSERT_TRUE(QFile::remove(file));
    for (int i = 0; i < 3; ++i)
        actions->rememberYear(2026);
    EXPECT_FALSE(QFile::exists(file));
    actions->rememberYear(2027);
    EXPECT_EQ(Settings(run).ReadDataNumber(keys::CORVALIS, keys::ANUL).wholePart(), 2027);
    ASSERT_TRUE(QFile::remove(file));
    actions->rememberYear(2027);
    EXPECT_FALSE(QFile::exists(file));
}

TEST_F(RegisterActionsTest, NewPositionsTakeTheChaptersFirstClassification) {
    // Both an empty chapter and an unknown one ("99.99") fall back to classification 1.
    EXPECT_EQ(RegisterActions::newPosition(2026, {}).GRUP, 1);
    const TInvestitie p = RegisterActions::newPosition(2026, QStringLiteral("70.02"));
    EXPECT_EQ(QString::fromUtf16(classification(p.GRUP).CAPITOL), QStringLiteral("70.02"));
    EXPECT_EQ(p.GRUP, FirstClassificationOfChapter(QStringLiteral("70.02")));
    EXPECT_EQ(p.ANUL, 2026);
    EXPECT_EQ(RegisterActions::newPosition(2026, QStringLiteral("99.99")).GRUP, 1);
}

// With Nu, deletePosition still returns true, but the position stays in the store and nothing is
// sent to the list.
TEST_F(RegisterActionsTest, DeleteAsksThenDeletesLogsAndShows) {
    const qint64 id = save(2026, "Drum comunal");
    prompter.mesajAnswers.enqueue(ResultNu);
    EXPECT_TRUE(actions->deletePosition(id));
    EXPECT_TRUE(seen.isEmpty());
    EXPECT_TRUE(store::LoadPosition(run.dataFolder, id));

    prompter.mesajAnswers.enqueue(ResultDa);
    EXPECT_TRUE(actions->deletePosition(id));
    // The question and the position's name are joined by '\r'.
    EXPECT_EQ(prompter.messages.last().text, "Stergeti pozitia selectata?\rDrum comunal");
    EXPECT_EQ(seen, (QStringList{"close", "show 0 0 0"}));
    EXPECT_FALSE(store::LoadPosition(run.dataFolder, id));
    // In a fresh data folder the first saved position gets id 1, so the history line names ID 1.
    EXPECT_EQ(history(), QStringList{"Stergere investitie ID 1 / 2026"});
    // Gone meanwhile: nothing asked, nothing done.
    seen.clear();
    // The id no longer exists in the store, so the call returns true without asking or showing
    // anything.
    EXPECT_TRUE(actions->deletePosition(id));
    EXPECT_TRUE(seen.isEmpty());
}

TEST_F(RegisterActionsTest, CopyAndDeleteYearTellTheListWhatToShow) {
    save(2026, "Unu");
    save(2026, "Doi");
    prompter.mesajAnswers.enqueue(ResultDa);
    EXPECT_TRUE(actions->copyToNextYear(2026));
    EXPECT_EQ(seen, (QStringList{"close", "show 0 2027 0"}));
    EXPECT_EQ(store::CountYear(run.dataFolder, 2027), 2);

    // Into a year that holds data: refused, shown, and the list read again.
    seen.clear();
    prompter.mesajAnswers.enqueue(ResultDa);
    // A refused copy returns false, yet the list is still closed and shown again with no year, as
    // the recorded calls show.
    EXPECT_FALSE(actions->copyToNextYear(2026));
    EXPECT_EQ(prompter.messages.last().title, "Copiere an");
    EXPECT_EQ(prompter.messages.last().text, "Exista deja date pentru anul destinatie.");
    EXPECT_EQ(seen, (QStringList{"close", "show 0 0 0"}));

    seen.clear();
    prompter.mesajAnswers.enqueue(ResultDa);
    EXPECT_TRUE(actions->deleteYear(2027));
    EXPECT_EQ(seen, (QStringList{"close", "show 0 0 0"}));
    // Both positions copied into 2027 are counted and deleted.
    EXPECT_EQ(prompter.messages.last().text, "2 pozitii au fost sterse din anul 2027.");
    EXPECT_EQ(history(), (QStringList{"Copiere investitii 2026 in 2027",
                                      "Stergere 2 pozitii de investitii din anul 2027"}));
    // Deleting a year that is already empty only informs. No question is asked and nothing is
    // added to the history, which still holds two entries.
    EXPECT_TRUE(actions->deleteYear(2027));
    EXPECT_EQ(prompter.messages.last().text, "Nu exista pozitii pentru anul 2027.");
}

// reportUnit must fail and open the administration window while the mayor or the chief accountant
// is missing. Once both are filled it must succeed without opening it again.
TEST_F(RegisterActionsTest, AReportAsksForWhatTheUnitLacks) {
    int opened = 0;
    unit::UnitProfile unit;
    unit.UNITATE = QStringLiteral("COMUNA TEST");
    unit.JUDET = 12;
    RegisterServices services;
    services.unitData = [&] { return unit; };
    services.openAdministration = [&] { ++opened; };
    actions->setServices(services);
    EXPECT_FALSE(actions->reportUnit());
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(prompter.lastText(),
              "Completati Primarul si Contabilul-Sef pentru semnaturile raportului.");
    unit.PRIMAR = QStringLiteral("ION");
    unit.CONTABILSEF = QStringLiteral("MARIA");
    ASSERT_TRUE(actions->reportUnit());
    // County index 12 is expected to give "CLUJ".
    EXPECT_EQ(actions->reportUnit()->county(), QStringLiteral("CLUJ"));
    EXPECT_EQ(opened, 1);
    // A county index the list does not hold is no county: the window is offered.
    unit.JUDET = -1;
    // County index -1 counts as no county, so the report fails again and the administration window
    // is opened a second time.
    EXPECT_FALSE(actions->reportUnit());
    EXPECT_EQ(opened, 2);
}

} // namespace
} // namespace corvalis
