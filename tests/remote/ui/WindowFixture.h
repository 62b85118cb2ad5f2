// The windows against the real service on 127.0.0.1 in this process, with the
// scripted prompter answering every dialog.
#pragma once

#include "core/RunContext.h"
#include "core/Settings.h"
#include "remote/service/BackupService.h"
#include "tests/support/Controls.h"
#include "tests/support/ScriptedPrompter.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace corvalis::test {

// Starts a BackupService under a temporary folder, lays out the client's folders there and points
// the remote hosts at that service, so each window test talks to a service of its own over
// loopback.
class RemoteWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        service::ServiceConfig config;
        config.root = dir.filePath("service");
        // Neither port is fixed here; the ports the service actually uses are read back from it
        // after start(), when the hosts are set up below.
        config.port = 0;
        config.httpPort = 0;
        config.fastHashing = true;
        config.backoffFirstMs = 20; // wrong passwords here are about what the window shows
        svc = std::make_unique<service::BackupService>(config);
        // Must come before port() and httpPort() are read.
        svc->start();
        run.programFolder = dir.filePath("client");
        run.systemFolder = dir.filePath("system");
        run.workFolder = run.programFolder;
        run.dataFolder = run.programFolder + QStringLiteral("/Data");
        run.localDataFolder = run.dataFolder;
        run.programTempFolder = run.programFolder + QStringLiteral("/Temp");
        // The program folder gets no mkpath of its own; it is created as the parent of Data and
        // Temp.
        for (const QString& d : {run.systemFolder, run.dataFolder, run.programTempFolder})
            QDir().mkpath(d);
        hosts.webHost = QStringLiteral("127.0.0.1");
        hosts.webPort = svc->httpPort();
        hosts.servicePort = svc->port();
        hosts.httpTimeoutMs = 5000;
        hosts.responseTimeoutMs = 10000;
    }

    // The code from the outbox file that sorts last by name: the first run of six digits in it, or
    // an empty string when the outbox is empty or that file holds no such run.
    QString lastCode() const {
        QDir out(dir.filePath("service/outbox"));
        const QStringList files = out.entryList(QDir::Files, QDir::Name);
        if (files.isEmpty())
            return {};
        QFile f(out.filePath(files.last()));
        f.open(QIODevice::ReadOnly);
        return QRegularExpression(QStringLiteral("(\\d{6})"))
            .match(QString::fromUtf8(f.readAll()))
            .captured(1);
    }

    // Declared first, so it is destroyed last, after the service that writes into it; settings
    // must follow run, which it is built from.
    QTemporaryDir dir;
    RunContext run;
    Settings settings{run};
    remote::RemoteHosts hosts;
    ScriptedPrompter prompter;
    std::unique_ptr<service::BackupService> svc;
};

} // namespace corvalis::test
