// Throughput of the stream transport on 127.0.0.1, beside a plain TCP copy of
// the same bytes in the same run:
//   RawTcpCopy        100 MB client -> server and back over plain QTcpSockets
//   TransportStream   the same through announce / 65535-byte blocks / one
//                     acknowledgement per block, both ways, in memory
//   BackupExchange    a whole upload (/PUT_FILE) and fetch (/GET_FILE) of a
//                     100 MB archive against the real service, files on disk
// Counter "MB/s" is the bytes moved (both directions) per second.
#include "BackupBench.h"
#include "remote/transport/StreamClient.h"
#include "remote/wire/Packet.h"
#include "remote/wire/Texts.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace corvalis;

namespace {

// 100 MiB, 104,857,600 bytes, moved each way per iteration.
constexpr qint64 kSize = 100LL * 1024 * 1024;

const QByteArray& payload() {
    return bench::Payload(kSize);
}

// The benchmarks use manual time, so this wall time is the iteration's time; MB/s counts MiB, e.g.
// 200 MiB in 2 s gives 100.
void report(benchmark::State& state, qint64 bytes, double seconds) {
    state.SetIterationTime(seconds);
    state.counters["MB/s"] = double(bytes) / (1024.0 * 1024.0) / seconds;
}

void RawTcpCopy(benchmark::State& state) {
    const QByteArray& data = payload();
    for (auto _ : state) {
        // Server, sockets and loop are rebuilt each iteration, so no connection or buffer carries
        // over between runs.
        QTcpServer server;
        server.listen(QHostAddress::LocalHost);
        QTcpSocket client;
        QTcpSocket* peer = nullptr;
        qint64 atPeer = 0, back = 0;
        QEventLoop loop;
        QObject::connect(&server, &QTcpServer::newConnection, [&] {
            // The accepted socket is a child of server and goes with it at the end of the
            // iteration.
            peer = server.nextPendingConnection();
            QObject::connect(peer, &QTcpSocket::readyRead, [&] {
                const QByteArray got = peer->readAll();
                atPeer += got.size();
                peer->write(got); // straight back
            });
        });
        QObject::connect(&client, &QTcpSocket::readyRead, [&] {
            back += client.readAll().size();
            // Echoed bytes may come in many reads; the loop stops only once all kSize are back.
            if (back >= kSize)
                loop.quit();
        });
        QElapsedTimer t;
        t.start();
        client.connectToHost(QHostAddress::LocalHost, server.serverPort());
        client.write(data);
        loop.exec();
        report(state, 2 * kSize, t.nsecsElapsed() / 1e9);
    }
}

// The far side of the transport: takes a stream block by block, then sends it
// back the same way.
class EchoPeer : public transport::PacketSocket {
public:
    explicit EchoPeer(QTcpSocket* s) {
        attachSocket(s);
        // Turns off send coalescing so the small acknowledgement packets leave at once.
        s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    }

protected:
    // An announce reserves the size and accepts; each block is stored and more asked for until
    // complete; then receipt is confirmed and the same bytes announced back, and each accept or
    // need-more sends one more block.
    void handlePacket(int32_t id, const QByteArray& payload) override {
        using namespace corvalis::wire;
        if (id == AnnounceStream) {
            const qint64 size = decodeStreamAnnounce(payload)->size;
            stored_.clear();
            // Reserving the announced size keeps a 100 MiB stored_ from growing step by step.
            stored_.reserve(size);
            acceptIncomingStream(size, {});
        } else if (id == StreamBlock) {
            // A block the transport refuses is neither stored nor answered.
            if (!takeStreamBlock(payload))
                return;
            stored_ += payload;
            if (!incomingStreamComplete()) {
                requestMoreData();
                return;
            }
            // Receipt is confirmed and the incoming state reset before the reply stream is
            // announced.
            sendPacket(StreamReceived);
            resetIncomingStream();
            // out_ reads straight from stored_, which as a member stays alive while blocks are
            // sent.
            out_.setBuffer(&stored_);
            out_.open(QIODevice::ReadOnly);
            announceStream(stored_.size(), {});
        } else if (id == AcceptStream || id == NeedMoreData) {
            if (!out_.atEnd())
                sendStreamBlock(&out_);
        }
    }
    void handlePeerClosed() override {}
    void handleError(int, const QString&) override {}

private:
    QByteArray stored_;
    QBuffer out_;
};

void TransportStream(benchmark::State& state) {
    // A non-const copy, because QBuffer takes a non-const QByteArray pointer.
    QByteArray data = payload();
    for (auto _ : state) {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost);
        std::unique_ptr<EchoPeer> peer;
        QObject::connect(&server, &QTcpServer::newConnection, [&] {
            // Held by unique_ptr so the echo peer is destroyed with the iteration.
            peer = std::make_unique<EchoPeer>(server.nextPendingConnection());
        });
        transport::StreamClient client;
        client.setHost(QStringLiteral("127.0.0.1"));
        client.setPort(server.serverPort());
        client.userName = QStringLiteral("bench");
        client.room = QStringLiteral("bench");
        client.setMaxPing(30000);
        QBuffer out(&data);
        out.open(QIODevice::ReadOnly);
        qint64 back = 0;
        QEventLoop loop;
        // Sends one block per accept or need-more, so the upload paces itself on the peer's
        // replies.
        auto next = [&] {
            if (!out.atEnd())
                client.sendStreamBlock(&out);
        };
        QObject::connect(&client, &transport::StreamClient::serverAcceptStream, next);
        QObject::connect(&client, &transport::StreamClient::serverNeedMoreData, next);
        QObject::connect(&client, &transport::StreamClient::newStreamComing,
                         [](qint64, const QString&, bool* accept) { *accept = true; });
        // Counts echoed bytes and asks for the next block until receivedCount reaches
        // expectedSize.
        QObject::connect(&client, &transport::StreamClient::packetCome, [&](const QByteArray& d) {
            back += d.size();
            if (client.receivedCount() < client.expectedSize())
                client.requestMoreData();
        });
        QObject::connect(&client, &transport::StreamClient::streamReceived, &loop,
                         &QEventLoop::quit);
        QElapsedTimer t;
        t.start();
        // Nothing is sent before this announce; every later block follows from the peer's replies.
        client.setConnected(true);
        client.announceStream(kSize, {});
        loop.exec();
        // Uses twice the bytes actually echoed, so a short echo lowers MB/s as well as being
        // flagged below.
        report(state, 2 * back, t.nsecsElapsed() / 1e9);
        if (back != kSize)
            state.SkipWithError("stream incomplete");
    }
}

void BackupExchange(benchmark::State& state) {
    for (auto _ : state) {
        // A fresh account and session per iteration, set up before the timer starts.
        bench::ConfirmedAccount account(payload());
        remote::RemoteSession& s = *account.session;
        const QString& srv = account.upload;

        QElapsedTimer t;
        t.start();
        const bool up = s.exchange({QStringLiteral("/PUT_FILE bench")}, {srv});
        s.processReply();
        const bool down = s.exchange({QStringLiteral("/GET_FILE 1")});
        const auto files = s.processReply().files;
        report(state, 2 * kSize, t.nsecsElapsed() / 1e9);
        // The fetch must return exactly one file of kSize bytes, or the iteration is flagged.
        if (!up || !down || files.size() != 1 || QFileInfo(files[0]).size() != kSize)
            state.SkipWithError("exchange failed");
    }
}

} // namespace

// Small fixed iteration counts, since each iteration moves 200 MiB; manual time takes the figures
// from report.
BENCHMARK(RawTcpCopy)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(TransportStream)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BackupExchange)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // The event loops and sockets need a QCoreApplication before any benchmark runs.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
