// Dropping the deleted rows of a table.
#pragma once

#include <QString>

namespace corvalis::engine {

// Drops the rows marked deleted: writes the kept rows to a temporary file in
// the same folder, flushes it and renames it over the table, under the table's
// exclusive lock. A failure leaves the table as it was.
void PackTable(const QString& tablePath);

} // namespace corvalis::engine
