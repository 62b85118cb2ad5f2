// The investments table Corvalis.dbf: every statement on it lives here. Create
// it, load a year, a filtered list or one position, find earlier names, count
// a year, save and delete positions, delete and copy a year. Stateless: every
// operation takes the data folder and opens its own statement. Failures raise
// Error with the Romanian text the windows show. Ids and every integer column
// are read whole (an id past what an int holds stays that id); a value the
// program cannot hold is refused, never wrapped.
#pragma once

#include "register/model/Investitie.h"

#include <QByteArray>
#include <QString>
#include <QVector>
#include <functional>
#include <optional>

namespace corvalis::store {

// Full path of the investments table in `folder`.
QString TablePath(const QString& folder);

// Creates the folder and the table when the table file is missing.
void EnsureTable(const QString& folder);

// Every position of `year`, ordered by IDINV.
TInvestitieList LoadYear(const QString& folder, int year);

// The same positions handed to `each` one at a time while the table is read:
// nothing of a row is kept once `each` returns, so memory does not grow with
// the year. A row the program cannot read raises Error when it is reached,
// after the rows before it were handed over. `each` must not write to the
// table (the table is held for reading meanwhile).
void ForEachOfYear(const QString& folder, int year,
                   const std::function<void(const TInvestitie&)>& each);

// What the register window lists: the year, the name search, the chapter and
// group filters and the sort column.
struct PositionFilter {
    int year = 0;
    QString search;  // as typed; matched by NameSearch
    QString capitol; // chosen chapter, empty for all
    QString grupa;   // "A", "B" or "C"; empty for all
    QString sortColumn = QStringLiteral("IDINV");
};

// "SELECT * FROM "<path>" WHERE ANUL=:AN [chapter] [group] ORDER BY <sort>,IDINV".
// The name search is not part of it: ListPositions applies it to the rows. A
// sort column that is not one of the table's is refused.
QString ListStatement(const QString& tablePath, const PositionFilter& filter);

// One row of the register window's list: what the grid shows of a position
// and what the window asks of it. A few dozen bytes and the name.
struct ListedPosition {
    qint64 IDINV = 0;
    int GRUP = 0;
    Amount budgetI;  // V01
    Amount budgetII; // V11
    QByteArray name; // the whole name, UTF-8
};
using ListedPositions = QVector<ListedPosition>;

// The positions `filter` asks for, in its order (the table is created first
// when missing). Every row of the year is read and checked as LoadYear does;
// only the listed ones are kept, each as a ListedPosition.
ListedPositions ListPositions(const QString& folder, const PositionFilter& filter);

// A name saved before, for the picker.
struct EarlierName {
    qint64 IDINV = 0;
    int ANUL = 0;
    QString name;
};
QString EarlierNamesStatement(const QString& tablePath);
// Positions of classification `grup` up to `year`, except `excludedId`, whose
// name holds `search` (as NameSearch matches it; empty: all), newest year
// first and newest id first.
QVector<EarlierName> FindEarlierNames(const QString& folder, int grup, int year, qint64 excludedId,
                                      const QString& search);

// The position with IDINV `id` as it is stored now; nullopt when there is none
// (deleted meanwhile, or no table yet).
std::optional<TInvestitie> LoadPosition(const QString& folder, qint64 id);

// How many positions `year` has, whatever any filter shows; 0 without a table.
int CountYear(const QString& folder, int year);

// Validates and inserts (IDINV 0: receives its new id) or updates the position.
// On failure a new position keeps IDINV 0 and the table is unchanged.
void SavePosition(const QString& folder, TInvestitie& position);

// Saves many new positions at once under one table lock, reading the highest
// id once. Each gets its id. All or nothing: on failure, or when the process
// is killed, none of them is in the table (and each keeps IDINV 0).
void SaveNewPositions(const QString& folder, TInvestitieList& positions);

// The same for the workbook import into `year`: stores only when the year
// holds no position, checked under the same lock as the write. False (and
// nothing stored) when the year has data.
bool SaveNewPositionsIntoEmptyYear(const QString& folder, int year, TInvestitieList& positions);

void DeletePosition(const QString& folder, qint64 id);

// Rows deleted; all of them or none.
int DeleteYear(const QString& folder, int year);

// Copies every position of `source` into the empty year `target`, all or nothing.
void CopyYear(const QString& folder, int source, int target);

} // namespace corvalis::store
