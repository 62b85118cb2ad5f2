// Runs parsed statements on their table. Internal to the engine; callers use Query.h.
#pragma once

#include "dbf/ResultSet.h"
#include "dbf/Sql.h"

#include <QHash>

namespace corvalis::engine {

// The absolute path of a statement's table: relative names inside `folder`,
// ".dbf" added when there is no extension, the existing file of any case.
QString resolvePath(const QString& table, const QString& folder);

class Batch;

// Each runs inside `batch` when one is given (the table must be the batch's);
// without one a read takes a shared lock and a write makes its own batch and
// commits it before it returns.
ResultSet runSelect(sql::Statement& st, const QString& path, const QHash<QString, Value>& params,
                    Batch* batch);
// The same rows handed to `sink` one at a time (Query::stream); the rows handed over.
qint64 streamSelect(sql::Statement& st, const QString& path, const QHash<QString, Value>& params,
                    Batch* batch, const RowSink& sink);
int runInsert(sql::Statement& st, const QString& path, const QHash<QString, Value>& params,
              Batch* batch);
int runUpdate(sql::Statement& st, const QString& path, const QHash<QString, Value>& params,
              Batch* batch);
int runDelete(sql::Statement& st, const QString& path, const QHash<QString, Value>& params,
              Batch* batch);
int runCreate(sql::Statement& st, const QString& path, Batch* batch);

} // namespace corvalis::engine
