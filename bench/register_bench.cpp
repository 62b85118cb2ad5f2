// How quickly the register window shows a large year: 5,000 positions of one
// year (plus 5,000 of the year before) opened, filtered and re-sorted, first
// as list query + model, then through the whole window refresh (grid, totals,
// labels) offscreen. The list loads also count the heap the list keeps a
// position (kept_B_per_row) beside a whole position's (whole_B_per_row).
#include "core/Progress.h"
#include "core/Prompter.h"
#include "core/RunContext.h"
#include "history/HistoryLog.h"
#include "register/model/Classification.h"
#include "register/store/InvestmentStore.h"
#include "register/ui/RegisterList.h"
#include "register/ui/RegisterWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <malloc.h>

using namespace corvalis;

namespace {

// Year the list queries ask for; BigYear also fills the year before, so each query has a second,
// equally large year to pass over.
constexpr int kYear = 2026;
constexpr int kRows = 5000;

// Answers every prompt at once: Mesaj returns ResultOK, pickers return an empty name and queries
// return false, so window code never stops a timed loop.
class SilentPrompter : public Prompter {
public:
    int Mesaj(const QString&, const QString&, int, int) override { return ResultOK; }
    void fieldNotice(QObject*, const QString&) override {}
    QString openFileName(QObject*, const QString&, const QString&, const QString&,
                         const QStringList&) override {
        return {};
    }
    QString saveFileName(QObject*, const QString&, const QString&, const QString&) override {
        return {};
    }
    QString folderName(QObject*, const QString&, const QString&) override { return {}; }
    bool inputQuery(QObject*, const QString&, const QString&, QString*, bool) override {
        return false;
    }
    bool openWithDesktop(const QString&) override { return false; }
};

// One data folder for the whole run, filled once.
struct BigYear {
    // Declared before run, so its folder exists when the constructor builds the run's paths; the
    // files go with it at exit.
    QTemporaryDir tmp;
    RunContext run;
    BigYear() {
        run.programFolder = run.workFolder = tmp.path();
        run.systemFolder = tmp.path() + "/sys";
        run.dataFolder = run.localDataFolder = tmp.path() + "/Data";
        QDir().mkpath(run.systemFolder);
        QDir().mkpath(run.dataFolder);
        history::EnsureLogTable(run);
        const char* words[] = {"Modernizare drum comunal", "Retea apa",
                               "Scoala gimnaziala",        "Dotari camin cultural",
                               "Studiu de fezabilitate",   "Canalizare"};
        for (int year : {kYear - 1, kYear}) {
            TInvestitieList list;
            for (int i = 0; i < kRows; ++i) {
                TInvestitie p;
                p.ANUL = year;
                // GRUP cycles through 1..kClassificationCount, so i = 0 gets 1 and the classes
                // stay about equally filled.
                p.GRUP = 1 + i % kClassificationCount;
                // Each tenth position (i % 10 == 0) gets 300 extra characters, so 500 of a year's
                // 5,000 carry long names into the byte counters.
                p.NUME = QString::fromUtf8(words[i % 6]) + " nr. " + QString::number(i) +
                         (i % 10 == 0 ? QString(300, u'x') : QString());
                // Repeatable, spread values: for i = 1, r = 0, c = 0 the raw value is 7919 * 100 =
                // 791,900, which is 79.19 at four decimals; all stay below 1,000.
                for (int r = 0; r < 2; ++r)
                    for (int c = 0; c < 6; ++c)
                        p.V[r][c] =
                            Amount::fromRaw(int64_t((i * 7919 + r * 31 + c) % 100000) * 100);
                list.append(p);
            }
            store::SaveNewPositions(run.dataFolder, list);
        }
    }
    // Built on first use, after main has made the QApplication, and shared by every benchmark, so
    // the 10,000 positions are written only once per run.
    static BigYear& get() {
        static BigYear data;
        return data;
    }
};

// Bytes of heap that `make()`'s result holds once made.
template <typename Make> double heldBytes(Make&& make) {
    // uordblks is the glibc count of heap bytes in use; its rise while the result is alive is what
    // the result holds, plus anything else make() kept.
    const size_t before = mallinfo2().uordblks;
    const auto held = make();
    const size_t after = mallinfo2().uordblks;
    // Uses the result so it cannot be dropped before the second reading.
    benchmark::DoNotOptimize(held.size());
    return double(after) - double(before);
}

void runList(benchmark::State& state, const store::PositionFilter& filter) {
    BigYear& data = BigYear::get();
    RegisterListModel model;
    for (auto _ : state) {
        // Each iteration runs the query and loads its result into the same model; reading totalI
        // keeps the totals inside the measured work.
        model.open(store::ListPositions(data.run.dataFolder, filter));
        benchmark::DoNotOptimize(model.totalI());
    }
    state.counters["rows"] = model.rowCount();
    // What the list keeps a position, against the whole position it kept before.
    model.close();
    // Only for queries without search or capitol, BM_ListResort included, and only once closing
    // has emptied the model, so its rows stay out of the heap difference.
    if (model.rowCount() == 0 && filter.search.isEmpty() && filter.capitol.isEmpty()) {
        const double rows = double(store::CountYear(data.run.dataFolder, filter.year));
        state.counters["kept_B_per_row"] =
            heldBytes([&] { return store::ListPositions(data.run.dataFolder, filter); }) / rows;
        state.counters["whole_B_per_row"] =
            heldBytes([&] { return store::LoadYear(data.run.dataFolder, filter.year); }) / rows;
    }
}

void BM_ListLoad(benchmark::State& state) {
    store::PositionFilter f;
    f.year = kYear;
    runList(state, f);
}

void BM_ListFilter(benchmark::State& state) {
    store::PositionFilter f;
    f.year = kYear;
    f.search = "drum";
    f.capitol = "70.02";
    runList(state, f);
}

void BM_ListResort(benchmark::State& state) {
    store::PositionFilter f;
    f.year = kYear;
    f.sortColumn = "V01";
    runList(state, f);
}

// The whole window: list query, model, grid, totals and labels, as the user sees it.
struct Window {
    SilentPrompter prompter;
    NullProgress progress;
    RegisterWindow window;
    // prompter and progress are declared before window, so they exist when the window takes them
    // in its constructor.
    Window() : window(prompter, BigYear::get().run, progress) {
        window.ResetView();
        window.show();
    }
    static Window& get() {
        static Window w;
        return w;
    }
};

void BM_WindowOpen(benchmark::State& state) {
    Window& w = Window::get();
    for (auto _ : state) {
        w.window.ResetView();
        QApplication::processEvents();
    }
    state.counters["rows"] = w.window.listModel().rowCount();
}

void BM_WindowFilter(benchmark::State& state) {
    Window& w = Window::get();
    // Found by object name, so the window must keep a QLineEdit named NumeP.
    auto* search = w.window.findChild<QLineEdit*>("NumeP");
    int i = 0;
    for (auto _ : state) {
        search->setText(++i % 2 ? "drum" : "apa"); // each change re-runs the list
        QApplication::processEvents();
    }
    // Leaves the search empty so BM_WindowResort, registered next, sorts the unfiltered year.
    search->clear();
}

void BM_WindowResort(benchmark::State& state) {
    Window& w = Window::get();
    auto* titles = w.window.findChild<QTableView*>("SMDBGrid3")->horizontalHeader();
    int i = 0;
    for (auto _ : state) {
        // Emits the header's click signal directly, alternating sections so every iteration
        // changes the sort.
        emit titles->sectionClicked(++i % 2 ? 6 : 5); // "Buget I", then the name
        QApplication::processEvents();
    }
}

} // namespace

BENCHMARK(BM_ListLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListFilter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListResort)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowFilter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowResort)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // Runs without a display by default; a platform already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
