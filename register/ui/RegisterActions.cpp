/*
 * Carries out the register's actions for the window. Each action confirms with the clerk through
 * the Prompter, closes the list before writing to the store, writes, appends a history entry and
 * shows the list again with the row or year to select. Failures are thrown inside the lambdas
 * handed to runAction, which shows them under the action's title, and run then reloads the list so
 * the window is not left empty. Long steps are bracketed by Busy, and report steps first complete
 * the unit's profile through reportUnit.
 */
#include "register/ui/RegisterActions.h"

#include "core/Clock.h"
#include "core/Error.h"
#include "core/ErrorReport.h"
#include "core/FileKinds.h"
#include "core/PickerFolders.h"
#include "core/Settings.h"
#include "history/HistoryLog.h"
#include "register/model/Classification.h"
#include "register/model/PositionRules.h"
#include "register/store/InvestmentStore.h"
#include "register/ui/RegisterTexts.h"
#include "workbooks/form14/Form14.h"
#include "workbooks/form14/Printout.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace corvalis {
namespace {

// The file pickers start where the clerk last went for the same use, the
// documents folder the first time, never in the data folder.
QString startFolder(const RunContext& run, const QString& use) {
    return PickerStartFolder(run, use,
                             QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

// The window busy for the length of a long step, undone whatever happens.
class Busy {
public:
    // Held on the stack, so setBusy(false) runs when the scope ends even if the guarded step
    // throws. Copying is deleted so the reset happens exactly once.
    explicit Busy(const RegisterListView& view) : view_(view) { view_.setBusy(true); }
    ~Busy() { view_.setBusy(false); }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

private:
    const RegisterListView& view_;
};

QString year(int y) {
    return QString::number(y);
}

} // namespace

template <typename Action> bool RegisterActions::run(const QString& title, Action&& action) {
    if (runAction(prompter_, title, std::forward<Action>(action)))
        return true;
    // The list is brought back after a failed action; should that fail too the
    // reason is shown once and the window stays usable with an empty list.
    runAction(prompter_, texts::kTitleRead, [&] { view_.show({}); });
    return false;
}

int RegisterActions::rememberedYear() {
    const int64_t stored = Settings(run_).ReadDataNumber(keys::CORVALIS, keys::ANUL).wholePart();
    // A stored number outside the budget years counts as no stored year and leaves storedYear_
    // empty.
    storedYear_ = rules::IsBudgetYear(stored) ? std::optional<int>(int(stored)) : std::nullopt;
    if (storedYear_)
        return *storedYear_;
    // storedYear_ stays empty on this path, so the next rememberYear always writes the year.
    const int current = today().year();
    return rules::IsBudgetYear(current) ? current : 2026;
}

void RegisterActions::rememberYear(int shown) {
    // Comparing with the cached value skips the settings write when the shown year is unchanged.
    if (storedYear_ == shown)
        return;
    Settings(run_).WriteDataNumber(keys::CORVALIS, keys::ANUL, Amount::fromInt(shown));
    storedYear_ = shown;
}

TInvestitie RegisterActions::newPosition(int year, const QString& chapter) {
    TInvestitie position;
    position.ANUL = year;
    position.TIP = QStringLiteral("P");
    // No chapter, or a chapter whose first classification comes back as 0, falls through to GRUP 1
    // below.
    position.GRUP = chapter.isEmpty() ? 0 : FirstClassificationOfChapter(chapter);
    if (position.GRUP == 0)
        position.GRUP = 1;
    return position;
}

std::optional<TInvestitie> RegisterActions::fetch(qint64 id) {
    // Ids of zero or below give nullopt without reading the store.
    if (id <= 0)
        return std::nullopt;
    return store::LoadPosition(run_.dataFolder, id);
}

void RegisterActions::LogChange(const QString& action) {
    // History failures are caught here so they never turn a completed write into a failed action
    // inside run.
    try {
        history::AppendLogEntry(run_, action);
    } catch (...) {
        // The change itself stands; only its trace is missing.
        prompter_.Mesaj(texts::kTitleHistory, texts::kHistoryFailed, BtnOK, KindWarning);
    }
}

bool RegisterActions::storePosition(TInvestitie& position, const QString& title,
                                    const QString& action) {
    return run(title, [&] {
        // The list is emptied before the write and refilled afterwards. The selection uses the
        // IDINV that position holds after SavePosition.
        view_.close();
        store::SavePosition(run_.dataFolder, position);
        LogChange(action + QStringLiteral(" investitie ID ") + QString::number(position.IDINV) +
                  QStringLiteral(" / ") + year(position.ANUL));
        view_.show({position.IDINV});
    });
}

bool RegisterActions::deletePosition(qint64 id) {
    return run(texts::kTitleDelete, [&] {
        const std::optional<TInvestitie> position = fetch(id);
        // A position already gone from the table ends the action quietly, and the action still
        // counts as a success.
        if (!position)
            return;
        const QString question =
            QStringLiteral("Stergeti pozitia selectata?\r") + position->NUME.left(160);
        if (prompter_.Mesaj(texts::kTitleDelete, question, BtnDa | BtnNu, KindConfirmation) !=
            ResultDa)
            return;
        // The list closes only after the clerk has confirmed, so declining leaves it untouched.
        view_.close();
        store::DeletePosition(run_.dataFolder, position->IDINV);
        LogChange(QStringLiteral("Stergere investitie ID ") + QString::number(position->IDINV) +
                  QStringLiteral(" / ") + year(position->ANUL));
        view_.show({});
    });
}

bool RegisterActions::importWorkbook(int y) {
    // The program's own template is never offered as data.
    const QString file = prompter_.openFileName(
        window_, QStringLiteral("Selectati fisierul Excel cu datele anului curent"),
        startFolder(run_, keys::CALEIMPORT), kWorkbookFile.filter(),
        {QStringLiteral("ModelCorvalis.xlsx")});
    // Cancelling the picker or the question is not a failure: the method returns true without
    // touching the data.
    if (file.isEmpty())
        return true;
    RememberPickerFolder(run_, keys::CALEIMPORT, file);
    const QString question = QStringLiteral("Preluati datele din fisierul selectat pentru anul ") +
                             year(y) +
                             QStringLiteral("?\rPreluarea este permisa numai daca anul selectat "
                                            "nu are deja date.");
    if (prompter_.Mesaj(texts::kTitleImport, question, BtnDa | BtnNu, KindConfirmation) != ResultDa)
        return true;
    // Busy starts after both dialogs and lasts through run, including its reload after a failure.
    const Busy busy(view_);
    return run(texts::kTitleImport, [&] {
        view_.close();
        // An injected importForm14 takes precedence over the module's own import. Its count of
        // stored positions feeds both the log entry and the closing message.
        const int count = services_.importForm14
                              ? services_.importForm14(run_.dataFolder, file, y, progress_)
                              : form14::ImportForm14(run_.dataFolder, file, y, progress_);
        LogChange(QStringLiteral("Preluare ") + QString::number(count) +
                  QStringLiteral(" pozitii din Excel / ") + year(y));
        // Shows the same year from its first row with the filters cleared, so every imported
        // position is visible.
        view_.show({0, 0, true});
        prompter_.Mesaj(texts::kTitleImport,
                        QString::number(count) +
                            QStringLiteral(" pozitii au fost preluate pentru anul ") + year(y) +
                            u'.',
                        BtnOK, KindInformation);
    });
}

bool RegisterActions::copyToNextYear(int y) {
    const QString question =
        QStringLiteral("Copiati toate pozitiile din ") + year(y) + QStringLiteral(" in ") +
        year(y + 1) +
        QStringLiteral("?\rSumele se copiaza fara decalare intre coloane. Verificati bugetele dupa "
                       "copiere.\rAnul destinatie trebuie sa fie gol.");
    if (prompter_.Mesaj(texts::kTitleCopy, question, BtnDa | BtnNu, KindConfirmation) != ResultDa)
        return true;
    return run(texts::kTitleCopy, [&] {
        view_.close();
        // The target is always y + 1, and the list switches to that year after the copy.
        store::CopyYear(run_.dataFolder, y, y + 1);
        LogChange(QStringLiteral("Copiere investitii ") + year(y) + QStringLiteral(" in ") +
                  year(y + 1));
        view_.show({0, y + 1});
    });
}

bool RegisterActions::deleteYear(int y) {
    // closed is true only between closing the list and showing it again. It tells the code after
    // runAction whether a failure left the list empty.
    bool closed = false;
    const bool ok = runAction(prompter_, texts::kTitleDeleteYear, [&] {
        const int count = store::CountYear(run_.dataFolder, y);
        // An empty year is reported and ends the action as a success, before any question or
        // write.
        if (count == 0) {
            prompter_.Mesaj(texts::kTitleDeleteYear,
                            QStringLiteral("Nu exista pozitii pentru anul ") + year(y) + u'.',
                            BtnOK, KindInformation);
            return;
        }
        const QString question =
            QStringLiteral("Stergeti toate cele ") + QString::number(count) +
            QStringLiteral(" pozitii din anul ") + year(y) +
            QStringLiteral("?\rSe sterg toate pozitiile anului ales, indiferent de filtrele din "
                           "lista.\rDatele celorlalti ani raman pastrate.");
        if (prompter_.Mesaj(QStringLiteral("Stergere date din anul ") + year(y), question,
                            BtnDa | BtnNu, KindWarning) != ResultDa)
            return;
        view_.close();
        closed = true;
        const int deleted = store::DeleteYear(run_.dataFolder, y);
        // Nothing is logged when the store deleted no rows.
        if (deleted > 0)
            LogChange(QStringLiteral("Stergere ") + QString::number(deleted) +
                      QStringLiteral(" pozitii de investitii din anul ") + year(y));
        view_.show({});
        // Reset right after the list is shown, so a failure in the closing message alone does not
        // trigger a second reload.
        closed = false;
        prompter_.Mesaj(texts::kTitleDeleteYear,
                        QString::number(deleted) +
                            QStringLiteral(" pozitii au fost sterse din anul ") + year(y) + u'.',
                        BtnOK, KindInformation);
    });
    // A failure before the list was closed leaves it as it was.
    if (!ok && closed)
        runAction(prompter_, texts::kTitleRead, [&] { view_.show({}); });
    return ok;
}

unit::UnitProfile RegisterActions::readUnit() const {
    return services_.unitData ? services_.unitData() : unit::ReadProfile(Settings(run_));
}

void RegisterActions::openAdministration() {
    if (services_.openAdministration)
        services_.openAdministration();
}

std::optional<unit::UnitProfile> RegisterActions::reportUnit() {
    // Each missing part is offered once in the administration window.
    const std::function<bool(const unit::UnitProfile&)> complete[] = {
        [](const unit::UnitProfile& u) { return !u.UNITATE.trimmed().isEmpty(); },
        [](const unit::UnitProfile& u) { return !u.county().trimmed().isEmpty(); },
        [](const unit::UnitProfile& u) {
            return !u.PRIMAR.trimmed().isEmpty() && !u.CONTABILSEF.trimmed().isEmpty();
        },
    };
    unit::UnitProfile unit = readUnit();
    // The parts are checked in order: unit name, county, then both signatories. Each incomplete
    // part gets one administration window and a fresh read. If the county is still empty
    // afterwards, for example, nullopt ends the report without checking the signatories.
    for (size_t part = 0; part < std::size(complete); ++part) {
        if (complete[part](unit))
            continue;
        // Only the signatory part is explained with a message before the window opens.
        if (part == 2)
            prompter_.Mesaj(texts::kTitleAdminData, texts::kFillSignatories, BtnOK,
                            KindInformation);
        // When no openAdministration service is set, nothing opens, so the part stays incomplete
        // unless the reread finds it filled.
        openAdministration();
        unit = readUnit();
        if (!complete[part](unit))
            return std::nullopt;
    }
    return unit;
}

void RegisterActions::saveReport(ReportKind kind, int y) {
    const std::optional<unit::UnitProfile> unit = reportUnit();
    if (!unit)
        return;
    const bool pdf = kind == ReportKind::Pdf;
    const QString suffix = pdf ? QStringLiteral("pdf") : QStringLiteral("xlsx");
    const QString use = pdf ? keys::CALEPDF : keys::CALEEXPORT;
    // The proposed name is Corvalis_ followed by the year and the suffix, placed in the folder
    // remembered for this kind of report. PDF and workbook keep separate remembered folders.
    QString file = prompter_.saveFileName(
        window_, QStringLiteral("Salveaza programul de investitii"),
        startFolder(run_, use) + QStringLiteral("/Corvalis_") + year(y) + u'.' + suffix,
        (pdf ? kPdfFile : kWorkbookFile).filter());
    if (file.isEmpty())
        return;
    RememberPickerFolder(run_, use, file);
    // A name typed without an extension gets the kind's suffix, so "report" becomes "report.xlsx"
    // for a workbook.
    if (QFileInfo(file).suffix().isEmpty())
        file += u'.' + suffix;
    QStringList warnings;
    {
        // The inner scope ends Busy before the warnings and the opened file, so those appear with
        // the window usable again.
        const Busy busy(view_);
        const QString folder = run_.dataFolder;
        const bool written = runAction(prompter_, texts::kTitleExport, [&] {
            try {
                // The PDF branches return no warnings, so warnings stays empty for a PDF.
                if (pdf && services_.exportForm14Pdf)
                    services_.exportForm14Pdf(folder, file, *unit, y, progress_);
                else if (pdf)
                    form14::ExportForm14Pdf(folder, file, y, *unit, progress_);
                else if (services_.exportForm14)
                    warnings = services_.exportForm14(folder, file, *unit, y, progress_);
                else
                    warnings = form14::ExportForm14(folder, file, y, *unit, progress_);
            } catch (const Error& e) {
                // Both error kinds are rethrown as one Error that starts with the export failure
                // text, so runAction shows a single message that names the cause.
                throw Error(texts::kExportFailed + u'\r' + e.message());
            } catch (const std::exception& e) {
                throw Error(texts::kExportFailed + u'\r' + QString::fromUtf8(e.what()));
            }
        });
        // A failed export ends here, before any log entry or warning.
        if (!written)
            return;
    }
    LogChange((pdf ? QStringLiteral("Export PDF investitii / ")
                   : QStringLiteral("Export Excel investitii / ")) +
              year(y));
    // The report is saved; what its read-back found is said after it.
    for (const QString& warning : warnings)
        prompter_.Mesaj(texts::kTitleExport, StripDiacritics(warning), BtnOK, KindWarning);
    // A file that could not be opened is only reported; the saved report stays in place.
    if (!prompter_.openWithDesktop(file))
        prompter_.Mesaj(texts::kTitleExport, texts::kExportOpenFailed, BtnOK, KindInformation);
}

std::optional<form14::Report> RegisterActions::preparePrintout(int y) {
    const std::optional<unit::UnitProfile> unit = reportUnit();
    if (!unit)
        return std::nullopt;
    // report stays nullopt when PrepareForm14Printout throws; runAction shows the failure and the
    // empty optional is returned.
    std::optional<form14::Report> report;
    const Busy busy(view_);
    runAction(prompter_, texts::kTitlePrint, [&] {
        report = form14::PrepareForm14Printout(run_.dataFolder, y, *unit, progress_);
    });
    return report;
}

} // namespace corvalis
