#include "backups/archive/ArchiveStream.h"

#include "core/Codec1250.h"
#include "core/Error.h"
#include "core/SafeWrite.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <future>
#include <limits>
#include <system_error>
#include <thread>

namespace corvalis::archive {
namespace {

void putInt32(char* p, qint32 v) {
    const quint32 u = quint32(v);
    p[0] = char(u & 0xFF);
    p[1] = char((u >> 8) & 0xFF);
    p[2] = char((u >> 16) & 0xFF);
    p[3] = char((u >> 24) & 0xFF);
}

qint32 getInt32(const char* p) {
    const auto b = [p](int i) { return quint32(quint8(p[i])); };
    return qint32(b(0) | (b(1) << 8) | (b(2) << 16) | (b(3) << 24));
}

// Owns a z_stream for deflate or inflate and ends it on every path.
struct ZStream {
    z_stream z{};
    bool deflating;
    explicit ZStream(bool deflate) : deflating(deflate) {
        const int rc = deflate ? deflateInit(&z, Z_DEFAULT_COMPRESSION) : inflateInit(&z);
        if (rc != Z_OK)
            throw Error(QStringLiteral("Memorie insuficienta pentru compresie."));
    }
    ~ZStream() {
        if (deflating)
            deflateEnd(&z);
        else
            inflateEnd(&z);
    }
};

// Deflates one block of an entry as raw deflate data, primed with the 32 KiB
// that precede it (so matches reach back across the block border as in one
// stream), ended by a sync flush so the next block starts on a byte, or by
// the final block for the entry's last one. Runs on a worker thread; reports
// failure through `failed`, never by throwing.
struct DeflateBlock {
    QByteArray input;      // the block's bytes
    QByteArray dictionary; // up to 32 KiB of input before the block
    bool last = false;
    QByteArray output;
    uLong adler = 0; // Adler-32 of `input` alone
    bool failed = false;

    void run() {
        // Read only (constData): the reader thread may still share these bytes.
        const auto* in = reinterpret_cast<const Bytef*>(input.constData());
        adler = adler32(adler32(0, nullptr, 0), in, uInt(input.size()));
        z_stream z{};
        // Raw deflate (negative window bits): the zlib header and the Adler-32
        // trailer of the whole stream are the writer's.
        if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8,
                         Z_DEFAULT_STRATEGY) != Z_OK) {
            failed = true;
            return;
        }
        if (!dictionary.isEmpty() &&
            deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(dictionary.constData()),
                                 uInt(dictionary.size())) != Z_OK)
            failed = true;
        // Room for the worst case plus the flush markers; grown if ever short.
        output.resize(qsizetype(deflateBound(&z, uLong(input.size()))) + 64);
        z.next_in = const_cast<Bytef*>(in); // zlib never writes through next_in
        z.avail_in = uInt(input.size());
        qsizetype done = 0;
        for (int rc = Z_OK; !failed;) {
            z.next_out = reinterpret_cast<Bytef*>(output.data() + done);
            z.avail_out = uInt(output.size() - done);
            rc = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
            done = output.size() - z.avail_out;
            if (rc == Z_STREAM_ERROR)
                failed = true;
            else if (last ? rc == Z_STREAM_END : (z.avail_in == 0 && z.avail_out > 0))
                break;
            else
                output.resize(output.size() * 2);
        }
        output.resize(done);
        deflateEnd(&z);
    }
};

// How many blocks may be deflating or waiting to be written: two per core.
// The blocks are written in order, so the writer waits for the oldest; on a
// busy machine the blocks after it often finish first, and with only one
// block per core the cores then stand idle until the oldest is done (a
// quarter of the time, measured on 2 cores). Each block holds its input and
// its output, about 2 MiB.
int blocksInFlight() {
    return 2 * int(std::max(1u, std::thread::hardware_concurrency()));
}

constexpr int kDictionaryBytes = 32 * 1024; // deflate's window

} // namespace

bool IsReservedName(const QString& name) {
    if (!name.startsWith(u'.'))
        return false;
    const auto ends = [&](QLatin1String tail) {
        return name.size() > tail.size() + 1 && name.endsWith(tail, Qt::CaseInsensitive);
    };
    const auto starts = [&](QLatin1String head) {
        return name.startsWith(head, Qt::CaseInsensitive);
    };
    return name.compare(QLatin1String(".commit"), Qt::CaseInsensitive) == 0 ||
           ends(QLatin1String(".journal")) || ends(QLatin1String(".lock")) ||
           starts(QLatin1String(".unpack-")) || starts(QLatin1String(".replaced-")) ||
           starts(QLatin1String(".restore-")) || starts(QLatin1String(".DataBAK-")) ||
           IsSafeFileLeftover(name);
}

QString RefusedNameReason(const QString& name) {
    if (name.isEmpty())
        return QStringLiteral("un fisier fara nume");
    if (name == u'.' || name.contains(QStringLiteral("..")))
        return QStringLiteral("numele \"%1\" trimite in alt dosar").arg(name);
    for (QChar c : name) {
        if (c == u'/' || c == u'\\' || c == u':')
            return QStringLiteral("numele \"%1\" contine o cale").arg(name);
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return QStringLiteral("numele \"%1\" contine caractere de control").arg(name);
    }
    if (IsReservedName(name))
        return QStringLiteral("numele \"%1\" este rezervat programului").arg(name);
    return {};
}

// ---------------------------------------------------------------- writer

ArchiveWriter::ArchiveWriter(QIODevice& out, QString label) : out_(out), label_(std::move(label)) {}

ArchiveWriter::~ArchiveWriter() = default;

void ArchiveWriter::put(const char* data, qint64 n) {
    if (n > 0 && out_.write(data, n) != n)
        throw Error(QStringLiteral("Nu pot scrie salvarea %1: %2").arg(label_, out_.errorString()));
}

void ArchiveWriter::writeCount(qint32 count) {
    char b[4];
    putInt32(b, count);
    put(b, 4);
}

void ArchiveWriter::writeEntry(const QString& name, QIODevice& source, qint64 size,
                               bool clearIndexFlag) {
    if (size > std::numeric_limits<qint32>::max())
        throw Error(QStringLiteral("Fisierul %1 este prea mare pentru o salvare.").arg(name));
    const QByteArray encoded = cp1250::encode(name);
    char b[4];
    putInt32(b, qint32(encoded.size()));
    put(b, 4);
    put(encoded.constData(), encoded.size());
    putInt32(b, qint32(size));
    put(b, 4);

    // The entry's one zlib stream, deflated in independent blocks on worker
    // threads (blocksInFlight() at most) and joined in order: the zlib header,
    // the blocks' raw deflate data (each primed with the 32 KiB before it and
    // ended on a byte by a sync flush, the last one final), then the Adler-32
    // of all the bytes, combined from the blocks' own. Any zlib inflates it as
    // one stream.
    static const char header[2] = {'\x78', '\x9c'}; // deflate, 32 KiB window, default level
    put(header, 2);
    uLong adler = adler32(0, nullptr, 0);
    const int most = blocksInFlight();
    struct InFlight {
        std::shared_ptr<DeflateBlock> block;
        std::future<void> done;
    };
    std::deque<InFlight> inFlight;
    // Writes the oldest block once deflated; the archive grows in order.
    auto takeOldest = [&] {
        InFlight oldest = std::move(inFlight.front());
        inFlight.pop_front();
        if (oldest.done.valid())
            oldest.done.get();
        const DeflateBlock& deflated = *oldest.block;
        if (deflated.failed)
            throw Error(QStringLiteral("Eroare de compresie la fisierul %1.").arg(name));
        put(deflated.output.constData(), deflated.output.size());
        adler = adler32_combine(adler, deflated.adler, z_off_t(deflated.input.size()));
    };

    qint64 offset = 0;
    QByteArray previous; // the input of the block before, for the next one's dictionary
    for (bool last = false; !last;) {
        auto block = std::make_shared<DeflateBlock>();
        const qint64 want = std::min(kDeflateBlock, size - offset);
        block->input.resize(want);
        qint64 got = 0;
        while (got < want) {
            const qint64 n = source.read(block->input.data() + got, want - got);
            if (n < 0)
                throw Error(QStringLiteral("Nu pot citi fisierul %1.").arg(name));
            if (n == 0)
                break;
            got += n;
        }
        // A file that shrank or grew while it was packed would disagree with
        // the size already written: the last block makes sure nothing follows.
        last = offset + got == size;
        char extra;
        if (got < want || (last && source.read(&extra, 1) != 0))
            throw Error(QStringLiteral("Fisierul %1 s-a modificat in timpul salvarii.").arg(name));
        if (clearIndexFlag && offset <= 28 && 28 < offset + got)
            block->input[qsizetype(28 - offset)] = 0;
        offset += got;
        block->last = last;
        if (!previous.isEmpty())
            block->dictionary = previous.right(kDictionaryBytes);
        previous = block->input;
        std::future<void> done;
        if (!(inFlight.empty() && last)) { // a small file, or the only block: no worker needed
            try {
                done = std::async(std::launch::async, [block] { block->run(); });
            } catch (const std::system_error&) {
                // No thread to be had: this thread deflates the block itself.
            }
        }
        if (!done.valid())
            block->run();
        inFlight.push_back({block, std::move(done)});
        while (int(inFlight.size()) > most || (last && !inFlight.empty()))
            takeOldest();
    }
    char trailer[4] = {char((adler >> 24) & 0xFF), char((adler >> 16) & 0xFF),
                       char((adler >> 8) & 0xFF), char(adler & 0xFF)};
    put(trailer, 4);
}

// ---------------------------------------------------------------- reader

ArchiveReader::ArchiveReader(QIODevice& in, QString label)
    : in_(in), label_(std::move(label)), buf_(int(kChunk), Qt::Uninitialized),
      out_(int(kChunk), Qt::Uninitialized) {}

ArchiveReader::~ArchiveReader() = default;

void ArchiveReader::damaged(const QString& why) const {
    throw Error(QStringLiteral("Salvarea %1 este deteriorata: %2.").arg(label_, why));
}

bool ArchiveReader::fill() {
    if (pos_ > 0 && pos_ < end_)
        std::memmove(buf_.data(), buf_.constData() + pos_, size_t(end_ - pos_));
    end_ -= pos_;
    pos_ = 0;
    const qint64 got = in_.read(buf_.data() + end_, kChunk - end_);
    if (got < 0)
        throw Error(QStringLiteral("Nu pot citi salvarea %1: %2").arg(label_, in_.errorString()));
    end_ += got;
    consumed_ += got;
    return got > 0;
}

void ArchiveReader::readExact(char* out, qint64 n) {
    while (available() < n)
        if (!fill())
            damaged(QStringLiteral("se termina prematur"));
    std::memcpy(out, buf_.constData() + pos_, size_t(n));
    pos_ += n;
}

qint32 ArchiveReader::readInt32() {
    char b[4];
    readExact(b, 4);
    return getInt32(b);
}

qint32 ArchiveReader::readCount() {
    const qint32 count = readInt32();
    // Every entry takes at least kMinEntryBytes, so a count the archive has no
    // room for is damage, found before anything is written.
    const qint64 room = in_.isSequential() ? -1 : in_.size() - 4;
    if (count < 0 || (room >= 0 && count > room / kMinEntryBytes))
        damaged(
            QStringLiteral("numarul de fisiere (%1) nu se potriveste cu marimea ei").arg(count));
    return count;
}

ArchiveReader::Header ArchiveReader::readHeader() {
    const qint32 length = readInt32();
    if (length <= 0 || length > kMaxNameBytes)
        damaged(QStringLiteral("un nume de fisier are lungimea %1").arg(length));
    QByteArray raw(length, Qt::Uninitialized);
    readExact(raw.data(), length);
    Header h;
    h.name = cp1250::decode(raw);
    const QString why = RefusedNameReason(h.name);
    if (!why.isEmpty())
        damaged(why);
    // Names one file system takes as one file would overwrite each other; the
    // writer never produces them.
    if (seen_.contains(h.name.toLower()))
        damaged(QStringLiteral("fisierul %1 apare de doua ori").arg(h.name));
    seen_.insert(h.name.toLower());
    const qint32 size = readInt32();
    if (size < 0)
        damaged(QStringLiteral("fisierul %1 are marimea %2").arg(h.name).arg(size));
    h.size = size;
    return h;
}

void ArchiveReader::readData(const Header& header, QIODevice* sink) {
    ZStream s(false);
    qint64 written = 0;
    for (;;) {
        if (available() == 0 && !fill())
            damaged(QStringLiteral("datele fisierului %1 sunt incomplete").arg(header.name));
        s.z.next_in = reinterpret_cast<Bytef*>(buf_.data() + pos_);
        s.z.avail_in = uInt(available());
        s.z.next_out = reinterpret_cast<Bytef*>(out_.data());
        s.z.avail_out = uInt(kChunk);
        const int rc = inflate(&s.z, Z_NO_FLUSH);
        pos_ = reinterpret_cast<char*>(s.z.next_in) - buf_.data();
        const qint64 produced = kChunk - s.z.avail_out;
        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
            damaged(QStringLiteral("datele fisierului %1 sunt stricate").arg(header.name));
        // Checked before writing: a stream that inflates past its size stops here.
        if (written + produced > header.size)
            damaged(
                QStringLiteral("fisierul %1 e mai mare decat marimea declarata").arg(header.name));
        if (sink && produced > 0 && sink->write(out_.constData(), produced) != produced)
            throw Error(QStringLiteral("Nu pot scrie fisierul %1: %2")
                            .arg(header.name, sink->errorString()));
        written += produced;
        if (rc == Z_STREAM_END)
            break;
    }
    if (written != header.size)
        damaged(QStringLiteral("fisierul %1 e mai mic decat marimea declarata").arg(header.name));
}

void ArchiveReader::expectEnd() {
    if (available() > 0 || fill())
        damaged(QStringLiteral("urmeaza date necunoscute dupa ultimul fisier"));
}

} // namespace corvalis::archive
