// A Prompter for tests: answers come from queues the test fills, and every
// question asked is recorded, so window tests never wait on a modal loop.
#pragma once

#include "core/Prompter.h"

#include <QList>
#include <QObject>
#include <QQueue>

namespace corvalis::test {

class ScriptedPrompter : public Prompter {
public:
    struct Message {
        QString title, text;
        int buttons = 0, kind = 0;
    };
    struct Notice {
        QString controlName; // objectName of the control
        QString message;
    };

    // Answers, consumed in order. An empty Mesaj queue answers ResultOK when OK
    // is shown and ResultCancel otherwise; empty pickers answer "" (cancelled).
    QQueue<int> mesajAnswers;
    QQueue<QString> fileAnswers; // open and save pickers
    QQueue<QString> folderAnswers;
    QQueue<QString> inputAnswers; // a null QString means "cancelled"
    bool desktopOpens = true;

    // What was asked.
    QList<Message> messages;
    QList<Notice> notices;
    QStringList opened; // paths given to openWithDesktop
    QStringList fileTitles;
    QStringList fileStarts;  // the folder or suggested file each picker started at
    QStringList fileFilters; // the filter each picker offered
    QStringList hiddenNames; // what the last open picker was told to leave out

    int Mesaj(const QString& title, const QString& text, int buttons, int kind) override;
    void fieldNotice(QObject* control, const QString& message) override;
    QString openFileName(QObject*, const QString& title, const QString& folder,
                         const QString& filter, const QStringList& hidden = {}) override;
    QString saveFileName(QObject*, const QString& title, const QString& suggested,
                         const QString& filter) override;
    QString folderName(QObject*, const QString& title, const QString&) override;
    bool inputQuery(QObject*, const QString&, const QString&, QString* value, bool) override;
    bool openWithDesktop(const QString& path) override;

    QString lastText() const { return messages.isEmpty() ? QString() : messages.last().text; }
    QString lastNotice() const { return notices.isEmpty() ? QString() : notices.last().message; }
};

} // namespace corvalis::test
