// The register's data on a fresh temporary folder, without windows: the run
// context of one workstation, its system and data folders made and the
// history table in place. The window's fixture and the actions' tests (which
// run without a display) both start from it.
#pragma once

#include "core/RunContext.h"
#include "history/HistoryLog.h"

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>

namespace corvalis::test {

class RegisterDataFolder {
protected:
    RegisterDataFolder() {
        run.programFolder = run.workFolder = tmp.path();
        run.systemFolder = tmp.path() + QStringLiteral("/sys");
        run.dataFolder = run.localDataFolder = tmp.path() + QStringLiteral("/Data");
        run.operatorName = QStringLiteral("PC1 - ana");
        QDir().mkpath(run.systemFolder);
        QDir().mkpath(run.dataFolder);
        history::EnsureLogTable(run);
    }

    // The actions written into the history, oldest first.
    QStringList history() const {
        QStringList actions;
        for (const history::LogEntry& e : history::LoadLog(run))
            actions << e.ACTIUNE;
        return actions;
    }

    QTemporaryDir tmp;
    RunContext run;
};

} // namespace corvalis::test
