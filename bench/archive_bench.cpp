// Pack and unpack of a data folder beside zlib's own speed on the same bytes
// at the same level, in the same run, with memory flat in the file size (the
// "maxrss_MB" counter stays put as sizes grow):
//   Pack    against ZlibDeflate (one thread, the output thrown away); goal on
//           2 cores: at most 0.6 of its time
//   Unpack  against ZlibInflateToFilesSyncOnce (the archive's streams inflated
//           each into its own file, every file synced once at the end, and the
//           folder); goal: within 1.1 of its time. ZlibInflate (output thrown
//           away) and ZlibInflateToFile (one file, no sync) are the floors.
//
// Sizes: 1 MB and 100 MB by default; set CORVALIS_BENCH_1GB=1 to add 1 GB
// (generating it takes a while on a small machine).
#include "backups/archive/Archive.h"
#include "core/Progress.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <map>
#include <memory>
#include <vector>

namespace {

using corvalis::NullProgress;

constexpr qint64 kMB = 1024 * 1024;
constexpr qint64 kChunk = 256 * 1024;

double maxRssMB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

// Table-like records: fixed-width rows of numbers and repeated names, about as
// compressible as the program's dBase tables.
void writeTableLike(const QString& path, qint64 size, quint32 seed) {
    static const char* names[] = {
        "MODERNIZARE DRUM COMUNAL DC 12      ", "REABILITARE SCOALA GIMNAZIALA NR. 1 ",
        "EXTINDERE RETEA APA SAT VALEA MARE  ", "STUDIU FEZABILITATE CAMIN CULTURAL  "};
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    std::vector<char> buf;
    buf.reserve(kChunk + 128);
    quint32 x = seed;
    qint64 written = 0;
    while (written < size) {
        buf.clear();
        while (qint64(buf.size()) < kChunk) {
            x = x * 1664525u + 1013904223u;
            char rec[128];
            const int n =
                std::snprintf(rec, sizeof rec, " %6u2026%02u%s%12u.00%12u.00", x % 100000,
                              (x >> 8) % 30, names[(x >> 12) % 4], x % 999983, (x >> 3) % 77777);
            buf.insert(buf.end(), rec, rec + n);
        }
        const qint64 n = std::min<qint64>(qint64(buf.size()), size - written);
        f.write(buf.data(), n);
        written += n;
    }
}

// One data folder per size, made once: a big table and a small one.
struct DataSet {
    QTemporaryDir dir;
    QString data, archive;
    qint64 bytes = 0;
};

DataSet& dataSet(qint64 size) {
    static std::map<qint64, std::unique_ptr<DataSet>> sets;
    auto& slot = sets[size];
    if (!slot) {
        slot = std::make_unique<DataSet>();
        slot->data = slot->dir.filePath("Data");
        QDir().mkpath(slot->data);
        writeTableLike(slot->data + "/Corvalis.dbf", size - size / 16, 1);
        writeTableLike(slot->data + "/Log.dbf", size / 16, 2);
        slot->bytes = size;
        slot->archive = slot->dir.filePath("pack.crv");
        NullProgress progress;
        corvalis::PackDataFolder(slot->data, slot->archive, progress);
    }
    return *slot;
}

void report(benchmark::State& state, qint64 bytes) {
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["maxrss_MB"] = maxRssMB();
}

void BM_Pack(benchmark::State& state) {
    DataSet& ds = dataSet(state.range(0) * kMB);
    NullProgress progress;
    const QString out = ds.dir.filePath("bench.crv");
    for (auto _ : state)
        corvalis::PackDataFolder(ds.data, out, progress);
    state.counters["ratio"] = double(ds.bytes) / double(QFileInfo(out).size());
    report(state, ds.bytes);
}

// zlib alone: the same files read in the same chunks, deflated at the default
// level, the output thrown away.
void BM_ZlibDeflate(benchmark::State& state) {
    DataSet& ds = dataSet(state.range(0) * kMB);
    std::vector<char> in(kChunk), out(kChunk);
    for (auto _ : state) {
        for (const char* name : {"/Corvalis.dbf", "/Log.dbf"}) {
            QFile f(ds.data + name);
            f.open(QIODevice::ReadOnly);
            z_stream z{};
            deflateInit(&z, Z_DEFAULT_COMPRESSION);
            for (;;) {
                const qint64 got = f.read(in.data(), kChunk);
                z.next_in = reinterpret_cast<Bytef*>(in.data());
                z.avail_in = uInt(got);
                const int flush = got == 0 ? Z_FINISH : Z_NO_FLUSH;
                int rc;
                do {
                    z.next_out = reinterpret_cast<Bytef*>(out.data());
                    z.avail_out = uInt(kChunk);
                    rc = deflate(&z, flush);
                    benchmark::DoNotOptimize(out.data());
                } while (z.avail_out == 0);
                if (rc == Z_STREAM_END)
                    break;
            }
            deflateEnd(&z);
        }
    }
    report(state, ds.bytes);
}

void BM_Unpack(benchmark::State& state) {
    DataSet& ds = dataSet(state.range(0) * kMB);
    NullProgress progress;
    const QString out = ds.dir.filePath("Out");
    for (auto _ : state)
        corvalis::UnpackArchive(ds.archive, out, progress);
    report(state, ds.bytes);
}

enum class Sink { None, OneFile, FilesSyncOnce };

// zlib alone: inflating the archive's own streams, the output thrown away,
// written plainly to one file (the floor that disk writes set), or written
// each to its own file and synced once at the end (what an unpack must do).
void zlibInflate(benchmark::State& state, Sink mode) {
    DataSet& ds = dataSet(state.range(0) * kMB);
    std::vector<char> in(kChunk), out(kChunk);
    const bool toFile = mode != Sink::None;
    QDir().mkpath(ds.dir.filePath("SyncOnce"));
    for (auto _ : state) {
        std::vector<std::unique_ptr<QFile>> written;
        QFile one(ds.dir.filePath("inflated.bin"));
        if (mode == Sink::OneFile)
            one.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered);
        QFile f(ds.archive);
        f.open(QIODevice::ReadOnly);
        qint32 count = 0;
        f.read(reinterpret_cast<char*>(&count), 4);
        qint64 pos = 4;
        for (qint32 e = 0; e < count; ++e) {
            qint32 len = 0;
            f.seek(pos);
            f.read(reinterpret_cast<char*>(&len), 4);
            pos += 4 + len + 4;
            f.seek(pos);
            if (mode == Sink::FilesSyncOnce) {
                written.push_back(
                    std::make_unique<QFile>(ds.dir.filePath(QStringLiteral("SyncOnce/%1").arg(e))));
                written.back()->open(QIODevice::WriteOnly | QIODevice::Truncate |
                                     QIODevice::Unbuffered);
            }
            QFile& sink = mode == Sink::FilesSyncOnce ? *written.back() : one;
            z_stream z{};
            inflateInit(&z);
            int rc = Z_OK;
            while (rc != Z_STREAM_END) {
                const qint64 got = f.read(in.data(), kChunk);
                z.next_in = reinterpret_cast<Bytef*>(in.data());
                z.avail_in = uInt(got);
                do {
                    z.next_out = reinterpret_cast<Bytef*>(out.data());
                    z.avail_out = uInt(kChunk);
                    rc = inflate(&z, Z_NO_FLUSH);
                    if (toFile)
                        sink.write(out.data(), qint64(kChunk - z.avail_out));
                    benchmark::DoNotOptimize(out.data());
                } while (rc == Z_OK && z.avail_out == 0);
                if (rc != Z_OK && rc != Z_STREAM_END)
                    state.SkipWithError("inflate failed");
                if (rc != Z_OK && rc != Z_STREAM_END)
                    break;
                pos += got - z.avail_in;
                f.seek(pos);
            }
            inflateEnd(&z);
        }
        for (const auto& w : written)
            ::fsync(w->handle());
        if (mode == Sink::FilesSyncOnce) {
            const int dir = ::open(QFile::encodeName(ds.dir.filePath("SyncOnce")).constData(),
                                   O_RDONLY | O_DIRECTORY);
            ::fsync(dir);
            ::close(dir);
        }
    }
    report(state, ds.bytes);
}

void sizes(benchmark::internal::Benchmark* b) {
    b->Arg(1)->Arg(100);
    if (qEnvironmentVariableIntValue("CORVALIS_BENCH_1GB") == 1)
        b->Arg(1024);
    // The CPU column is the whole process's (every worker's), so it reads as
    // the wall time the work would take on free cores.
    b->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
}

BENCHMARK(BM_ZlibDeflate)->Apply(sizes);
BENCHMARK(BM_Pack)->Apply(sizes);
void BM_ZlibInflate(benchmark::State& state) {
    zlibInflate(state, Sink::None);
}
void BM_ZlibInflateToFile(benchmark::State& state) {
    zlibInflate(state, Sink::OneFile);
}
void BM_ZlibInflateToFilesSyncOnce(benchmark::State& state) {
    zlibInflate(state, Sink::FilesSyncOnce);
}

BENCHMARK(BM_ZlibInflate)->Apply(sizes);
BENCHMARK(BM_ZlibInflateToFile)->Apply(sizes);
BENCHMARK(BM_ZlibInflateToFilesSyncOnce)->Apply(sizes);
BENCHMARK(BM_Unpack)->Apply(sizes);

} // namespace

BENCHMARK_MAIN();
