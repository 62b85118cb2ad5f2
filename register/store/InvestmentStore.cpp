#include "register/store/InvestmentStore.h"

#include "core/Error.h"
#include "dbf/Query.h"
#include "register/model/Classification.h"
#include "register/model/NameSearch.h"
#include "register/model/PositionRules.h"

#include <QDir>
#include <QFileInfo>
#include <limits>

namespace corvalis::store {
namespace {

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
const QString badValue =
    QStringLiteral("Tabela %1 are in coloana %2 valoarea %3, pe care programul nu o poate folosi.");
const QString badSort = QStringLiteral("Coloana de sortare %1 nu exista.");
} // namespace msg

QString quoted(const QString& path) {
    return u'"' + path + u'"';
}

QString amountColumn(int r, int c) {
    return QStringLiteral("V%1%2").arg(r).arg(c);
}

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

// The next free id under the caller's exclusive lock.
qint64 nextId(const QString& path) {
    const qint64 max = engine::MaxInteger(path, QStringLiteral("IDINV"));
    if (max < 0 || max >= rules::kMaxPositionId)
        throw Error(msg::noIds);
    return max + 1;
}

void insertRow(const QString& path, const TInvestitie& p) {
    Query q(insertText(path));
    setParams(q, p);
    if (q.execute() != 1)
        throw Error(msg::notSaved);
}

// Inserts every position with consecutive new ids; the caller holds the
// table's exclusive lock.
void insertAll(const QString& path, TInvestitieList& positions) {
    const qint64 first = nextId(path);
    if (first + positions.size() - 1 > rules::kMaxPositionId)
        throw Error(msg::noIds);
    qint64 inserted = 0;
    for (TInvestitie& p : positions) {
        p.IDINV = first + inserted;
        insertRow(path, p);
        ++inserted;
    }
}

// The rows of `year` in the table at `path` (which must exist).
int rowsOfYear(const QString& path, int year) {
    Query q(QStringLiteral("SELECT COUNT(*) AS NR FROM ") + quoted(path) +
            QStringLiteral(" WHERE ANUL=:AN"));
    q.setInteger(QStringLiteral("AN"), year);
    return int(q.open().asInteger(QStringLiteral("NR")));
}

bool yearHasRows(const QString& path, int year) {
    return rowsOfYear(path, year) > 0;
}

// The positions of an opened "SELECT *" on the table, in the result's order.
TInvestitieList positionsOf(const engine::ResultSet& rs, const QString& path) {
    const int cId = rs.fieldIndex(QStringLiteral("IDINV")),
              cAnul = rs.fieldIndex(QStringLiteral("ANUL")),
              cGrup = rs.fieldIndex(QStringLiteral("GRUP")),
              cLinie = rs.fieldIndex(QStringLiteral("LINIE")),
              cTip = rs.fieldIndex(QStringLiteral("TIP")),
              cLen = rs.fieldIndex(QStringLiteral("NUMELEN")),
              cN1 = rs.fieldIndex(QStringLiteral("NUME1")),
              cN2 = rs.fieldIndex(QStringLiteral("NUME2"));
    int cV[2][6];
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 6; ++c)
            cV[r][c] = rs.fieldIndex(amountColumn(r, c));
    for (int c : {cId, cAnul, cGrup, cLinie, cTip, cLen, cN1, cN2, cV[1][5]})
        if (c < 0)
            throw Error(QStringLiteral("Tabela %1 nu are structura asteptata.").arg(path));
    // Every integer is read whole and checked against what the program holds
    // it in: an id past 2^32 stays that id, never the id of another row.
    auto whole = [&](int row, int column, qint64 lowest, qint64 highest) {
        const engine::Value v = rs.value(row, column);
        const qint64 n = v.toInteger();
        if (v.toAmount().raw() % Amount::kScale != 0 || n < lowest || n > highest)
            throw Error(
                msg::badValue.arg(QFileInfo(path).fileName(), rs.column(column).name, v.toText()));
        return n;
    };
    constexpr qint64 kIntMin = std::numeric_limits<int>::min();
    constexpr qint64 kIntMax = std::numeric_limits<int>::max();
    TInvestitieList list;
    list.reserve(rs.recordCount());
    for (int row = 0; row < rs.recordCount(); ++row) {
        TInvestitie p;
        p.IDINV = whole(row, cId, 1, rules::kMaxPositionId);
        p.ANUL = int(whole(row, cAnul, kIntMin, kIntMax));
        p.GRUP = int(whole(row, cGrup, kIntMin, kIntMax));
        p.LINIE = int(whole(row, cLinie, kIntMin, kIntMax));
        p.TIP = rs.value(row, cTip).toText().trimmed();
        const qint64 len = rs.value(row, cLen).toInteger();
        p.NUME = rules::JoinName(rs.value(row, cN1).toText(), rs.value(row, cN2).toText(), len);
        if (p.GRUP < 1 || p.GRUP > kClassificationCount)
            throw Error(msg::unknownGroup.arg(p.IDINV));
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 6; ++c)
                p.V[r][c] = rs.value(row, cV[r][c]).toAmount();
        list.append(std::move(p));
    }
    return list;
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
    if (engine::TableExists(path))
        return;
    if (!QDir().mkpath(folder))
        throw Error(msg::folder);
    // Two programs may start on a new folder at once: decide under the lock.
    TableLock lock(path, TableLock::Exclusive);
    if (engine::TableExists(path))
        return;
    Query(createText(path)).execute();
}

TInvestitieList LoadYear(const QString& folder, int year) {
    EnsureTable(folder);
    const QString path = TablePath(folder);
    Query q(QStringLiteral("SELECT * FROM ") + quoted(path) +
            QStringLiteral(" WHERE ANUL=:AN ORDER BY IDINV"));
    q.setInteger(QStringLiteral("AN"), year);
    return positionsOf(q.open(), path);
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

TInvestitieList ListPositions(const QString& folder, const PositionFilter& filter) {
    EnsureTable(folder);
    const QString path = TablePath(folder);
    Query q(ListStatement(path, filter));
    q.setInteger(QStringLiteral("AN"), filter.year);
    if (!filter.capitol.isEmpty())
        q.setText(QStringLiteral("CAP"), filter.capitol);
    if (!filter.grupa.isEmpty())
        q.setText(QStringLiteral("GA"), filter.grupa.left(1));
    TInvestitieList positions = positionsOf(q.open(), path);
    const NameSearch search(filter.search);
    if (search.isEmpty())
        return positions;
    // The search runs on the rows rather than in the statement: the engine's
    // LIKE compares letters exactly, and a name must be found however its
    // Romanian letters were typed. Each stored half is searched alone.
    TInvestitieList found;
    for (TInvestitie& p : positions) {
        const rules::NameParts name = rules::SplitName(p.NUME);
        if (search.matches(name.first, name.second))
            found.append(std::move(p));
    }
    return found;
}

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
    engine::ResultSet rs = q.open();
    const NameSearch wanted(search);
    QVector<EarlierName> names;
    for (rs.first(); !rs.eof(); rs.next()) {
        const QString first = rs.asText(QStringLiteral("NUME1"));
        const QString second = rs.asText(QStringLiteral("NUME2"));
        if (!wanted.matches(first, second))
            continue;
        names.append({rs.asInteger(QStringLiteral("IDINV")),
                      int(rs.asInteger(QStringLiteral("ANUL"))),
                      rules::JoinName(first, second, rs.asInteger(QStringLiteral("NUMELEN")))});
    }
    return names;
}

std::optional<TInvestitie> LoadPosition(const QString& folder, qint64 id) {
    const QString path = TablePath(folder);
    if (id <= 0 || !engine::TableExists(path))
        return std::nullopt;
    Query q(QStringLiteral("SELECT * FROM ") + quoted(path) + QStringLiteral(" WHERE IDINV=:ID"));
    q.setInteger(QStringLiteral("ID"), id);
    const TInvestitieList found = positionsOf(q.open(), path);
    if (found.isEmpty())
        return std::nullopt;
    return found.first();
}

int CountYear(const QString& folder, int year) {
    const QString path = TablePath(folder);
    return engine::TableExists(path) ? rowsOfYear(path, year) : 0;
}

void SavePosition(const QString& folder, TInvestitie& position) {
    rules::RequireValid(position);
    EnsureTable(folder);
    const QString path = TablePath(folder);
    const bool isNew = position.IDINV == 0;
    try {
        // The highest id and the insert happen under one exclusive lock, so two
        // workstations never hand out the same id.
        TableLock lock(path, TableLock::Exclusive);
        if (isNew) {
            position.IDINV = nextId(path);
            insertRow(path, position);
        } else {
            Query q(updateText(path));
            setParams(q, position);
            if (q.execute() != 1)
                throw Error(msg::notSaved);
        }
    } catch (...) {
        if (isNew)
            position.IDINV = 0;
        throw;
    }
}

void SaveNewPositions(const QString& folder, TInvestitieList& positions) {
    for (const TInvestitie& p : positions)
        rules::RequireValid(p);
    if (positions.isEmpty())
        return;
    EnsureTable(folder);
    const QString path = TablePath(folder);
    try {
        // One exclusive lock, one change: the rows appear together when the
        // lock is released, or not at all (an error, a killed process).
        TableLock lock(path, TableLock::Exclusive);
        insertAll(path, positions);
    } catch (...) {
        for (TInvestitie& p : positions)
            p.IDINV = 0;
        throw;
    }
}

bool SaveNewPositionsIntoEmptyYear(const QString& folder, int year, TInvestitieList& positions) {
    for (const TInvestitie& p : positions)
        rules::RequireValid(p);
    EnsureTable(folder);
    const QString path = TablePath(folder);
    try {
        // The year is checked under the same exclusive lock that stores the
        // rows, so two imports started together cannot both find it empty.
        TableLock lock(path, TableLock::Exclusive);
        if (yearHasRows(path, year))
            return false;
        insertAll(path, positions);
    } catch (...) {
        for (TInvestitie& p : positions)
            p.IDINV = 0;
        throw;
    }
    return true;
}

void DeletePosition(const QString& folder, qint64 id) {
    Query q(QStringLiteral("DELETE FROM ") + quoted(TablePath(folder)) +
            QStringLiteral(" WHERE IDINV=:ID"));
    q.setInteger(QStringLiteral("ID"), id);
    if (q.execute() != 1)
        throw Error(msg::gone);
}

int DeleteYear(const QString& folder, int year) {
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
    if (source >= target || target > rules::kLastYear)
        throw Error(msg::badTarget);
    EnsureTable(folder);
    // One exclusive lock over the whole copy: nobody adds to the target year
    // between the check that it is empty and the copies.
    TableLock lock(TablePath(folder), TableLock::Exclusive);
    if (yearHasRows(TablePath(folder), target))
        throw Error(msg::targetFull);
    TInvestitieList positions = LoadYear(folder, source);
    if (positions.isEmpty())
        throw Error(msg::nothing);
    for (TInvestitie& p : positions) {
        p.IDINV = 0;
        p.ANUL = target;
    }
    // All or nothing: every copy is checked before the first is written.
    SaveNewPositions(folder, positions);
}

} // namespace corvalis::store
