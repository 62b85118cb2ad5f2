// What the start-up's tests and the frame's tests share, without widgets: an
// environment of temporary folders and services whose calls are recorded.
#pragma once

#include "app/startup/Services.h"
#include "app/startup/Startup.h"

#include <QDate>
#include <QDir>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace corvalis::test {

struct Calls {
    QStringList log;      // appended history actions
    QStringList packed;   // table paths packed
    QStringList ensured;  // "log:<folder>" / "inv:<folder>"
    QStringList unpacked; // "<archive> -> <folder>"
    QStringList started;  // hand-over programs
    QStringList backups;  // exit backup folders
    QDate today = QDate(2026, 11, 8);
};

// Temporary folders: <root>/prog (program), <root>/sys (system), <root>/share
// (desktop data), <root>/docs (documents).
struct TestEnv {
    QTemporaryDir root;
    Environment env;
    std::shared_ptr<Calls> calls = std::make_shared<Calls>();

    TestEnv() {
        env.executablePath = path(QStringLiteral("bin/corvalis-under-test"));
        env.homeOverride = path(QStringLiteral("prog"));
        env.systemOverride = path(QStringLiteral("sys"));
        env.appLocalData = path(QStringLiteral("appdata"));
        env.configHome = path(QStringLiteral("config"));
        env.dataHome = path(QStringLiteral("share"));
        env.documentsFolder = path(QStringLiteral("docs"));
        env.hostName = QStringLiteral("statie-primarie-01");
        env.userName = QStringLiteral("ion");
        QDir().mkpath(path(QStringLiteral("prog")));
        QDir().mkpath(path(QStringLiteral("docs")));
    }
    QString path(const QString& relative) const { return root.path() + u'/' + relative; }
    // Services that record their calls; no real table work.
    Services fakeServices() const;
};

inline Services TestEnv::fakeServices() const {
    Services s;
    auto c = calls;
    s.clock = [c] { return QDateTime(c->today, QTime(10, 30)); };
    s.ensureLogTable = [c](const RunContext& run) {
        c->ensured << QStringLiteral("log:") + run.dataFolder;
    };
    s.trimLog = [](const RunContext&) {};
    s.appendLog = [c](const RunContext&, const QString& action) { c->log << action; };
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
