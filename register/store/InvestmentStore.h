// The investments table Corvalis.dbf: create it, load a year or one position,
// count a year, save and delete positions, delete and copy a year. Stateless:
// every operation takes the data folder and opens its own statement. Failures
// raise Error with the Romanian text the windows show.
#pragma once

#include "register/model/Investitie.h"

#include <QString>
#include <optional>

namespace corvalis::store {

// Full path of the investments table in `folder`.
QString TablePath(const QString& folder);

// Creates the folder and the table when the table file is missing.
void EnsureTable(const QString& folder);

// Every position of `year`, ordered by IDINV.
TInvestitieList LoadYear(const QString& folder, int year);

// The position with IDINV `id` as it is stored now; nullopt when there is none
// (deleted meanwhile, or no table yet).
std::optional<TInvestitie> LoadPosition(const QString& folder, int id);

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

void DeletePosition(const QString& folder, int id);

// Rows deleted; all of them or none.
int DeleteYear(const QString& folder, int year);

// Copies every position of `source` into the empty year `target`, all or nothing.
void CopyYear(const QString& folder, int source, int target);

} // namespace corvalis::store
