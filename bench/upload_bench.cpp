// An upload of 100 MB through corvalis-backupd over 127.0.0.1, beside a plain
// client/server pair moving the same bytes the same way, in the same run:
//   RawAckedUpload  blocking sockets: the client sends 65,535-byte blocks and
//                   waits for a one-byte acknowledgement of each; the server
//                   writes each block to a file and syncs it once at the end
//   BackupUpload    /PUT_FILE of a 100 MB archive to the real service (files
//                   on disk, the service's limits on), from the request to
//                   the reply
// Counter "MB/s": payload bytes per second; the product's figure over the raw
// one is the share of plain TCP speed the upload reaches.
#include "BackupBench.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace corvalis;

namespace {

constexpr qint64 kSize = 100LL * 1024 * 1024;
constexpr int kBlock = 65535;

const QByteArray& payload() {
    return bench::Payload(kSize);
}

void report(benchmark::State& state, double seconds) {
    state.SetIterationTime(seconds);
    state.counters["MB/s"] = double(kSize) / (1024.0 * 1024.0) / seconds;
}

bool readAll(int fd, char* p, qint64 n) {
    while (n > 0) {
        const ssize_t got = ::read(fd, p, size_t(n));
        if (got <= 0)
            return false;
        p += got;
        n -= got;
    }
    return true;
}

bool writeAll(int fd, const char* p, qint64 n) {
    while (n > 0) {
        const ssize_t put = ::write(fd, p, size_t(n));
        if (put <= 0)
            return false;
        p += put;
        n -= put;
    }
    return true;
}

void RawAckedUpload(benchmark::State& state) {
    QTemporaryDir dir;
    const QByteArray target = QFile::encodeName(dir.filePath(QStringLiteral("received")));
    const QByteArray& data = payload();
    for (auto _ : state) {
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(listener, 1);
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
        bool serverOk = false;
        std::thread server([&] {
            const int c = ::accept(listener, nullptr, nullptr);
            const int out = ::open(target.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            std::vector<char> block(kBlock);
            qint64 left = kSize;
            const char ack = 1;
            bool ok = c >= 0 && out >= 0;
            while (ok && left > 0) {
                const qint64 n = std::min<qint64>(kBlock, left);
                ok = readAll(c, block.data(), n) && writeAll(out, block.data(), n);
                left -= n;
                if (left == 0)
                    ok = ok && ::fsync(out) == 0;
                ok = ok && writeAll(c, &ack, 1);
            }
            serverOk = ok;
            ::close(out);
            ::close(c);
        });
        QElapsedTimer t;
        t.start();
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        const int one = 1;
        ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        for (qint64 at = 0; ok && at < kSize; at += kBlock) {
            char ack = 0;
            ok = writeAll(s, data.constData() + at, std::min<qint64>(kBlock, kSize - at)) &&
                 readAll(s, &ack, 1);
        }
        const double seconds = double(t.nsecsElapsed()) / 1e9;
        ::close(s);
        server.join();
        ::close(listener);
        report(state, seconds);
        if (!ok || !serverOk)
            state.SkipWithError("raw upload failed");
    }
}

void BackupUpload(benchmark::State& state) {
    for (auto _ : state) {
        bench::ConfirmedAccount account(payload());
        remote::RemoteSession& s = *account.session;
        const QString& srv = account.upload;

        QElapsedTimer t;
        t.start();
        const bool up = s.exchange({QStringLiteral("/PUT_FILE bench")}, {srv});
        s.processReply();
        report(state, double(t.nsecsElapsed()) / 1e9);
        if (!up)
            state.SkipWithError("upload failed");
    }
}

} // namespace

BENCHMARK(RawAckedUpload)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BackupUpload)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
