// The table engine on a register of 100,000 positions over 10 years (about
// 80 MB): loading one year, saving positions one by one, COUNT(*) and MAX, and
// the plain read of the file's bytes that the engine's costs compare with.
#include "core/Error.h"
#include "dbf/Query.h"
#include "register/store/InvestmentStore.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>

using namespace corvalis;

namespace {

constexpr int kPositions = 100000;
constexpr int kYears = 10;
constexpr int kFirstYear = 2017;

struct Register {
    QTemporaryDir dir;
    QString folder;
    Register() {
        folder = dir.path();
        TInvestitieList batch;
        for (int i = 0; i < kPositions; ++i) {
            TInvestitie p;
            p.ANUL = kFirstYear + i % kYears;
            p.GRUP = 1 + i % 30;
            p.LINIE = i % 7;
            p.NUME =
                QStringLiteral("Modernizare drum comunal DC %1, sat \u0218oimu\u0219 - etapa %2")
                    .arg(i)
                    .arg(i % 5);
            if (i % 50 == 0)
                p.NUME += QString(300, u'x'); // some names use the second column
            for (int r = 0; r < 2; ++r)
                for (int c = 0; c < 6; ++c)
                    p.V[r][c] = Amount::fromRaw(int64_t(i) * 100 + r * 1000 + c * 100);
            batch << p;
            if (batch.size() == 10000) {
                store::SaveNewPositions(folder, batch);
                batch.clear();
            }
        }
    }
    QString table() const { return store::TablePath(folder); }
};

Register& reg() {
    static Register r;
    return r;
}

void BM_RawReadOfTheFile(benchmark::State& state) {
    const QString path = reg().table();
    for (auto _ : state) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            state.SkipWithError("cannot open");
        QByteArray bytes = f.readAll();
        benchmark::DoNotOptimize(bytes.data());
        state.SetBytesProcessed(state.bytes_processed() + bytes.size());
    }
}
BENCHMARK(BM_RawReadOfTheFile)->Unit(benchmark::kMillisecond);

// The same bytes read the way the engine reads them: 1 MiB at a time into one
// buffer. The fairer floor for a scan of the whole table.
void BM_RawReadInChunks(benchmark::State& state) {
    const QString path = reg().table();
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (auto _ : state) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            state.SkipWithError("cannot open");
        qint64 total = 0, n;
        while ((n = f.read(buffer.data(), buffer.size())) > 0)
            total += n;
        benchmark::DoNotOptimize(buffer.data());
        state.SetBytesProcessed(state.bytes_processed() + total);
    }
}
BENCHMARK(BM_RawReadInChunks)->Unit(benchmark::kMillisecond);

void BM_LoadYearOrderedById(benchmark::State& state) {
    const QString folder = reg().folder;
    for (auto _ : state) {
        TInvestitieList year = store::LoadYear(folder, 2026);
        if (year.size() != kPositions / kYears)
            state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(year.data());
    }
}
BENCHMARK(BM_LoadYearOrderedById)->Unit(benchmark::kMillisecond);

void BM_CountOfAYear(benchmark::State& state) {
    engine::Query q(
        QStringLiteral("SELECT COUNT(*) AS NR FROM \"%1\" WHERE ANUL=:AN").arg(reg().table()));
    q.setInteger(QStringLiteral("AN"), 2026);
    for (auto _ : state)
        benchmark::DoNotOptimize(q.open().asInteger(QStringLiteral("NR")));
}
BENCHMARK(BM_CountOfAYear)->Unit(benchmark::kMillisecond);

void BM_SqlMaxId(benchmark::State& state) {
    engine::Query q(QStringLiteral("SELECT MAX(IDINV) AS MAXID FROM \"%1\"").arg(reg().table()));
    for (auto _ : state)
        benchmark::DoNotOptimize(q.open().asInteger(QStringLiteral("MAXID")));
}
BENCHMARK(BM_SqlMaxId)->Unit(benchmark::kMillisecond);

// 1,000 positions saved one by one, each a full SavePosition (check, lock,
// next id, insert), into a copy of the register so the other figures stay put.
void BM_Save1000PositionsOneByOne(benchmark::State& state) {
    QTemporaryDir dir;
    const QString folder = dir.path();
    if (!QFile::copy(reg().table(), store::TablePath(folder)))
        state.SkipWithError("cannot copy the table");
    int n = 0;
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            TInvestitie p;
            p.ANUL = 2027;
            p.GRUP = 3;
            p.NUME = QStringLiteral("pozitie noua %1").arg(++n);
            p.V[1][1] = Amount::fromInt(i);
            store::SavePosition(folder, p);
        }
    }
    state.counters["per_insert_us"] =
        benchmark::Counter(1000.0 * double(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Save1000PositionsOneByOne)->Unit(benchmark::kMillisecond)->Iterations(3);

// One import-sized batch: 10,000 new positions in one SaveNewPositions, into
// a table that already holds 1,000 rows (made fresh, untimed, each time).
void BM_SaveNewPositions10000(benchmark::State& state) {
    TInvestitieList batch;
    for (int i = 0; i < 10000; ++i) {
        TInvestitie p;
        p.ANUL = 2026;
        p.GRUP = 1 + i % 30;
        p.NUME = QStringLiteral("pozitie importata %1").arg(i);
        p.V[0][1] = Amount::fromInt(i);
        batch << p;
    }
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        TInvestitieList seed = batch.mid(0, 1000);
        store::SaveNewPositions(dir.path(), seed);
        TInvestitieList list = batch;
        state.ResumeTiming();
        store::SaveNewPositions(dir.path(), list);
    }
}
BENCHMARK(BM_SaveNewPositions10000)->Unit(benchmark::kMillisecond)->Iterations(5);

// A change in place over a whole year (10,000 rows marked deleted), the case
// the rollback journal serves, on a fresh copy of the register each time.
void BM_DeleteYearOf10000(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        if (!QFile::copy(reg().table(), store::TablePath(dir.path())))
            state.SkipWithError("cannot copy the table");
        state.ResumeTiming();
        if (store::DeleteYear(dir.path(), 2026) != kPositions / kYears)
            state.SkipWithError("wrong row count");
    }
}
BENCHMARK(BM_DeleteYearOf10000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    try {
        std::fprintf(stderr, "table: %lld bytes\n", (long long)QFile(reg().table()).size());
        benchmark::RunSpecifiedBenchmarks();
    } catch (const Error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    benchmark::Shutdown();
    return 0;
}
