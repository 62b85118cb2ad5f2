// The real dialogs service: the message dialog, the field notice, Qt's file and
// folder pickers, the password prompt and the desktop's "open".
#pragma once

#include "core/Prompter.h"

#include <QPointer>

namespace corvalis {

class MessageDialog;
class PasswordPrompt;
class FieldNotice;

// Implements Prompter through the message dialog, the field notice, Qt's pickers and the password
// prompt.
class QtPrompter : public Prompter {
public:
    QtPrompter();
    ~QtPrompter() override;

    int Mesaj(const QString& title, const QString& text, int buttons, int kind) override;
    void fieldNotice(QObject* control, const QString& message) override;
    // hiddenNames defaults to empty, so callers can omit it.
    QString openFileName(QObject* parent, const QString& title, const QString& folder,
                         const QString& filter, const QStringList& hiddenNames = {}) override;
    QString saveFileName(QObject* parent, const QString& title, const QString& suggested,
                         const QString& filter) override;
    QString folderName(QObject* parent, const QString& title, const QString& start) override;
    // value is a non-const pointer, which lets the entered text be written back; password defaults
    // to false.
    bool inputQuery(QObject* parent, const QString& title, const QString& label, QString* value,
                    bool password = false) override;
    bool openWithDesktop(const QString& path) override;

    // These return references through pointers that start as nullptr, so they are only usable once
    // those fields have been set.
    MessageDialog& dialog() { return *dialog_; }
    PasswordPrompt& passwordPrompt() { return *password_; }
    FieldNotice& notice() { return *notice_; }

private:
    MessageDialog* dialog_ = nullptr;
    PasswordPrompt* password_ = nullptr;
    FieldNotice* notice_ = nullptr;
};

} // namespace corvalis
