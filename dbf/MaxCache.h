// The highest id of a table, remembered per file so a run of inserts does not
// rescan it. MaxInteger is public; the rest is for the engine's own writers.
#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace corvalis::engine {

// Highest value of the numeric `column` over every row that is not deleted
// (0 for an empty table). Remembers the answer per file (size, time, inode) so
// a run of inserts does not rescan the table. Inside `batch` (the table's) it
// counts the batch's own writes and stays true until the batch's insert.
class Batch;
qint64 MaxInteger(const QString& tablePath, const QString& column, Batch* batch = nullptr);

class DbfFile;
struct FileStamp;

// After a write of ours: keep the remembered maximum true for the new file
// state. `f` gets a remembered column and its old maximum and returns the new
// one, or nullopt to forget it.
void afterWrite(const DbfFile& file, const FileStamp& before,
                const std::function<std::optional<qint64>(const QString& column, qint64 old)>& f);
// After a commit rewrote the header: what was remembered for the file as it
// was (`before`) stays true for it as it is now (`after`).
void restampMax(const QString& path, const FileStamp& before, const FileStamp& after);
// Forgets what is remembered for the table at `path` (after a delete, create or pack).
void forgetMax(const QString& path);

} // namespace corvalis::engine
