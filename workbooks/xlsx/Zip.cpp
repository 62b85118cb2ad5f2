#include "workbooks/xlsx/Zip.h"

#include "workbooks/xlsx/XlsxError.h"

#include <algorithm>
#include <memory>
#include <zip.h>

namespace corvalis::xlsx {
namespace {

std::string zipErrorText(zip_error_t* error) {
    std::string text = zip_error_strerror(error);
    zip_error_fini(error);
    return text;
}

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
        entry.name = st.name ? st.name : "";
        if (!entry.name.empty() && entry.name.back() == '/')
            continue; // folder entry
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
            total += uint64_t(n);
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
        const bool io = code == ZIP_ER_OPEN || code == ZIP_ER_NOENT || code == ZIP_ER_READ;
        throw XlsxError(io ? ErrorKind::Io : ErrorKind::NotZip, zipErrorText(&error));
    }
    return readArchive(archive, limits);
}

std::vector<ZipEntry> readZipBuffer(const std::string& bytes, const ZipLimits& limits) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (!source)
        throw XlsxError(ErrorKind::Io, zipErrorText(&error));
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (!archive) {
        zip_source_free(source);
        throw XlsxError(ErrorKind::NotZip, zipErrorText(&error));
    }
    zip_error_fini(&error);
    return readArchive(archive, limits);
}

void writeZip(const std::string& path, const std::vector<ZipEntry>& entries) {
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        throw XlsxError(ErrorKind::Io, zipErrorText(&error));
    }
    auto fail = [&](const std::string& what) {
        std::string text = what + ": " + zip_strerror(archive);
        zip_discard(archive);
        throw XlsxError(ErrorKind::Io, text);
    };
    for (const ZipEntry& entry : entries) {
        // The buffers live in `entries` until zip_close below has read them.
        zip_source_t* source = zip_source_buffer(archive, entry.data.data(), entry.data.size(), 0);
        if (!source)
            fail("cannot add " + entry.name);
        const zip_int64_t index =
            zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (index < 0) {
            zip_source_free(source);
            fail("cannot add " + entry.name);
        }
        zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, 1);
        zip_file_set_mtime(archive, zip_uint64_t(index), 315532800 + 86400 * 366, 0);
    }
    if (zip_close(archive) != 0)
        fail("cannot write the archive");
}

} // namespace corvalis::xlsx
