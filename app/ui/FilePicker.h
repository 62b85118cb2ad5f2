// The file pickers of the program: Qt's own file dialog (the same on every
// desktop) in detail view, with the size, type and date columns sized to what
// they show and the name column taking the rest as the dialog widens, dates
// written "dd.MM.yyyy HH:mm", the program's kinds of files named in Romanian
// in the Type column, and the files the caller hides left out (the import
// never offers the program's own template).
#pragma once

#include <QFileDialog>
#include <QStringList>

class QFileInfo;

namespace corvalis {

// The Type column's text: the Romanian name of the program's kinds of files
// ("Registru de calcul" for .xlsx), "Folder" for a folder, "Fisier" and the
// extension in capitals otherwise.
QString FileTypeName(const QFileInfo& info);

class FilePicker : public QFileDialog {
    Q_OBJECT
public:
    enum Mode { Open, Save };
    // `start`: a folder, or a file name in a folder (the name is proposed).
    FilePicker(QWidget* parent, const QString& title, const QString& start, const QString& filter,
               Mode mode, const QStringList& hiddenNames = {});

    // The chosen file; empty when cancelled.
    QString run();
};

} // namespace corvalis
