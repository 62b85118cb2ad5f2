// A statement with its parameters: parse, then hand to the executor.
#include "dbf/Query.h"

#include "core/Error.h"
#include "dbf/Executor.h"
#include "dbf/Sql.h"

namespace corvalis::engine {

using sql::Statement;

void Query::setNumber(const QString& name, Amount value) {
    params_.insert(name.toUpper(), Value::ofAmount(value));
}
void Query::setDouble(const QString& name, double value) {
    params_.insert(name.toUpper(), Value::ofDouble(value));
}
void Query::setInteger(const QString& name, qint64 value) {
    params_.insert(name.toUpper(), Value::ofInteger(value));
}
void Query::setText(const QString& name, const QString& value) {
    params_.insert(name.toUpper(), Value::ofText(value));
}
void Query::setDate(const QString& name, const QDate& value) {
    params_.insert(name.toUpper(), Value::ofDate(value));
}

ResultSet Query::open() const {
    Statement st = sql::parse(sql_);
    if (st.kind != Statement::Select)
        throw Error(
            QStringLiteral("Instructiunea nu intoarce inregistrari: %1").arg(sql_.left(200)));
    return runSelect(st, resolvePath(st.table, folder_), params_);
}

int Query::execute() const {
    Statement st = sql::parse(sql_);
    const QString path = resolvePath(st.table, folder_);
    switch (st.kind) {
    case Statement::Select:
        return runSelect(st, path, params_).recordCount();
    case Statement::Insert:
        return runInsert(st, path, params_);
    case Statement::Update:
        return runUpdate(st, path, params_);
    case Statement::Delete:
        return runDelete(st, path, params_);
    case Statement::Create:
        return runCreate(st, path);
    }
    return 0;
}

} // namespace corvalis::engine
