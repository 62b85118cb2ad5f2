/*
 * Stores register positions in the table Corvalis.dbf in the data folder, one row per position,
 * and reads them back. Each row keeps the name split over NUME1, NUME2 and NUMELEN, a copy of the
 * classification fields taken from the model table, and the twelve amounts V00 to V15. Writes that
 * hand out ids open a Batch on the table, so the highest-id lookup, any emptiness check and the
 * inserts form one change that commits or is dropped whole. Reads stream rows through
 * PositionReader.
 */
#include "register/store/InvestmentStore.h"

#include "core/Error.h"
#include "dbf/Query.h"
#include "register/model/Classification.h"
#include "register/model/NameSearch.h"
#include "register/model/PositionRules.h"

#include <QDir>
#include <QFileInfo>
#include <functional>
#include <limits>
#include <optional>

namespace corvalis::store {
namespace {

using engine::Batch;
using engine::Query;
using engine::TableLock;

namespace msg {
const QString folder = QStringLiteral("Nu pot crea directorul pentru date.");
const QString unknownGroup = QStringLiteral("Incadrare necunoscuta la pozitia %1.");
const QString notSaved = QStringLiteral("Pozitia nu a putut fi salvata. Reincarcati lista.");
const QString gone = QStringLiteral("Pozitia nu mai exista. Reincarcati lista.");
const QString badYear = QStringLiteral("Anul ales nu este valid.");
const QString badTarget = QStringLiteral("Anul destinatie nu este valid.");
const QString targetFull = QStringLiteral("Exista deja date pentru anul destinatie.");
const QString nothing = QStringLiteral("Nu exista pozitii de copiat.");
const QString noIds = QStringLiteral("Nu mai pot aloca un ID nou pozitiei.");
// %1 is the table's file name, %2 the column and %3 the value as text.
const QString badValue =
    QStringLiteral("Tabela %1 are in coloana %2 valoarea %3, pe care programul nu o poate folosi.");
const QString badSort = QStringLiteral("Coloana de sortare %1 nu exista.");
} // namespace msg

// Paths go into the statement text itself, in double quotes, while every value goes in as a
// parameter.
QString quoted(const QString& path) {
    return u'"' + path + u'"';
}

// Row r and column c of AmountGrid: (0,1) gives "V01" and (1,5) gives "V15".
QString amountColumn(int r, int c) {
    return QStringLiteral("V%1%2").arg(r).arg(c);
}

// Column widths follow the rules: IDINV holds 10 digits (kMaxPositionId), each name half 254
// characters, and NUMELEN 4 digits for up to 508. The classification columns let the list
// statement filter by chapter and group in SQL.
QString createText(const QString& path) {
    QString s = QStringLiteral("CREATE TABLE ") + quoted(path) +
                QStringLiteral(" (IDINV DECIMAL(10,0), ANUL DECIMAL(4,0), GRUP DECIMAL(4,0), "
                               "LINIE DECIMAL(5,0), TIP CHAR(1), NUME1 CHAR(254), NUME2 CHAR(254), "
                               "NUMELEN DECIMAL(4,0), CAPITOL CHAR(5), GRUPA CHAR(1), CATEG "
                               "CHAR(1), SURSA CHAR(2), TITLU CHAR(5)");
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 6; ++c)
            s += QStringLiteral(", ") + amountColumn(r, c) + QStringLiteral(" DECIMAL(18,2)");
    return s + u')';
}

// Columns and parameters are built in the same order, so the nth column takes the nth parameter.
// :P00 to :P15 pair with V00 to V15, as setParams fills them.
QString insertText(const QString& path) {
    QString columns = QStringLiteral("IDINV,ANUL,GRUP,LINIE,TIP,NUME1,NUME2,NUMELEN,CAPITOL,GRUPA,"
                                     "CATEG,SURSA,TITLU");
    QString params = QStringLiteral(":ID,:AN,:GR,:LN,:TP,:N1,:N2,:NL,:CAP,:GA,:CA,:SU,:TI");
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 6; ++c) {
            columns += u',' + amountColumn(r, c);
            params += QStringLiteral(",:P%1%2").arg(r).arg(c);
        }
    return QStringLiteral("INSERT INTO ") + quoted(path) + QStringLiteral(" (") + columns +
           QStringLiteral(") VALUES (") + params + u')';
}

// IDINV is never changed here; it only selects the row.
QString updateText(const QString& path) {
    QString s = QStringLiteral("UPDATE ") + quoted(path) +
                QStringLiteral(" SET ANUL=:AN,GRUP=:GR,LINIE=:LN,TIP=:TP,NUME1=:N1,NUME2=:N2,"
                               "NUMELEN=:NL,CAPITOL=:CAP,GRUPA=:GA,CATEG=:CA,SURSA=:SU,TITLU=:TI");
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 6; ++c)
            s += u',' + amountColumn(r, c) + QStringLiteral("=:P%1%2").arg(r).arg(c);
    return s + QStringLiteral(" WHERE IDINV=:ID");
}

void setParams(Query& q, const TInvestitie& p) {
    const Classification& k = classification(p.GRUP);
    q.setInteger(QStringLiteral("ID"), p.IDINV);
    q.setInteger(QStringLiteral("AN"), p.ANUL);
    q.setInteger(QStringLiteral("GR"), p.GRUP);
    q.setInteger(QStringLiteral("LN"), p.LINIE);
    q.setText(QStringLiteral("TP"), p.TIP);
    const rules::NameParts name = rules::SplitName(p.NUME);
    q.setText(QStringLiteral("N1"), name.first);
    q.setText(QStringLiteral("N2"), name.second);
    q.setInteger(QStringLiteral("NL"), name.length);
    q.setText(QStringLiteral("CAP"), QString::fromUtf16(k.CAPITOL));
    q.setText(QStringLiteral("GA"), QString::fromUtf16(k.GRUPA));
    q.setText(QStringLiteral("CA"), QString::fromUtf16(k.CATEG));
    q.setText(QStringLiteral("SU"), QString::fromUtf16(k.SURSA));
    q.setText(QStringLiteral("TI"), QString::fromUtf16(k.TITLU));
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 6; ++c)
            q.setNumber(QStringLiteral("P%1%2").arg(r).arg(c), p.V[r][c]);
}

// The next free id inside the caller's batch.
qint64 nextId(Batch& batch) {
    // A negative maximum, or one already at kMaxPositionId, raises noIds. Otherwise the next id is
    // one past it: a highest id of 41 gives 42.
    const qint64 max = engine::MaxInteger(batch.table(), QStringLiteral("IDINV"), &batch);
    if (max < 0 || max >= rules::kMaxPositionId)
        throw Error(msg::noIds);
    return max + 1;
}

void insertRow(Batch& batch, const TInvestitie& p) {
    Query q(insertText(batch.table()));
    setParams(q, p);
    // Any count other than one row written counts as a failed save.
    if (q.execute(batch) != 1)
        throw Error(msg::notSaved);
}

// Inserts every position with consecutive new ids inside the caller's batch.
void insertAll(Batch& batch, TInvestitieList& positions) {
    // The whole id range is checked before the first insert. A highest id of 9999999997 with three
    // positions would need up to 10000000000, so nothing is written. Ids are written into the
    // caller's list as the rows go in.
    const qint64 first = nextId(batch);
    if (first + positions.size() - 1 > rules::kMaxPositionId)
        throw Error(msg::noIds);
    qint64 inserted = 0;
    for (TInvestitie& p : positions) {
        p.IDINV = first + inserted;
        insertRow(batch, p);
        ++inserted;
    }
}

QString countText(const QString& path) {
    return QStringLiteral("SELECT COUNT(*) AS NR FROM ") + quoted(path) +
           QStringLiteral(" WHERE ANUL=:AN");
}

// The rows of `year` in the table at `path` (which must exist).
int rowsOfYear(const QString& path, int year) {
    Query q(countText(path));
    q.setInteger(QStringLiteral("AN"), year);
    return int(q.open().asInteger(QStringLiteral("NR")));
}

bool yearHasRows(Batch& batch, int year) {
    Query q(countText(batch.table()));
    q.setInteger(QStringLiteral("AN"), year);
    // Counting through the batch makes the check part of the same change as the inserts that
    // follow it.
    return q.open(batch).asInteger(QStringLiteral("NR")) > 0;
}

// Ordered by IDINV, so a year is read, and copied, in the order its ids were handed out.
QString yearText(const QString& path) {
    return QStringLiteral("SELECT * FROM ") + quoted(path) +
           QStringLiteral(" WHERE ANUL=:AN ORDER BY IDINV");
}

// Reads positions from the rows of a "SELECT *" on the table at `path`.
// Every integer is read whole and checked against what the program holds it
// in: an id past 2^32 stays that id, never the id of another row.
class PositionReader {
public:
    explicit PositionReader(const QString& path) : path_(path) {}

    // Column indexes are looked up on the first row and reused for the rest. IDINV must be in
    // 1..kMaxPositionId and the other integers must fit an int. A row with a GRUP outside 1..30
    // raises unknownGroup, naming its id, before any amount is read.
    void read(const engine::RowView& row, TInvestitie& p) {
        if (cId_ < 0)
            bind(row);
        constexpr qint64 kIntMin = std::numeric_limits<int>::min();
        constexpr qint64 kIntMax = std::numeric_limits<int>::max();
        p.IDINV = whole(row, cId_, 1, rules::kMaxPositionId);
        p.ANUL = int(whole(row, cAnul_, kIntMin, kIntMax));
        p.GRUP = int(whole(row, cGrup_, kIntMin, kIntMax));
        p.LINIE = int(whole(row, cLinie_, kIntMin, kIntMax));
        p.TIP = row.value(cTip_).toText().trimmed();
        const qint64 len = row.value(cLen_).toInteger();
        p.NUME = rules::JoinName(row.value(cN1_).toText(), row.value(cN2_).toText(), len);
        if (p.GRUP < 1 || p.GRUP > kClassificationCount)
            throw Error(msg::unknownGroup.arg(p.IDINV));
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 6; ++c)
                p.V[r][c] = row.value(cV_[r][c]).toAmount();
    }

private:
    void bind(const engine::RowView& row) {
        cId_ = row.fieldIndex(QStringLiteral("IDINV"));
        cAnul_ = row.fieldIndex(QStringLiteral("ANUL"));
        cGrup_ = row.fieldIndex(QStringLiteral("GRUP"));
        cLinie_ = row.fieldIndex(QStringLiteral("LINIE"));
        cTip_ = row.fieldIndex(QStringLiteral("TIP"));
        cLen_ = row.fieldIndex(QStringLiteral("NUMELEN"));
        cN1_ = row.fieldIndex(QStringLiteral("NUME1"));
        cN2_ = row.fieldIndex(QStringLiteral("NUME2"));
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 6; ++c)
                cV_[r][c] = row.fieldIndex(amountColumn(r, c));
        // Only these columns are checked, with V15 standing for the amount columns. On failure
        // cId_ goes back to -1, so the next read binds again instead of using the partial indexes.
        for (int c : {cId_, cAnul_, cGrup_, cLinie_, cTip_, cLen_, cN1_, cN2_, cV_[1][5]})
            if (c < 0) {
                cId_ = -1;
                throw Error(QStringLiteral("Tabela %1 nu are structura asteptata.").arg(path_));
            }
    }
    qint64 whole(const engine::RowView& row, int column, qint64 lowest, qint64 highest) const {
        const engine::Value v = row.value(column);
        const qint64 n = v.toInteger();
        // A value with a fractional part, or one outside lowest..highest, raises badValue. For
        // IDINV, 12.5 or 0 is refused rather than rounded or cut.
        if (v.toAmount().raw() % Amount::kScale != 0 || n < lowest || n > highest)
            throw Error(msg::badValue.arg(QFileInfo(path_).fileName(), row.column(column).name,
                                          v.toText()));
        return n;
    }

    QString path_;
    int cId_ = -1, cAnul_ = -1, cGrup_ = -1, cLinie_ = -1, cTip_ = -1, cLen_ = -1, cN1_ = -1,
        cN2_ = -1;
    int cV_[2][6] = {};
};

// Hands each position `q` selects (a "SELECT *" on the table at `path`) to
// `each` as the table is read, inside `batch` when one is given.
void streamPositions(const Query& q, const QString& path, engine::Batch* batch,
                     const std::function<void(const TInvestitie&)>& each) {
    // One TInvestitie is reused for every row, so `each` sees a value that the next row
    // overwrites. positionsOf keeps the rows by copying them into its list.
    PositionReader reader(path);
    TInvestitie p;
    const engine::RowSink sink = [&](const engine::RowView& row) {
        reader.read(row, p);
        each(p);
        return true;
    };
    if (batch)
        q.stream(*batch, sink);
    else
        q.stream(sink);
}

TInvestitieList positionsOf(const Query& q, const QString& path, engine::Batch* batch = nullptr) {
    TInvestitieList list;
    streamPositions(q, path, batch, [&](const TInvestitie& p) { list.append(p); });
    return list;
}

// Stores `positions` as one change: they appear together at its commit, or
// not at all (an error, a killed process), and keep no id then. With
// `emptyYear`, the year is checked in the same change, so two imports started
// together cannot both find it empty; false when it was not.
bool insertTogether(const QString& folder, TInvestitieList& positions,
                    std::optional<int> emptyYear) {
    // The table is created before the batch opens on it.
    EnsureTable(folder);
    try {
        Batch batch(TablePath(folder));
        // When the target year already holds rows, nothing has been inserted yet.
        if (emptyYear && yearHasRows(batch, *emptyYear))
            return false;
        insertAll(batch, positions);
        batch.commit();
    } catch (...) {
        // The rows were never committed, so the ids written into the list are taken back. A retry
        // then asks for fresh ones.
        for (TInvestitie& p : positions)
            p.IDINV = 0;
        throw;
    }
    return true;
}

} // namespace

QString TablePath(const QString& folder) {
    QString f = folder;
    if (!f.endsWith(u'/'))
        f += u'/';
    return f + QStringLiteral("Corvalis.dbf");
}

void EnsureTable(const QString& folder) {
    const QString path = TablePath(folder);
    // An existing table, the common case, returns without taking a lock.
    if (engine::TableExists(path))
        return;
    if (!QDir().mkpath(folder))
        throw Error(msg::folder);
    // Two programs may start on a new folder at once: decide under the lock.
    TableLock lock(path, TableLock::Exclusive);
    // Checked again under the lock, because another program may have created the table between the
    // first check and the lock.
    if (engine::TableExists(path))
        return;
    Query(createText(path)).execute();
}

void ForEachOfYear(const QString& folder, int year,
                   const std::function<void(const TInvestitie&)>& each) {
    // Rows arrive in IDINV order, each valid only during its call of `each`.
    EnsureTable(folder);
    const QString path = TablePath(folder);
    Query q(yearText(path));
    q.setInteger(QStringLiteral("AN"), year);
    streamPositions(q, path, nullptr, each);
}

TInvestitieList LoadYear(const QString& folder, int year) {
    TInvestitieList list;
    ForEachOfYear(folder, year, [&](const TInvestitie& p) { list.append(p); });
    return list;
}

QString ListStatement(const QString& tablePath, const PositionFilter& filter) {
    static const QStringList columns = [] {
        QStringList names = {
            QStringLiteral("IDINV"), QStringLiteral("ANUL"),    QStringLiteral("GRUP"),
            QStringLiteral("LINIE"), QStringLiteral("TIP"),     QStringLiteral("NUME1"),
            QStringLiteral("NUME2"), QStringLiteral("NUMELEN"), QStringLiteral("CAPITOL"),
            QStringLiteral("GRUPA"), QStringLiteral("CATEG"),   QStringLiteral("SURSA"),
            QStringLiteral("TITLU")};
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 6; ++c)
                names.append(amountColumn(r, c));
        return names;
    }();
    // The sort column goes into the statement text rather than a parameter, so only the table's
    // own column names are let through; any other raises badSort. IDINV after it keeps rows with
    // equal sort values in a fixed order.
    if (!columns.contains(filter.sortColumn))
        throw Error(msg::badSort.arg(filter.sortColumn));
    QString sql =
        QStringLiteral("SELECT * FROM ") + quoted(tablePath) + QStringLiteral(" WHERE ANUL=:AN");
    if (!filter.capitol.isEmpty())
        sql += QStringLiteral(" AND CAPITOL=:CAP");
    if (!filter.grupa.isEmpty())
        sql += QStringLiteral(" AND GRUPA=:GA");
    return sql + QStringLiteral(" ORDER BY ") + filter.sortColumn + QStringLiteral(",IDINV");
}

ListedPositions ListPositions(const QString& folder, const PositionFilter& filter) {
    EnsureTable(folder);
    const QString path = TablePath(folder);
    Query q(ListStatement(path, filter));
    q.setInteger(QStringLiteral("AN"), filter.year);
    if (!filter.capitol.isEmpty())
        q.setText(QStringLiteral("CAP"), filter.capitol);
    // Only the first character is bound, since GRUPA is CHAR(1).
    if (!filter.grupa.isEmpty())
        q.setText(QStringLiteral("GA"), filter.grupa.left(1));
    // The search runs on the rows rather than in the statement: the engine's
    // LIKE compares letters exactly, and a name must be found however its
    // Romanian letters were typed. Each stored half is searched alone. Only
    // what the list shows is kept of a row.
    const NameSearch search(filter.search);
    ListedPositions found;
    streamPositions(q, path, nullptr, [&](const TInvestitie& p) {
        // Each half of the split name is searched alone, as NameSearch expects. A typed text that
        // runs across character 254 is not found.
        if (!search.isEmpty()) {
            const rules::NameParts name = rules::SplitName(p.NUME);
            if (!search.matches(name.first, name.second))
                return;
        }
        QByteArray name = p.NUME.toUtf8();
        name.squeeze(); // the conversion leaves room for three bytes a letter
        found.append({p.IDINV, p.GRUP, p.V[0][1], p.V[1][1], std::move(name)});
    });
    found.squeeze();
    return found;
}

// Selects the same group, the same or an earlier year, and leaves the given position out, newest
// year first. An unsaved position passes id 0, which no stored row has, so nothing is left out.
QString EarlierNamesStatement(const QString& tablePath) {
    return QStringLiteral("SELECT IDINV,ANUL,NUME1,NUME2,NUMELEN FROM ") + quoted(tablePath) +
           QStringLiteral(" WHERE GRUP=:GR AND ANUL<=:AN AND IDINV<>:ID"
                          " ORDER BY ANUL DESC,IDINV DESC");
}

QVector<EarlierName> FindEarlierNames(const QString& folder, int grup, int year, qint64 excludedId,
                                      const QString& search) {
    const QString path = TablePath(folder);
    Query q(EarlierNamesStatement(path));
    q.setInteger(QStringLiteral("GR"), grup);
    q.setInteger(QStringLiteral("AN"), year);
    q.setInteger(QStringLiteral("ID"), excludedId);
    const NameSearch wanted(search);
    QVector<EarlierName> names;
    q.stream([&](const engine::RowView& row) {
        const QString first = row.field(QStringLiteral("NUME1")).toText();
        const QString second = row.field(QStringLiteral("NUME2")).toText();
        // The halves are matched before they are joined, so only matching rows go through
        // JoinName.
        if (wanted.matches(first, second))
            names.append(
                {row.field(QStringLiteral("IDINV")).toInteger(),
                 int(row.field(QStringLiteral("ANUL")).toInteger()),
                 rules::JoinName(first, second, row.field(QStringLiteral("NUMELEN")).toInteger())});
        return true;
    });
    return names;
}

std::optional<TInvestitie> LoadPosition(const QString& folder, qint64 id) {
    const QString path = TablePath(folder);
    // An id of 0 or less, or no table yet, returns nothing without running a statement. A row that
    // breaks PositionReader's checks raises an error instead.
    if (id <= 0 || !engine::TableExists(path))
        return std::nullopt;
    Query q(QStringLiteral("SELECT * FROM ") + quoted(path) + QStringLiteral(" WHERE IDINV=:ID"));
    q.setInteger(QStringLiteral("ID"), id);
    const TInvestitieList found = positionsOf(q, path);
    if (found.isEmpty())
        return std::nullopt;
    return found.first();
}

int CountYear(const QString& folder, int year) {
    const QString path = TablePath(folder);
    // No table means no rows, and the table is not created just for a count.
    return engine::TableExists(path) ? rowsOfYear(path, year) : 0;
}

void SavePosition(const QString& folder, TInvestitie& position) {
    // Validation comes before any table access, so setParams can index the model with GRUP, and a
    // broken position changes nothing.
    rules::RequireValid(position);
    EnsureTable(folder);
    const QString path = TablePath(folder);
    // An id of 0 means insert with a new id; any other id means update of that row.
    const bool isNew = position.IDINV == 0;
    try {
        // The highest id and the insert are one change under one exclusive
        // lock, so two workstations never hand out the same id.
        Batch batch(path);
        if (isNew) {
            position.IDINV = nextId(batch);
            insertRow(batch, position);
        } else {
            Query q(updateText(path));
            setParams(q, position);
            // Zero rows updated means no row has this id, and the save is refused.
            if (q.execute(batch) != 1)
                throw Error(msg::notSaved);
        }
        batch.commit();
    } catch (...) {
        // A new position gets its 0 back, so a retry inserts rather than updating a row that was
        // never committed.
        if (isNew)
            position.IDINV = 0;
        throw;
    }
}

void SaveNewPositions(const QString& folder, TInvestitieList& positions) {
    // Every position is validated before any is stored. An empty list returns without touching the
    // table.
    for (const TInvestitie& p : positions)
        rules::RequireValid(p);
    if (!positions.isEmpty())
        insertTogether(folder, positions, std::nullopt);
}

bool SaveNewPositionsIntoEmptyYear(const QString& folder, int year, TInvestitieList& positions) {
    // Returns false, with nothing stored, when `year` already holds rows.
    for (const TInvestitie& p : positions)
        rules::RequireValid(p);
    return insertTogether(folder, positions, year);
}

void DeletePosition(const QString& folder, qint64 id) {
    Query q(QStringLiteral("DELETE FROM ") + quoted(TablePath(folder)) +
            QStringLiteral(" WHERE IDINV=:ID"));
    q.setInteger(QStringLiteral("ID"), id);
    // Exactly one row must go; none raises gone.
    if (q.execute() != 1)
        throw Error(msg::gone);
}

int DeleteYear(const QString& folder, int year) {
    // A year outside 2000..2100 is refused. No table yet gives 0; otherwise the result is the
    // count of rows removed.
    if (!rules::IsBudgetYear(year))
        throw Error(msg::badYear);
    const QString path = TablePath(folder);
    if (!engine::TableExists(path))
        return 0;
    Query q(QStringLiteral("DELETE FROM ") + quoted(path) + QStringLiteral(" WHERE ANUL=:AN"));
    q.setInteger(QStringLiteral("AN"), year);
    return q.execute();
}

void CopyYear(const QString& folder, int source, int target) {
    // The target must come after the source and not past 2100: 2024 to 2025 passes, but 2025 to
    // 2025 does not.
    if (source >= target || target > rules::kLastYear)
        throw Error(msg::badTarget);
    EnsureTable(folder);
    // One change over the whole copy: nobody adds to the target year between
    // the check that it is empty and the copies.
    const QString path = TablePath(folder);
    Batch batch(path);
    // The target is checked inside the batch, before the source is read.
    if (yearHasRows(batch, target))
        throw Error(msg::targetFull);
    Query q(yearText(path));
    q.setInteger(QStringLiteral("AN"), source);
    TInvestitieList positions = positionsOf(q, path, &batch);
    if (positions.isEmpty())
        throw Error(msg::nothing);
    for (TInvestitie& p : positions) {
        // Copies become new positions, with id 0 and the target year, before validation sees them.
        p.IDINV = 0;
        p.ANUL = target;
    }
    // All or nothing: every copy is checked before the first is written.
    for (const TInvestitie& p : positions)
        rules::RequireValid(p);
    // New ids follow the source's IDINV order. An error before the commit leaves nothing of the
    // copy in the table.
    insertAll(batch, positions);
    batch.commit();
}

} // namespace corvalis::store
