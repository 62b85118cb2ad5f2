// Every text the register window, the position editor and the earlier-name
// picker show, kept together so the wording is reviewed in one place. Line
// breaks inside messages are carriage returns, as the message dialog expects.
#pragma once

#include <QString>

namespace corvalis::texts {

// Position editor
inline const QString kChooseClassification = QStringLiteral("Selectati incadrarea in model!");
// Inline variables, so each unit that includes this header shares one object per text.
inline const QString kFillName = QStringLiteral("Completati denumirea investitiei!");
inline const QString kBadAmount = QStringLiteral(
    "Suma incorecta! Folositi valori pozitive, cu cel mult 2 zecimale, fara separatori de mii.");
inline const QString kCorrectAmount = QStringLiteral("Corectati suma introdusa.");
inline const QString kEarlierTitle = QStringLiteral("Pozitii anterioare");

// Earlier-name picker
inline const QString kPickerCaption = QStringLiteral("Alege o investitie / pozitie anterioara");
inline const QString kNoEarlier =
    QStringLiteral("Nu exista pozitii salvate la aceasta incadrare, pana la anul selectat.");
inline const QString kInvalidClassification =
    QStringLiteral("Incadrarea selectata nu este valida.");
inline const QString kSearchTitle = QStringLiteral("Cautare pozitii");

// Register window: titles of the actions
inline const QString kTitleSave = QStringLiteral("Salvare investitie");
// kTitleModify heads both the fetch-and-edit step of a modify and the store that follows it.
inline const QString kTitleModify = QStringLiteral("Modificare investitie");
inline const QString kTitleDelete = QStringLiteral("Stergere investitie");
inline const QString kTitleImport = QStringLiteral("Preluare date din Excel");
inline const QString kTitleCopy = QStringLiteral("Copiere an");
inline const QString kTitleDeleteYear = QStringLiteral("Stergere date an");
inline const QString kTitleExport = QStringLiteral("Export Excel");
// kTitlePrint is the preview window's title and heads each repaint of the form.
inline const QString kTitlePrint = QStringLiteral("Tiparire program de investitii");
// kTitleSort heads the re-read after a click on a column title.
inline const QString kTitleSort = QStringLiteral("Sortare");
// kTitleRead heads each list read: when the window opens, on any filter change, and after a modify
// that failed.
inline const QString kTitleRead = QStringLiteral("Citire date");
inline const QString kTitleHistory = QStringLiteral("Istoric modificari");
inline const QString kTitleAdminData = QStringLiteral("Date de administrare");

// Register window: messages
inline const QString kHistoryFailed =
    QStringLiteral("Operatia a reusit, dar nu am putut scrie in istoricul modificarilor.");
// Shown in the info line in place of a row's classification whenever the list is closed, is empty
// or has no current row.
inline const QString kExportNote =
    QStringLiteral("Exportul include toate pozitiile anului selectat, indiferent de filtre.");
inline const QString kFillSignatories =
    QStringLiteral("Completati Primarul si Contabilul-Sef pentru semnaturile raportului.");
inline const QString kExportOpenFailed =
    QStringLiteral("Fisierul a fost generat. Il puteti deschide din locatia aleasa.");
inline const QString kExportFailed = QStringLiteral(
    "Nu am putut genera fisierul. Verificati ca Excel este instalat si ca fisierul destinatie "
    "nu este deschis.");

} // namespace corvalis::texts
