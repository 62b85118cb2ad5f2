// The zip package under an .xlsx workbook: reading entries with hard size
// caps (a small file must never inflate into gigabytes) and writing a new
// package from in-memory parts. Built on libzip.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace corvalis::xlsx {

struct ZipLimits {
    uint64_t maxEntrySize = 256ull << 20; // one inflated part
    uint64_t maxTotalSize = 512ull << 20; // all inflated parts together
    int maxEntries = 4096;
};

// Gives a part's bytes piece by piece: each call appends the next piece to
// `out` and returns false once there is nothing more.
using PartPieces = std::function<bool(std::string& out)>;

struct ZipEntry {
    std::string name;
    std::string data;
    // When set, the part's bytes are made while the archive is written, not
    // held whole (a large sheet): each call gives a fresh start of the part.
    std::function<PartPieces()> pieces = {};
};

// Reads every entry of the archive at `path`, in archive order, checking the
// caps against the bytes actually inflated (the declared sizes may lie).
// XlsxError: Io, NotZip or TooLarge.
std::vector<ZipEntry> readZip(const std::string& path, const ZipLimits& limits = {});
std::vector<ZipEntry> readZipBuffer(const std::string& bytes, const ZipLimits& limits = {});

// Writes `entries` as a new archive at `path` (replacing any file there),
// deflated. XlsxError Io on failure; a partial file may remain, so callers
// write to a temporary name and rename.
void writeZip(const std::string& path, const std::vector<ZipEntry>& entries);

} // namespace corvalis::xlsx
