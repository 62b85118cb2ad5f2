// The command line against the sqlite3 shell, one process per operation, in
// the same run:
//   CliAdd / Sqlite3Add     one position added per process (a fresh process
//                           each time, its start included), 250 of them; the
//                           shell inserts one row per process into a table of
//                           the same columns with its default durable settings
//                           (rollback journal, synchronous FULL)
//   CliList / Sqlite3List   one year listed (1,000 rows of a 10,000-row table;
//                           with CORVALIS_BENCH_1M=1 also 100,000 rows of a
//                           1,000,000-row table), the output thrown away
// Counters: ms per process, and for the lists the child's peak memory and
// processor time (cpu_ms).
// CORVALIS_BENCH_CLI=PATH runs another corvalis-cli (an earlier build).
// The sqlite3 rows are skipped when the shell is not installed.
#include "core/Amount.h"
#include "register/store/InvestmentStore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace corvalis;

namespace {

constexpr int kAdds = 250;
constexpr int kYears = 10;
constexpr int kFirstYear = 2017;
constexpr int kListYear = 2026;

// CORVALIS_BENCH_CLI names another corvalis-cli (an earlier build, to compare).
const QString kCli = qEnvironmentVariable("CORVALIS_BENCH_CLI", QStringLiteral(CORVALIS_CLI));

QString sqlite3() {
    static const QString path = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    return path;
}

// The processor time (user and system, ms) of the last program run() ran:
// on a machine shared with other work it says more than the wall time.
double lastCpuMs = 0;

// Runs a program to its end with its output thrown away; returns the child's
// peak resident memory in MiB, or -1 when it failed.
double run(const QString& program, const QStringList& args) {
    std::vector<QByteArray> words{QFile::encodeName(program)};
    for (const QString& a : args)
        words.push_back(a.toUtf8());
    std::vector<char*> argv;
    for (QByteArray& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (!freopen("/dev/null", "w", stdout))
            _exit(127);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return -1;
    lastCpuMs = (double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e6 +
                 double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec)) /
                1000.0;
    return double(usage.ru_maxrss) / 1024.0;
}

const char* kSqliteColumns =
    "IDINV INTEGER PRIMARY KEY, ANUL INTEGER, GRUP INTEGER, LINIE INTEGER, TIP TEXT, "
    "NUME TEXT, CAPITOL TEXT, GRUPA TEXT, CATEG TEXT, SURSA TEXT, TITLU TEXT, "
    "V01 NUMERIC, V02 NUMERIC, V03 NUMERIC, V04 NUMERIC, V05 NUMERIC, V06 NUMERIC, "
    "V11 NUMERIC, V12 NUMERIC, V13 NUMERIC, V14 NUMERIC, V15 NUMERIC, V16 NUMERIC";

QString sqliteValues(int i, int year) {
    QString v = QStringLiteral("%1,3,0,'P','Modernizare drum comunal DC %2, etapa %3',"
                               "'65.02','A','','07','56'")
                    .arg(year)
                    .arg(i)
                    .arg(i % 5);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 6; ++c)
            v += QStringLiteral(",%1.%2")
                     .arg(i + r * 1000 + c * 100)
                     .arg(i % 100, 2, 10, QChar(u'0'));
    return v;
}

TInvestitie position(int i, int year) {
    TInvestitie p;
    p.ANUL = year;
    p.GRUP = 3;
    p.NUME = QStringLiteral("Modernizare drum comunal DC %1, etapa %2").arg(i).arg(i % 5);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 6; ++c)
            p.V[r][c] = Amount::fromRaw(int64_t(i + r * 1000 + c * 100) * 10000 + (i % 100) * 100);
    return p;
}

QString amountsOption(int i, int r) {
    QStringList v;
    for (int c = 0; c < 6; ++c)
        v << QStringLiteral("%1.%2").arg(i + r * 1000 + c * 100).arg(i % 100, 2, 10, QChar(u'0'));
    return v.join(u',');
}

void BM_CliAdd(benchmark::State& state) {
    QTemporaryDir dir;
    TInvestitieList seed{position(0, kListYear)};
    store::SaveNewPositions(dir.path(), seed);
    int i = 0;
    for (auto _ : state)
        for (int k = 0; k < kAdds; ++k, ++i)
            if (run(kCli, {QStringLiteral("add"), QStringLiteral("--data"), dir.path(),
                           QStringLiteral("--year"), QString::number(kListYear),
                           QStringLiteral("--group"), QStringLiteral("3"), QStringLiteral("--name"),
                           QStringLiteral("Modernizare drum comunal DC %1").arg(i),
                           QStringLiteral("--row1"), amountsOption(i, 0), QStringLiteral("--row2"),
                           amountsOption(i, 1)}) < 0) {
                state.SkipWithError("corvalis-cli add failed");
                return;
            }
    state.counters["ms_per_add"] =
        benchmark::Counter(double(kAdds) * double(state.iterations()) / 1000.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Sqlite3Add(benchmark::State& state) {
    if (sqlite3().isEmpty()) {
        state.SkipWithError("sqlite3 missing");
        return;
    }
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("t.db"));
    run(sqlite3(), {db, QStringLiteral("CREATE TABLE t (%1);").arg(QLatin1String(kSqliteColumns))});
    int i = 0;
    for (auto _ : state)
        for (int k = 0; k < kAdds; ++k, ++i)
            if (run(sqlite3(),
                    {db, QStringLiteral("INSERT INTO t (ANUL,GRUP,LINIE,TIP,NUME,CAPITOL,"
                                        "GRUPA,CATEG,SURSA,TITLU,V01,V02,V03,V04,V05,"
                                        "V06,V11,V12,V13,V14,V15,V16) VALUES (%1);")
                             .arg(sqliteValues(i, kListYear))}) < 0) {
                state.SkipWithError("sqlite3 insert failed");
                return;
            }
    state.counters["ms_per_add"] =
        benchmark::Counter(double(kAdds) * double(state.iterations()) / 1000.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// One table of `rows` positions spread over ten years, in both stores, made
// once per size.
struct Tables {
    QTemporaryDir dir;
    QString data, db;
};

Tables& tables(int rows) {
    static std::map<int, std::unique_ptr<Tables>> made;
    auto& slot = made[rows];
    if (slot)
        return *slot;
    slot = std::make_unique<Tables>();
    slot->data = slot->dir.filePath(QStringLiteral("Data"));
    QDir().mkpath(slot->data);
    slot->db = slot->dir.filePath(QStringLiteral("t.db"));
    QFile sql(slot->dir.filePath(QStringLiteral("fill.sql")));
    sql.open(QIODevice::WriteOnly);
    sql.write(QStringLiteral("CREATE TABLE t (%1);\nBEGIN;\n")
                  .arg(QLatin1String(kSqliteColumns))
                  .toUtf8());
    TInvestitieList batch;
    for (int i = 0; i < rows; ++i) {
        const int year = kFirstYear + i % kYears;
        batch << position(i, year);
        sql.write(QStringLiteral("INSERT INTO t (ANUL,GRUP,LINIE,TIP,NUME,CAPITOL,GRUPA,CATEG,"
                                 "SURSA,TITLU,V01,V02,V03,V04,V05,V06,V11,V12,V13,V14,V15,V16) "
                                 "VALUES (%1);\n")
                      .arg(sqliteValues(i, year))
                      .toUtf8());
        if (batch.size() == 10000) {
            store::SaveNewPositions(slot->data, batch);
            batch.clear();
        }
    }
    if (!batch.isEmpty())
        store::SaveNewPositions(slot->data, batch);
    sql.write("COMMIT;\n");
    sql.close();
    if (!sqlite3().isEmpty())
        run(sqlite3(), {slot->db, QStringLiteral(".read ") + sql.fileName()});
    return *slot;
}

void BM_CliList(benchmark::State& state) {
    Tables& t = tables(int(state.range(0)));
    double peak = 0, cpu = 0;
    for (auto _ : state) {
        peak = run(kCli, {QStringLiteral("list"), QStringLiteral("--data"), t.data,
                          QStringLiteral("--year"), QString::number(kListYear)});
        cpu += lastCpuMs;
    }
    if (peak < 0)
        state.SkipWithError("corvalis-cli list failed");
    state.counters["peak_MB"] = peak;
    state.counters["cpu_ms"] = cpu / double(state.iterations());
}

void BM_Sqlite3List(benchmark::State& state) {
    if (sqlite3().isEmpty()) {
        state.SkipWithError("sqlite3 missing");
        return;
    }
    Tables& t = tables(int(state.range(0)));
    double peak = 0, cpu = 0;
    for (auto _ : state) {
        peak =
            run(sqlite3(),
                {QStringLiteral("-json"), t.db,
                 QStringLiteral("SELECT * FROM t WHERE ANUL=%1 ORDER BY IDINV;").arg(kListYear)});
        cpu += lastCpuMs;
    }
    if (peak < 0)
        state.SkipWithError("sqlite3 select failed");
    state.counters["peak_MB"] = peak;
    state.counters["cpu_ms"] = cpu / double(state.iterations());
}

void sizes(benchmark::internal::Benchmark* b) {
    b->Arg(10000);
    if (qEnvironmentVariableIntValue("CORVALIS_BENCH_1M") == 1)
        b->Arg(1000000);
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

} // namespace

BENCHMARK(BM_CliAdd)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Sqlite3Add)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CliList)->Apply(sizes);
BENCHMARK(BM_Sqlite3List)->Apply(sizes);

BENCHMARK_MAIN();
