// Everything a window asks of the user or of the desktop goes through this
// interface: the message dialog, the field notice, file and folder pickers,
// input queries and opening a file with the desktop. The program uses the real
// one (Qt dialogs); tests inject a scripted one, so no test waits on a modal loop.
// Windows and controls are named by a plain object handle: the shell's
// implementation resolves it to the widget, and nothing below the shell needs
// widget types to ask.
#pragma once

#include <QString>
#include <QStringList>

class QObject;

namespace corvalis {

// Button bits of the message dialog and the results they return.
// Enter answers with the answer that loses nothing: Nu when a question offers
// Da and Nu (Da deletes, replaces or switches off), otherwise the first button
// shown. BtnDefaultDa is not a button: added to the mask it gives Enter to Da,
// for the questions where Nu would skip a backup or drop the changes made.
enum MesajButton : int { BtnDa = 1, BtnNu = 2, BtnOK = 4, BtnRenunt = 8, BtnDefaultDa = 16 };
enum MesajResult : int { ResultOK = 1, ResultCancel = 2, ResultDa = 6, ResultNu = 7 };
// Kinds of message: 0 warning, 2 information, 3 confirmation, anything else error.
enum MesajKind : int { KindWarning = 0, KindError = 1, KindInformation = 2, KindConfirmation = 3 };

class Prompter {
public:
    virtual ~Prompter() = default;

    // The message dialog: returns the pressed button's result; 2 when closed with
    // Escape or when `buttons` shows no button.
    virtual int Mesaj(const QString& title, const QString& text, int buttons, int kind) = 0;

    // The balloon "Problema !" at `control`; does not wait.
    virtual void fieldNotice(QObject* control, const QString& message) = 0;

    // File pickers: empty text when cancelled. `filter` as Qt writes it
    // ("Registru de calcul (*.xlsx)", see FileKinds.h). The open picker never
    // lists the files named in `hiddenNames` (compared without regard to case).
    virtual QString openFileName(QObject* parent, const QString& title, const QString& folder,
                                 const QString& filter, const QStringList& hiddenNames = {}) = 0;
    virtual QString saveFileName(QObject* parent, const QString& title, const QString& suggested,
                                 const QString& filter) = 0;
    virtual QString folderName(QObject* parent, const QString& title, const QString& start) = 0;

    // A one-line input; false when cancelled. `password` hides the typing.
    virtual bool inputQuery(QObject* parent, const QString& title, const QString& label,
                            QString* value, bool password = false) = 0;

    // Opens a file or folder with the desktop's default program; false on failure.
    virtual bool openWithDesktop(const QString& path) = 0;
};

} // namespace corvalis
