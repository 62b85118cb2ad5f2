/*
 * Provides file and process helpers for tests: reading and writing whole files, finding test data
 * and built tools, and running a program with a timeout. Failing to read, write or find a tool
 * throws std::runtime_error, so the test stops with the path in the message.
 */
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <stdexcept>

#ifndef CORVALIS_TEST_DATA
// With no data folder given by the build, dataPath gives "/" followed by the relative path.
#define CORVALIS_TEST_DATA ""
#endif

namespace corvalis::test {

QString dataPath(const QString& relative) {
    return QString::fromUtf8(CORVALIS_TEST_DATA) + u'/' + relative;
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return f.readAll();
}

void writeAll(const QString& path, const QByteArray& bytes) {
    // Creates any missing parent folders first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

// Looks in the build folder first, then next to the test binary, trying tools/ and the folder
// itself in each. The first executable found wins, and an empty string means none was found.
QString toolPath(const QString& name) {
    QString build = qEnvironmentVariable("CORVALIS_BUILD_DIR");
    QStringList candidates;
    if (!build.isEmpty())
        candidates << build + QStringLiteral("/tools/") + name << build + u'/' + name;
    const QString here = QCoreApplication::applicationDirPath();
    candidates << here + QStringLiteral("/../tools/") + name << here + u'/' + name;
    for (const QString& c : candidates)
        if (QFileInfo(c).isExecutable())
            return QFileInfo(c).absoluteFilePath();
    return {};
}

ProcessResult runProgram(const QString& program, const QStringList& args, int timeoutMs) {
    ProcessResult r;
    QProcess p;
    p.start(program, args);
    // On timeout the program is killed and reaped before its output is read.
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
    }
    // A crash or a kill gives -1, which keeps it apart from the program's own exit codes.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

ProcessResult runTool(const QString& name, const QStringList& args, int timeoutMs) {
    const QString path = toolPath(name);
    if (path.isEmpty())
        throw std::runtime_error("tool not built: " + name.toStdString());
    return runProgram(path, args, timeoutMs);
}

} // namespace corvalis::test
