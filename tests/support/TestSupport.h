// Helpers shared by the tests: temporary folders, small file I/O, running
// our own command-line tools.
#pragma once

#include "core/Clock.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace corvalis::test {

QString dataPath(const QString& relative); // tests/data/<relative>
QByteArray readAll(const QString& path);
void writeAll(const QString& path, const QByteArray& bytes);
// A built program of ours (corvalis-cli, corvalis-backupd), or empty when not built.
QString toolPath(const QString& name);

struct ProcessResult {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};
// Runs `program` (a path, or a name found on PATH) to its end, or kills it
// after `timeoutMs`; exit code -1 when it crashed or was killed.
ProcessResult runProgram(const QString& program, const QStringList& args, int timeoutMs = 60000);
// Runs one of our built programs (see toolPath); throws when it is not built.
ProcessResult runTool(const QString& name, const QStringList& args, int timeoutMs = 60000);

// The program's clock set to one moment while this lives.
class FixedClock {
public:
    explicit FixedClock(const QDateTime& at) {
        setClock([at] { return at; });
    }
    ~FixedClock() { setClock({}); }
    FixedClock(const FixedClock&) = delete;
    FixedClock& operator=(const FixedClock&) = delete;
};

} // namespace corvalis::test
