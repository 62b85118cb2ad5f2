// A statement with its parameters: parse, then hand to the executor.
#include "dbf/Query.h"

#include "core/Error.h"
#include "dbf/Executor.h"
#include "dbf/Sql.h"

namespace corvalis::engine {

using sql::Statement;

// Names are upper-cased, so ":an" and "AN" are one parameter; setting a name again replaces its
// value.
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

Query::Outcome Query::run(Batch* batch, bool rows, const RowSink* sink) const {
    // The text is parsed on every call. With rows set, anything but a SELECT is refused, and the
    // error quotes at most the first 200 characters.
    Statement st = sql::parse(sql_);
    if (rows && st.kind != Statement::Select)
        throw Error(
            QStringLiteral("Instructiunea nu intoarce inregistrari: %1").arg(sql_.left(200)));
    const QString path = resolvePath(st.table, folder_);
    Outcome out;
    switch (st.kind) {
    case Statement::Select:
        // A sink gets the rows one by one and the count is what it was handed; otherwise all rows
        // are collected and counted.
        if (sink) {
            out.count = streamSelect(st, path, params_, batch, *sink);
            return out;
        }
        out.rows = runSelect(st, path, params_, batch);
        out.count = out.rows.recordCount();
        return out;
    case Statement::Insert:
        out.count = runInsert(st, path, params_, batch);
        break;
    case Statement::Update:
        out.count = runUpdate(st, path, params_, batch);
        break;
    case Statement::Delete:
        out.count = runDelete(st, path, params_, batch);
        break;
    case Statement::Create:
        // CREATE takes no parameters.
        out.count = runCreate(st, path, batch);
        break;
    }
    // Writes return an empty rows set; only count carries their result.
    return out;
}

} // namespace corvalis::engine
