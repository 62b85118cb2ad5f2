// Runs parsed statements on their table. Internal to the engine; callers use Query.h.
#pragma once

#include "dbf/ResultSet.h"
#include "dbf/Sql.h"

#include <QHash>

namespace corvalis::engine {

// The absolute path of a statement's table: relative names inside `folder`,
// ".dbf" added when there is no extension, the existing file of any case.
QString resolvePath(const QString& table, const QString& folder);

ResultSet runSelect(sql::Statement& st, const QString& path, const QHash<QString, Value>& params);
int runInsert(sql::Statement& st, const QString& path, const QHash<QString, Value>& params);
int runUpdate(sql::Statement& st, const QString& path, const QHash<QString, Value>& params);
int runDelete(sql::Statement& st, const QString& path, const QHash<QString, Value>& params);
int runCreate(sql::Statement& st, const QString& path);

} // namespace corvalis::engine
