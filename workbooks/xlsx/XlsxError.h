// The failure of the .xlsx layer. It names what went wrong in plain terms; the
// workbook services turn the kind into the Romanian text the user reads.
#pragma once

#include <stdexcept>
#include <string>

namespace corvalis::xlsx {

enum class ErrorKind {
    Io,               // the file cannot be opened, read or written
    NotZip,           // not a zip archive, or a damaged one
    TooLarge,         // a part or the whole package exceeds the size limits
    MissingPart,      // a part the package needs is absent
    BadXml,           // a part is not well-formed XML
    BadReference,     // a cell or range reference outside the sheet's grid
    SharedStringIndex // a cell names a shared string that does not exist
};

class XlsxError : public std::runtime_error {
public:
    XlsxError(ErrorKind kind, const std::string& detail)
        : std::runtime_error(detail), kind_(kind) {}
    ErrorKind kind() const noexcept { return kind_; }

private:
    ErrorKind kind_;
};

} // namespace corvalis::xlsx
