/*
 * Implements the prompter on Qt widgets. One message dialog, password box and field notice are
 * made per prompter, reused for every call and deleted with it. File choices go through
 * FilePicker, folders and plain text through the standard Qt dialogs, and files open in the
 * desktop's default program.
 */
#include "app/ui/QtPrompter.h"

#include "app/ui/FieldNotice.h"
#include "app/ui/FilePicker.h"
#include "app/ui/MessageDialog.h"
#include "app/ui/PasswordPrompt.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QUrl>

namespace corvalis {

// The three windows have no parent, so the prompter owns them and its destructor deletes them.
QtPrompter::QtPrompter()
    : dialog_(new MessageDialog), password_(new PasswordPrompt), notice_(new FieldNotice) {}

QtPrompter::~QtPrompter() {
    delete dialog_;
    delete password_;
    delete notice_;
}

int QtPrompter::Mesaj(const QString& title, const QString& text, int buttons, int kind) {
    return dialog_->Mesaj(title, text, buttons, kind);
}

void QtPrompter::fieldNotice(QObject* control, const QString& message) {
    // The control is narrowed to a widget to place the notice; an object that is not a widget
    // gives a null pointer here.
    notice_->showAt(qobject_cast<QWidget*>(control), message);
}

QString QtPrompter::openFileName(QObject* parent, const QString& title, const QString& folder,
                                 const QString& filter, const QStringList& hiddenNames) {
    return FilePicker(qobject_cast<QWidget*>(parent), title, folder, filter, FilePicker::Open,
                      hiddenNames)
        .run();
}

QString QtPrompter::saveFileName(QObject* parent, const QString& title, const QString& suggested,
                                 const QString& filter) {
    return FilePicker(qobject_cast<QWidget*>(parent), title, suggested, filter, FilePicker::Save)
        .run();
}

QString QtPrompter::folderName(QObject* parent, const QString& title, const QString& start) {
    // A start that is not an existing folder is dropped, so the dialog opens at its own default
    // location.
    const QString initial = QFileInfo(start).isDir() ? start : QString();
    return QFileDialog::getExistingDirectory(qobject_cast<QWidget*>(parent), title, initial,
                                             QFileDialog::ShowDirsOnly);
}

bool QtPrompter::inputQuery(QObject* parent, const QString& title, const QString& label,
                            QString* value, bool password) {
    // This path ignores parent and label and reuses the one PasswordPrompt, changing only its
    // title.
    if (password) {
        // The administrator password has its own small window.
        password_->setWindowTitle(title);
        return password_->InputQuery2(value);
    }
    bool ok = false;
    // The current value seeds the edit and is overwritten only on confirmation, so a cancel keeps
    // what the caller had.
    const QString text = QInputDialog::getText(qobject_cast<QWidget*>(parent), title, label,
                                               QLineEdit::Normal, value ? *value : QString(), &ok);
    if (ok && value)
        *value = text;
    return ok;
}

bool QtPrompter::openWithDesktop(const QString& path) {
    // False on a desktop without a program for the file (and always offscreen).
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

} // namespace corvalis
