// What the start-up's tests and the frame's tests share, without widgets: an
// environment of temporary folders and services whose calls are recorded.
#pragma once

#include "app/startup/Services.h"
#include "app/startup/Startup.h"

#include <QDate>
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

    TestEnv();
    QString path(const QString& relative) const { return root.path() + u'/' + relative; }
    // Services that record their calls; no real table work.
    Services fakeServices() const;
};

} // namespace corvalis::test
