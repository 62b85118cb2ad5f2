// The operations of other parts of the program that the start-up sequence and
// the main window call: the history table, the investments table, the table
// pack, the archive and the exit backup. `defaultServices()` wires the real
// ones; tests replace single entries with fakes. Every entry is always set.
#pragma once

#include "core/Clock.h"
#include "core/RunContext.h"
#include "history/HistoryLog.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

namespace corvalis {

class Prompter;
class ProgressSink;

struct Services {
    // Where "now" comes from (daily pack, exit backup name, date label): the
    // program's clock unless a test gives its own.
    Clock clock = [] { return corvalis::now(); };

    std::function<void(const RunContext&)> ensureLogTable;
    std::function<void(const RunContext&)> trimLog;
    std::function<void(const RunContext&, const QString& action)> appendLog;
    std::function<QVector<history::LogEntry>(const RunContext&)> loadLog;

    // Creates the investments table in a data folder when missing.
    std::function<void(const QString& dataFolder)> ensureInvestmentsTable;
    // Packs one table file: drops deleted rows, rewrites the file.
    std::function<void(const QString& tablePath)> packTable;

    // Unpacks an archive into a folder (the archive mode); its result is not checked.
    std::function<bool(const QString& archive, const QString& dataFolder)> openArchive;

    // The exit backup: a dated archive in `backupFolder`, or the opened archive
    // rewritten in archive mode. Shows its own messages.
    std::function<void(const RunContext&, const QString& backupFolder, Prompter&, ProgressSink&)>
        exitBackup;

    // Starts a program without waiting (the hand-over to the program's own name).
    std::function<bool(const QString& program, const QStringList& args, const QString& dir)>
        startDetached;
    // Tells the desktop that file types changed (after registering ".crv").
    std::function<void(const QString& dataHome)> notifyAssociations;
};

// The real operations.
Services defaultServices();

} // namespace corvalis
