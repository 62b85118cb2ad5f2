// Form 14 export and import with 0, 100, 1,000 and 10,000 projects spread
// over the 30 classifications, beside their peers in the same run:
//   Export      the export with its read-back check, against StreamingPeer (a
//               C program writing the same workbook from scratch, row by row,
//               with libxlsxwriter's constant-memory mode: bench/form14_peer.c;
//               skipped when libxlsxwriter is not installed) and OpenpyxlPeer
//               (the same export with openpyxl: bench/form14_peer.py)
//   Pdf         the PDF Corvalis draws itself, against the export (goal: under
//               1.5 times the .xlsx export of the same year)
//   Import      reading a report (nothing stored) and ImportAndStore (read and
//               stored into an empty year), against OpenpyxlRead (reading every
//               cell of the same file with openpyxl in read-only mode)
//   CliExport   the same export as a user runs it from the command line
//               (corvalis-cli export --out, a process of its own like the
//               peer's): its time from start to exit and its own peak memory
//               (the goal: under 40 MiB at 10,000 projects); CORVALIS_BENCH_CLI
//               names an earlier corvalis-cli to compare
// Counters: the peak resident memory (of the process for ours, run one row
// alone with --benchmark_filter for a figure of its own; of the child for the
// peers and the command line), the unzipped size of the workbook written, the
// PDF's size.
#include "core/Progress.h"
#include "register/store/InvestmentStore.h"
#include "workbooks/form14/Form14.h"
#include "workbooks/form14/Printout.h"
#include "workbooks/xlsx/Zip.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cmath>
#include <sys/resource.h>
#include <unistd.h>

using namespace corvalis;

namespace {

// bench/ of the source tree (the build runs from anywhere).
const QString kSourceDir = QStringLiteral(CORVALIS_SOURCE_DIR "/bench");

// The same positions as the peer: project i in classification i % 30 + 1,
// amounts base + r*10 + k with base = i % 997 + 1.
TInvestitieList positions(int n) {
    TInvestitieList list;
    list.reserve(n + 1);
    for (int i = 0; i < n; ++i) {
        TInvestitie p;
        p.ANUL = 2026;
        p.GRUP = i % 30 + 1;
        p.TIP = QStringLiteral("P");
        // Classification 3 has no title pair: the import takes its projects
        // only under their title code.
        p.NUME = (p.GRUP == 3 ? QStringLiteral("56 ") : QString()) +
                 QStringLiteral("Proiectul de investitii numarul %1").arg(i);
        const int base = i % 997 + 1;
        for (int r = 0; r < 2; ++r)
            for (int k = 0; k < 6; ++k)
                p.V[r][k] = Amount::fromInt(base + r * 10 + k);
        list.append(p);
    }
    if (n == 0) { // a year of amounts without projects
        TInvestitie s;
        s.ANUL = 2026;
        s.GRUP = 13;
        s.TIP = QStringLiteral("S");
        s.NUME = QStringLiteral("Suma");
        for (int k = 0; k < 6; ++k) {
            s.V[0][k] = Amount::fromInt(1);
            s.V[1][k] = Amount::fromInt(2);
        }
        list.append(s);
    }
    return list;
}

struct Fixture {
    QTemporaryDir dir;
    QString data() const { return dir.filePath(QStringLiteral("Data")); }
    QString report(int n) const { return dir.filePath(QStringLiteral("R%1.xlsx").arg(n)); }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

double peakMegabytes() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

// The resident memory now (not the peak), from /proc/self/statm.
double residentMegabytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toDouble() * double(sysconf(_SC_PAGESIZE)) / (1 << 20);
}

double unzippedMegabytes(const QString& path) {
    double total = 0;
    for (const auto& e : xlsx::readZip(QFile::encodeName(path).toStdString()))
        total += double(e.data.size());
    return total / (1 << 20);
}

void BM_Export(benchmark::State& state) {
    const int n = int(state.range(0));
    const TInvestitieList list = positions(n);
    NullProgress progress;
    unit::UnitProfile unit;
    unit.JUDET = int(Counties().indexOf(QStringLiteral("CLUJ")));
    unit.DATACHELT = QDate(2025, 12, 31);
    const double before = residentMegabytes();
    for (auto _ : state)
        form14::ExportPositions(list, fixture().data(), fixture().report(n), 2026, unit, progress);
    state.counters["projects"] = n;
    state.counters["peak_MB"] = peakMegabytes();
    // What the export itself added to the peak (true when this row runs
    // first in its process, alone: --benchmark_filter='BM_Export/10000$').
    state.counters["export_MB"] = peakMegabytes() - before;
    state.counters["unzipped_MB"] = unzippedMegabytes(fixture().report(n));
}

// The same year drawn as a PDF (filling the report included, as the export).
void BM_Pdf(benchmark::State& state) {
    const int n = int(state.range(0));
    const TInvestitieList list = positions(n);
    NullProgress progress;
    unit::UnitProfile unit;
    unit.JUDET = int(Counties().indexOf(QStringLiteral("CLUJ")));
    unit.UNITATE = QStringLiteral("Comuna Floresti");
    unit.DATACHELT = QDate(2025, 12, 31);
    const QString pdf = fixture().dir.filePath(QStringLiteral("R%1.pdf").arg(n));
    for (auto _ : state)
        form14::ExportPositionsPdf(list, fixture().data(), pdf, 2026, unit, progress);
    state.counters["projects"] = n;
    state.counters["pdf_MB"] = double(QFileInfo(pdf).size()) / (1 << 20);
    state.counters["peak_MB"] = peakMegabytes();
}

// The export run as `corvalis-cli export` on a data folder holding the year
// (stored once, untimed), through /usr/bin/time for the child's own peak
// (read from the parent, a child's peak would start at the parent's size).
void BM_CliExport(benchmark::State& state) {
#ifdef CORVALIS_CLI
    const int n = int(state.range(0));
    const QString time = QStringLiteral("/usr/bin/time");
    if (!QFileInfo(time).isExecutable()) {
        state.SkipWithError("/usr/bin/time missing");
        return;
    }
    const QString data = fixture().dir.filePath(QStringLiteral("Cli%1").arg(n));
    if (!QFileInfo::exists(data)) {
        QDir().mkpath(data);
        TInvestitieList list = positions(n);
        store::SaveNewPositionsIntoEmptyYear(data, 2026, list);
    }
    const QByteArray other = qgetenv("CORVALIS_BENCH_CLI");
    const QString cli =
        other.isEmpty() ? QStringLiteral(CORVALIS_CLI) : QString::fromLocal8Bit(other);
    const QString out = fixture().dir.filePath(QStringLiteral("Cli%1.xlsx").arg(n));
    const QString figures = fixture().dir.filePath(QStringLiteral("time.txt"));
    double peak = 0, cpu = 0;
    for (auto _ : state) {
        QProcess p;
        p.start(time, {QStringLiteral("-f"), QStringLiteral("%M %U %S"), QStringLiteral("-o"),
                       figures, cli, QStringLiteral("export"), QStringLiteral("--data"), data,
                       QStringLiteral("--year"), QStringLiteral("2026"), QStringLiteral("--county"),
                       QStringLiteral("CLUJ"), QStringLiteral("--out"), out});
        if (!p.waitForFinished(-1) || p.exitCode() != 0) {
            state.SkipWithError(p.readAllStandardError().constData());
            return;
        }
        QFile f(figures);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> words = f.readAll().trimmed().split(' ');
        peak = words.value(0).toDouble() / 1024;
        cpu += words.value(1).toDouble() + words.value(2).toDouble();
    }
    state.counters["cpu_ms"] = 1000 * cpu / double(state.iterations());
    state.counters["projects"] = n;
    state.counters["peak_MB"] = peak;
#else
    state.SkipWithError("corvalis-cli not built");
#endif
}

// Read and stored into an empty year of a fresh data folder (made untimed).
void BM_ImportAndStore(benchmark::State& state) {
    const int n = int(state.range(0));
    NullProgress progress;
    if (!QFile::exists(fixture().report(n))) {
        unit::UnitProfile unit;
        form14::ExportPositions(positions(n), fixture().data(), fixture().report(n), 2026, unit,
                                progress);
    }
    int count = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir data;
        state.ResumeTiming();
        count = form14::ImportForm14(data.path(), fixture().report(n), 2026, progress);
    }
    state.counters["positions"] = count;
    state.counters["peak_MB"] = peakMegabytes();
}

void BM_Import(benchmark::State& state) {
    const int n = int(state.range(0));
    NullProgress progress;
    if (!QFile::exists(fixture().report(n))) {
        unit::UnitProfile unit;
        form14::ExportPositions(positions(n), fixture().data(), fixture().report(n), 2026, unit,
                                progress);
    }
    size_t count = 0;
    for (auto _ : state)
        count = size_t(form14::ReadForm14(fixture().report(n), 2026, progress).size());
    state.counters["positions"] = double(count);
    state.counters["peak_MB"] = peakMegabytes();
}

QString python() {
    for (const QString& candidate :
         {QStringLiteral("/usr/bin/python3"), QStringLiteral("python3")}) {
        QProcess p;
        p.start(candidate, {QStringLiteral("-c"), QStringLiteral("import openpyxl")});
        if (p.waitForFinished(30000) && p.exitCode() == 0)
            return candidate;
    }
    return {};
}

// The peer's own timing (load to save, without the interpreter's start-up).
void BM_OpenpyxlPeer(benchmark::State& state) {
    const int n = int(state.range(0));
    static const QString py = python();
    if (py.isEmpty()) {
        state.SkipWithError("python3-openpyxl missing");
        return;
    }
    const QString templatePath = form14::EnsureTemplate(fixture().data());
    const QString out = fixture().dir.filePath(QStringLiteral("Peer%1.xlsx").arg(n));
    for (auto _ : state) {
        QProcess p;
        p.start(py, {kSourceDir + QStringLiteral("/form14_peer.py"), templatePath,
                     kSourceDir + QStringLiteral("/../resources/form14/rows.txt"),
                     QString::number(n), out});
        if (!p.waitForFinished(-1) || p.exitCode() != 0) {
            state.SkipWithError(p.readAllStandardError().constData());
            return;
        }
        state.SetIterationTime(p.readAllStandardOutput().trimmed().toDouble());
    }
    state.counters["projects"] = n;
}

// The streaming writer's own timing (from reading the row table to the flush,
// without the process start) and its peak memory.
void BM_StreamingPeer(benchmark::State& state) {
#ifdef CORVALIS_FORM14_PEER
    const int n = int(state.range(0));
    const QString out = fixture().dir.filePath(QStringLiteral("Stream%1.xlsx").arg(n));
    double peak = 0, cpu = 0;
    for (auto _ : state) {
        QProcess p;
        p.start(QStringLiteral(CORVALIS_FORM14_PEER),
                {kSourceDir + QStringLiteral("/../resources/form14/rows.txt"), QString::number(n),
                 out});
        if (!p.waitForFinished(-1) || p.exitCode() != 0) {
            state.SkipWithError(p.readAllStandardError().constData());
            return;
        }
        const QList<QByteArray> figures = p.readAllStandardOutput().trimmed().split(' ');
        state.SetIterationTime(figures.value(0).toDouble());
        peak = figures.value(1).toDouble();
        cpu += figures.value(2).toDouble();
    }
    state.counters["cpu_ms"] = 1000 * cpu / double(state.iterations());
    state.counters["projects"] = n;
    state.counters["peak_MB"] = peak;
    state.counters["unzipped_MB"] = unzippedMegabytes(out);
#else
    state.SkipWithError("libxlsxwriter missing");
#endif
}

// Every cell of the report read with openpyxl in read-only mode (the
// interpreter's start-up not counted).
void BM_OpenpyxlRead(benchmark::State& state) {
    const int n = int(state.range(0));
    static const QString py = python();
    if (py.isEmpty()) {
        state.SkipWithError("python3-openpyxl missing");
        return;
    }
    NullProgress progress;
    if (!QFile::exists(fixture().report(n))) {
        unit::UnitProfile unit;
        form14::ExportPositions(positions(n), fixture().data(), fixture().report(n), 2026, unit,
                                progress);
    }
    static const char* script = R"(import sys, time
from openpyxl import load_workbook
t = time.perf_counter()
wb = load_workbook(sys.argv[1], read_only=True)
cells = 0
for row in wb["14"].iter_rows(values_only=True):
    cells += sum(1 for v in row if v is not None)
wb.close()
print("%.6f" % (time.perf_counter() - t))
)";
    for (auto _ : state) {
        QProcess p;
        p.start(py, {QStringLiteral("-c"), QString::fromLatin1(script), fixture().report(n)});
        if (!p.waitForFinished(-1) || p.exitCode() != 0) {
            state.SkipWithError(p.readAllStandardError().constData());
            return;
        }
        state.SetIterationTime(p.readAllStandardOutput().trimmed().toDouble());
    }
}

} // namespace

BENCHMARK(BM_Export)->Arg(0)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CliExport)->Arg(1000)->Arg(10000)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pdf)->Arg(0)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
// A report may hold at most 20,000 rows (the import refuses more): 10,000
// projects make 20,531, so the largest imported report has 9,700.
BENCHMARK(BM_Import)->Arg(0)->Arg(100)->Arg(1000)->Arg(9700)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportAndStore)->Arg(1000)->Arg(9700)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenpyxlRead)
    ->Arg(1000)
    ->Arg(9700)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamingPeer)
    ->Arg(0)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenpyxlPeer)
    ->Arg(0)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Drawing the PDF needs a GUI application; the offscreen platform needs no display.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
