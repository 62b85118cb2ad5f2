// Unpacking archives of many tiny entries, beside a baseline in the same run
// that inflates the same bytes with zlib into one file each and syncs once.
// Goal: the unpack stays within a small factor of the baseline (it also
// checks every entry, stages, writes a commit mark and renames each file into
// place), instead of paying one disk flush per entry.
//
// Entries: 10,000 and 100,000 files of one byte each (the worst case for
// per-entry costs). Before unpacks synced once per unpack, 100,000 entries
// took about 11 minutes on a small machine.
#include "backups/archive/Archive.h"
#include "core/Progress.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zlib.h>

#include <map>
#include <memory>

namespace {

using corvalis::NullProgress;

double maxRssMB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

void putInt32(QByteArray& out, qint32 v) {
    for (int i = 0; i < 4; ++i)
        out.append(char((quint32(v) >> (8 * i)) & 0xFF));
}

struct TinyArchive {
    QTemporaryDir dir;
    QString path;
};

// An archive of `count` entries "f0000001.txt" each holding the byte "x".
TinyArchive& tinyArchive(int count) {
    static std::map<int, std::unique_ptr<TinyArchive>> made;
    auto& slot = made[count];
    if (!slot) {
        slot = std::make_unique<TinyArchive>();
        slot->path = slot->dir.filePath("tiny.crv");
        uLongf length = compressBound(1);
        QByteArray stream(int(length), '\0');
        compress2(reinterpret_cast<Bytef*>(stream.data()), &length,
                  reinterpret_cast<const Bytef*>("x"), 1, Z_DEFAULT_COMPRESSION);
        stream.truncate(int(length));
        QByteArray bytes;
        putInt32(bytes, count);
        for (int i = 0; i < count; ++i) {
            const QByteArray name = "f" + QByteArray::number(i).rightJustified(7, '0') + ".txt";
            putInt32(bytes, qint32(name.size()));
            bytes += name;
            putInt32(bytes, 1);
            bytes += stream;
        }
        QFile f(slot->path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    }
    return *slot;
}

void BM_UnpackTinyEntries(benchmark::State& state) {
    TinyArchive& a = tinyArchive(int(state.range(0)));
    NullProgress progress;
    for (auto _ : state) {
        state.PauseTiming();
        const QString out = a.dir.filePath("Out");
        QDir(out).removeRecursively();
        state.ResumeTiming();
        corvalis::UnpackArchive(a.path, out, progress);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["maxrss_MB"] = maxRssMB();
}

// zlib alone on the same bytes: each entry's stream inflated into a file of
// its own, then one sync for all of them.
void BM_ZlibTinyFilesSyncOnce(benchmark::State& state) {
    TinyArchive& a = tinyArchive(int(state.range(0)));
    QFile f(a.path);
    f.open(QIODevice::ReadOnly);
    const QByteArray bytes = f.readAll();
    char out[64];
    for (auto _ : state) {
        state.PauseTiming();
        const QString folder = a.dir.filePath("Baseline");
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        state.ResumeTiming();
        const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
        qint64 pos = 4;
        const qint32 count = qFromLittleEndian<qint32>(bytes.constData());
        for (qint32 e = 0; e < count; ++e) {
            const qint32 len = qFromLittleEndian<qint32>(bytes.constData() + pos);
            const QByteArray name = bytes.mid(pos + 4, len);
            pos += 4 + len + 4;
            z_stream z{};
            inflateInit(&z);
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData() + pos));
            z.avail_in = uInt(bytes.size() - pos);
            z.next_out = reinterpret_cast<Bytef*>(out);
            z.avail_out = sizeof out;
            if (inflate(&z, Z_FINISH) != Z_STREAM_END)
                state.SkipWithError("inflate failed");
            pos += qint64(z.total_in);
            const int fd = ::openat(dir, name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            benchmark::DoNotOptimize(::write(fd, out, z.total_out));
            ::close(fd);
            inflateEnd(&z);
        }
        ::syncfs(dir);
        ::close(dir);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void counts(benchmark::internal::Benchmark* b) {
    b->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_ZlibTinyFilesSyncOnce)->Apply(counts);
BENCHMARK(BM_UnpackTinyEntries)->Apply(counts);

} // namespace

BENCHMARK_MAIN();
