/*
 * Builds a test environment whose folders all lie under one temporary root, with fixed host and
 * user names, and service stubs that record their calls instead of working on tables. Every stub
 * captures a copy of the shared Calls pointer, so a StartupSequence holding the copied Services
 * still records into the same Calls the test reads. The clock and loadLog read Calls at call time,
 * so changing today or log between starts changes what the next start sees.
 */
#include "tests/app/startup/StartupFixture.h"

#include <QDir>

namespace corvalis::test {

TestEnv::TestEnv() {
    env.executablePath = path(QStringLiteral("bin/corvalis-under-test"));
    env.homeOverride = path(QStringLiteral("prog"));
    env.systemOverride = path(QStringLiteral("sys"));
    env.appLocalData = path(QStringLiteral("appdata"));
    env.configHome = path(QStringLiteral("config"));
    env.dataHome = path(QStringLiteral("share"));
    env.documentsFolder = path(QStringLiteral("docs"));
    env.hostName = QStringLiteral("statie-primarie-01");
    env.userName = QStringLiteral("ion");
    // Only prog and docs are made up front; sys, share, appdata and config are left for each test
    // or the start-up to create.
    QDir().mkpath(path(QStringLiteral("prog")));
    QDir().mkpath(path(QStringLiteral("docs")));
}

Services TestEnv::fakeServices() const {
    Services s;
    auto c = calls;
    // The date is read at each call, so a test that changes today moves the next start's clock;
    // the time is always 10:30.
    s.clock = [c] { return QDateTime(c->today, QTime(10, 30)); };
    s.ensureLogTable = [c](const RunContext& run) {
        c->ensured << QStringLiteral("log:") + run.dataFolder;
    };
    s.trimLog = [](const RunContext&) {};
    s.appendLog = [c](const RunContext&, const QString& action) { c->log << action; };
    // Each recorded action becomes one entry, with ids counting from 1, today's date, 10:30:00 and
    // user "ion".
    s.loadLog = [c](const RunContext&) {
        QVector<history::LogEntry> entries;
        qint64 id = 0;
        for (const QString& a : c->log)
            entries.push_back(
                {++id, c->today, QStringLiteral("10:30:00"), a, QStringLiteral("ion")});
        return entries;
    };
    s.ensureInvestmentsTable = [c](const QString& folder) {
        c->ensured << QStringLiteral("inv:") + folder;
    };
    s.packTable = [c](const QString& table) { c->packed << table; };
    s.openArchive = [c](const QString& archive, const QString& folder) {
        c->unpacked << archive + QStringLiteral(" -> ") + folder;
        return true;
    };
    s.exitBackup = [c](const RunContext&, const QString& folder, Prompter&, ProgressSink&) {
        c->backups << folder;
    };
    s.startDetached = [c](const QString& program, const QStringList& args, const QString&) {
        c->started << program + u' ' + args.join(u' ');
        return true;
    };
    s.notifyAssociations = [](const QString&) {};
    return s;
}

} // namespace corvalis::test
