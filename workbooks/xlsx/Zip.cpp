/*
 * Reads zip packages into memory as named entries and writes new ones, using libzip. readZip and
 * readZipBuffer open an archive, from a file or from a byte string, and hand it to readArchive.
 * readArchive takes ownership of it, skips folder entries and inflates each file in chunks,
 * counting against the per-entry, total and entry-count caps. writeZip adds each entry either from
 * its held bytes or through a PieceSource that pulls the part's pieces while zip_close writes, so
 * the entries must outlive that call. Failures surface as XlsxError, and an exception from a piece
 * maker is rethrown in place of the libzip error.
 */
#include "workbooks/xlsx/Zip.h"

#include "workbooks/xlsx/XlsxError.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <zip.h>

namespace corvalis::xlsx {
namespace {

// Releases the error after copying its message, so callers pass an initialised zip_error_t and
// must not use it afterwards.
std::string zipErrorText(zip_error_t* error) {
    std::string text = zip_error_strerror(error);
    zip_error_fini(error);
    return text;
}

// The guard discards the archive on every exit, whether it returns or throws; the archive was
// opened read-only, so discarding writes nothing.
std::vector<ZipEntry> readArchive(zip_t* archive, const ZipLimits& limits) {
    std::unique_ptr<zip_t, decltype(&zip_discard)> guard(archive, &zip_discard);
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    if (count < 0)
        throw XlsxError(ErrorKind::NotZip, "cannot list the archive");
    if (count > limits.maxEntries)
        throw XlsxError(ErrorKind::TooLarge, "too many entries in the archive");
    std::vector<ZipEntry> entries;
    uint64_t total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(archive, zip_uint64_t(i), 0, &st) != 0)
            throw XlsxError(ErrorKind::NotZip, "cannot read an entry header");
        ZipEntry entry;
        // A missing name becomes empty, and an empty name is read as a file, not skipped as a
        // folder.
        entry.name = st.name ? st.name : "";
        if (!entry.name.empty() && entry.name.back() == '/')
            continue; // folder entry
        // The declared size is only an early check, made when libzip marks it valid; the byte
        // count in the loop below is the binding one.
        if ((st.valid & ZIP_STAT_SIZE) && st.size > limits.maxEntrySize)
            throw XlsxError(ErrorKind::TooLarge, "entry too large: " + entry.name);
        std::unique_ptr<zip_file_t, decltype(&zip_fclose)> file(
            zip_fopen_index(archive, zip_uint64_t(i), 0), &zip_fclose);
        if (!file)
            throw XlsxError(ErrorKind::NotZip,
                            "cannot open entry " + entry.name + ": " + zip_strerror(archive));
        // Inflate in chunks and count what really comes out: the header's size
        // field is not trusted beyond this first reservation, itself capped.
        if (st.valid & ZIP_STAT_SIZE)
            entry.data.reserve(size_t(std::min<uint64_t>(st.size, limits.maxEntrySize)));
        char buffer[65536];
        for (;;) {
            const zip_int64_t n = zip_fread(file.get(), buffer, sizeof buffer);
            if (n < 0)
                throw XlsxError(ErrorKind::NotZip, "damaged entry " + entry.name);
            if (n == 0)
                break;
            // `total` runs across all entries: three entries of 200 MiB each pass the 256 MiB
            // entry cap, but the third lifts the total to 600 MiB, over 512, and raises TooLarge.
            total += uint64_t(n);
            // Checked before the append, so an entry's data never grows past maxEntrySize.
            if (entry.data.size() + uint64_t(n) > limits.maxEntrySize ||
                total > limits.maxTotalSize)
                throw XlsxError(ErrorKind::TooLarge, "entry too large: " + entry.name);
            entry.data.append(buffer, size_t(n));
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

} // namespace

// Archives are opened without libzip's strict consistency checks: packages
// written by other programs differ in harmless details (extra fields, data
// descriptors), and what matters for safety, the inflated sizes, is capped
// while reading.
std::vector<ZipEntry> readZip(const std::string& path, const ZipLimits& limits) {
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &code);
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        // Only open, missing-file and read failures count as Io; any other code means the bytes
        // are not a usable archive.
        const bool io = code == ZIP_ER_OPEN || code == ZIP_ER_NOENT || code == ZIP_ER_READ;
        throw XlsxError(io ? ErrorKind::Io : ErrorKind::NotZip, zipErrorText(&error));
    }
    return readArchive(archive, limits);
}

std::vector<ZipEntry> readZipBuffer(const std::string& bytes, const ZipLimits& limits) {
    zip_error_t error;
    zip_error_init(&error);
    // With freep 0 the source does not own `bytes`; that is enough because readArchive has read
    // everything before this function returns.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (!source)
        throw XlsxError(ErrorKind::Io, zipErrorText(&error));
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (!archive) {
        // A failed zip_open_from_source leaves the source with the caller, so it is freed here.
        zip_source_free(source);
        throw XlsxError(ErrorKind::NotZip, zipErrorText(&error));
    }
    zip_error_fini(&error);
    return readArchive(archive, limits);
}

namespace {

// A zip source over a part made piece by piece: libzip pulls, the part's
// pieces are made as it pulls, so only a piece and libzip's own buffers are
// in memory at once. A fault of the maker is kept and raised after zip_close.
struct PieceSource {
    // `start` points into the ZipEntry and `fault` into writeZip's local, so both must outlive
    // zip_close.
    const std::function<PartPieces()>* start;
    std::exception_ptr* fault;
    PartPieces pieces;
    std::string buffer;
    size_t at = 0;
    bool done = false;
    zip_error_t error{};

    // Exceptions must not cross libzip's C frames: each one is stored in `fault`, and libzip is
    // told of an internal error.
    static zip_int64_t call(void* state, void* data, zip_uint64_t length, zip_source_cmd_t cmd) {
        auto* s = static_cast<PieceSource*>(state);
        try {
            return s->handle(data, length, cmd);
        } catch (...) {
            *s->fault = std::current_exception();
            zip_error_set(&s->error, ZIP_ER_INTERNAL, 0);
            return -1;
        }
    }

    zip_int64_t handle(void* data, zip_uint64_t length, zip_source_cmd_t cmd) {
        switch (cmd) {
        case ZIP_SOURCE_OPEN:
            // Each open calls the maker afresh, so a repeated read starts again from the part's
            // beginning.
            pieces = (*start)();
            buffer.clear();
            at = 0;
            done = false;
            return 0;
        case ZIP_SOURCE_READ: {
            // Consumed bytes are erased before each append, so the buffer holds only unread data.
            // A request for 8192 bytes with 100 unread appends pieces until 8192 are there or the
            // maker is done, then returns at most 8192.
            while (buffer.size() - at < length && !done) {
                buffer.erase(0, at);
                at = 0;
                done = !pieces(buffer);
            }
            const size_t n = std::min<size_t>(size_t(length), buffer.size() - at);
            std::memcpy(data, buffer.data() + at, n);
            at += n;
            // Once the maker is done and the buffer drained, this returns 0, which marks the end
            // of the data.
            return zip_int64_t(n);
        }
        case ZIP_SOURCE_CLOSE:
            pieces = {};
            // Swapping with an empty string frees the capacity, not just the contents.
            std::string().swap(buffer);
            return 0;
        case ZIP_SOURCE_STAT: {
            auto* st = static_cast<zip_stat_t*>(data);
            zip_stat_init(st); // nothing known ahead: the size comes from reading
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&error, data, length);
        case ZIP_SOURCE_FREE:
            zip_error_fini(&error);
            // FREE is the last command; from zip_source_function on, the source owns this state
            // and deletes it here.
            delete this;
            return 0;
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ,
                                                  ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        default:
            zip_error_set(&error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
        }
    }
};

} // namespace

void writeZip(const std::string& path, const std::vector<ZipEntry>& entries) {
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        throw XlsxError(ErrorKind::Io, zipErrorText(&error));
    }
    std::exception_ptr fault;
    // Discards the archive, so nothing is written, and rethrows a piece maker's fault in
    // preference to libzip's message.
    auto fail = [&](const std::string& what) {
        std::string text = what + ": " + zip_strerror(archive);
        zip_discard(archive);
        if (fault)
            std::rethrow_exception(fault);
        throw XlsxError(ErrorKind::Io, text);
    };
    for (const ZipEntry& entry : entries) {
        // The buffers (and the makers of pieces) live in `entries` until
        // zip_close below has read them.
        zip_source_t* source = nullptr;
        if (entry.pieces) {
            auto* state = new PieceSource{&entry.pieces, &fault, {}, {}, 0, false, {}};
            zip_error_init(&state->error);
            source = zip_source_function(archive, &PieceSource::call, state);
            // The source was not made, so the state is still ours to free.
            if (!source) {
                zip_error_fini(&state->error);
                delete state;
            }
        } else {
            source = zip_source_buffer(archive, entry.data.data(), entry.data.size(), 0);
        }
        if (!source)
            fail("cannot add " + entry.name);
        const zip_int64_t index =
            zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (index < 0) {
            // A failed zip_file_add leaves the source with the caller.
            zip_source_free(source);
            fail("cannot add " + entry.name);
        }
        zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, 1);
        zip_file_set_mtime(archive, zip_uint64_t(index), 315532800 + 86400 * 366, 0);
    }
    // zip_close is where the buffers and pieces are actually read and deflated, so a piece maker's
    // exception appears here and is rethrown through `fail`.
    if (zip_close(archive) != 0)
        fail("cannot write the archive");
}

} // namespace corvalis::xlsx
