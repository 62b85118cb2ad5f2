// INI files read and written the way the Windows profile functions do it, so a
// file written by another installation reads the same here and ours reads the
// same there: sections and keys compare without regard to case, the first
// section and the first key of a name win, values are trimmed (one pair of
// surrounding double quotes is dropped) and cut at 2047 characters, lines
// starting with ';' are comments. Files are Windows-1250 with CRLF line ends.
//
// Writing keeps every other line of the file as it was; the new file goes to a
// temporary name and is renamed over the old one.
#pragma once

#include <QString>

namespace corvalis {

class IniFile {
public:
    // Empty text when the file, the section or the key is missing.
    static QString read(const QString& path, const QString& section, const QString& key);
    // Creates the file and the section when missing (the folder must exist).
    // Raises Error naming the file when the write is refused, when the value
    // holds a character that cannot be stored, when the section holds a line
    // end or "]", the key a line end, "=" or "[" (or starts with ";"), or the
    // value a line end: each would make the file say something else than was
    // written. Runs of blank lines are kept as one, and a file the reader
    // would refuse (over 16 MB) is never written.
    static void write(const QString& path, const QString& section, const QString& key,
                      const QString& value);
};

} // namespace corvalis
