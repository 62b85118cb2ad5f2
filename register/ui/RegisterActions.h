// What the register window does, without the window: store, change and delete
// positions, the workbook import, copying and deleting a year, the reports,
// the history entry of each change and the remembered year. It asks the user
// through the Prompter, reports through the ProgressSink and tells the list
// through RegisterListView when to close for a write and what to show after
// it, so it is tested without a display. The window keeps its controls, the
// position editor and the print preview.
#pragma once

#include "core/Progress.h"
#include "core/Prompter.h"
#include "core/RunContext.h"
#include "register/model/Investitie.h"
#include "unit/UnitProfile.h"
#include "workbooks/form14/Report.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QObject;

namespace corvalis {

// What the register asks of the rest of the program. Unset members take
// defaults: the unit's profile is read from the data folder, no
// administration window is opened, and the workbook operations are those of
// the Form 14 module (tests put their own in).
struct RegisterServices {
    std::function<unit::UnitProfile()> unitData;
    std::function<void()> openAdministration;
    // ExportForm14(dataFolder, fileName, unit, year) -> warnings of the read-back check
    std::function<QStringList(const QString&, const QString&, const unit::UnitProfile&, int,
                              ProgressSink&)>
        exportForm14;
    // ExportForm14Pdf(dataFolder, fileName, unit, year): the report drawn as a PDF
    std::function<void(const QString&, const QString&, const unit::UnitProfile&, int,
                       ProgressSink&)>
        exportForm14Pdf;
    // ImportForm14(dataFolder, fileName, year) -> positions stored
    std::function<int(const QString&, const QString&, int, ProgressSink&)> importForm14;
};

// What the list shows after an action.
struct ListShow {
    qint64 id = 0;             // the position to select; 0: the first row
    int year = 0;              // another year to show; 0: the same
    bool clearFilters = false; // without search, chapter or group
};

// The list the actions change, as the window shows it. Every member is set.
struct RegisterListView {
    std::function<void()> close;               // before a write: no rows
    std::function<void(const ListShow&)> show; // read again and shown; raises on failure
    std::function<void(bool busy)> setBusy;    // hourglass and a disabled window
};

class RegisterActions {
public:
    RegisterActions(const RunContext& run, Prompter& prompter, ProgressSink& progress)
        : run_(run), prompter_(prompter), progress_(progress) {}

    void setServices(RegisterServices services) { services_ = std::move(services); }
    void setView(RegisterListView view) { view_ = std::move(view); }
    // The window the file dialogs open over.
    void setWindow(QObject* window) { window_ = window; }

    // The year the register opens on: the one used last, else the current
    // year, else 2026 (both outside the budget years).
    int rememberedYear();
    // Stores the year shown in the data settings file, only when it changed
    // (the file is locked, synced and renamed on every write, on the shared
    // folder in network mode).
    void rememberYear(int year);

    // A new position of `year`, in the first classification of `chapter`
    // (the first classification when no chapter is chosen).
    static TInvestitie newPosition(int year, const QString& chapter);
    // A fresh copy of the position with `id` from the table, never the grid's
    // row: another workstation may have changed or deleted it since.
    std::optional<TInvestitie> fetch(qint64 id);

    // Each action below shows its own failures (under its title) and then
    // the list again; false when it failed.
    // Saves `position` (the list closed for the write), logs "<action>
    // investitie ID n / year" and shows the list on it.
    bool storePosition(TInvestitie& position, const QString& title, const QString& action);
    // Asks, deletes the position with `id` and logs it.
    bool deletePosition(qint64 id);
    // Asks for a workbook and confirmation, imports it into the empty `year`,
    // logs it and shows the year without filters.
    bool importWorkbook(int year);
    // Asks, copies every position of `year` into the empty next year, logs it
    // and shows the next year.
    bool copyToNextYear(int year);
    // Counts the year, asks, deletes every position of it and logs it.
    bool deleteYear(int year);

    // The year's report as a workbook or a PDF: asks where (".xlsx"/".pdf"
    // added when the name has none), writes it, logs it, shows the
    // read-back warnings and opens the file.
    enum class ReportKind { Workbook, Pdf };
    void saveReport(ReportKind kind, int year);
    // The report filled and paginated once for the print preview; nullopt
    // when the unit's data stayed incomplete or the report failed (shown).
    std::optional<form14::Report> preparePrintout(int year);

    // "<action>" into the history; a failure to write it is shown as a warning.
    void LogChange(const QString& action);

    // The unit's profile complete for a report (the administration window is
    // offered for what is missing); nullopt when the clerk left it missing.
    std::optional<unit::UnitProfile> reportUnit();

private:
    unit::UnitProfile readUnit() const;
    void openAdministration();
    // Runs `action` under `title`; on failure shows the list again.
    template <typename Action> bool run(const QString& title, Action&& action);

    const RunContext& run_;
    Prompter& prompter_;
    ProgressSink& progress_;
    RegisterServices services_;
    RegisterListView view_;
    QObject* window_ = nullptr;
    std::optional<int> storedYear_; // as read from or last written to the settings
};

} // namespace corvalis
