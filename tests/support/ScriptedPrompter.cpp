/*
 * Implements the scripted prompter. Each call records what was asked in the public lists and
 * answers from the queue the test filled. Once that queue runs dry, it falls back to a default
 * answer.
 */
#include "tests/support/ScriptedPrompter.h"

namespace corvalis::test {

int ScriptedPrompter::Mesaj(const QString& title, const QString& text, int buttons, int kind) {
    messages.append({title, text, buttons, kind});
    if (!mesajAnswers.isEmpty())
        return mesajAnswers.dequeue();
    // For example, buttons that include BtnOK get ResultOK, and a set without it gets
    // ResultCancel.
    return (buttons & BtnOK) ? ResultOK : ResultCancel;
}

void ScriptedPrompter::fieldNotice(QObject* control, const QString& message) {
    notices.append({control ? control->objectName() : QString(), message});
}

QString ScriptedPrompter::openFileName(QObject*, const QString& title, const QString& folder,
                                       const QString& filter, const QStringList& hidden) {
    fileTitles << title;
    fileStarts << folder;
    fileFilters << filter;
    // Replaced rather than appended, so only the last open picker's list is kept.
    hiddenNames = hidden;
    return fileAnswers.isEmpty() ? QString() : fileAnswers.dequeue();
}

QString ScriptedPrompter::saveFileName(QObject*, const QString& title, const QString& suggested,
                                       const QString& filter) {
    fileTitles << title;
    fileStarts << suggested;
    fileFilters << filter;
    // Open and save pickers share fileAnswers, so the test must queue their answers in the order
    // the window asks.
    return fileAnswers.isEmpty() ? QString() : fileAnswers.dequeue();
}

QString ScriptedPrompter::folderName(QObject*, const QString& title, const QString&) {
    fileTitles << title;
    return folderAnswers.isEmpty() ? QString() : folderAnswers.dequeue();
}

bool ScriptedPrompter::inputQuery(QObject*, const QString&, const QString&, QString* value, bool) {
    // An empty queue or a null answer counts as a cancel and leaves *value untouched; an empty but
    // non-null string is accepted as the answer.
    if (inputAnswers.isEmpty())
        return false;
    QString answer = inputAnswers.dequeue();
    if (answer.isNull())
        return false;
    *value = answer;
    return true;
}

bool ScriptedPrompter::openWithDesktop(const QString& path) {
    opened << path;
    return desktopOpens;
}

} // namespace corvalis::test
