// The Romanian texts of the Form 14 workbooks, kept together for review.
#pragma once

#include <QString>

namespace corvalis::form14::texts {

// Export
inline QString noData() {
    return QStringLiteral("Nu exista date pentru anul selectat.");
}
inline QString templateTarget() {
    return QStringLiteral("Alegeti alt nume. Modelul original nu poate fi suprascris.");
}
inline QString templateMissing() {
    // BuiltInTemplate throws this when the ":/form14/MODEL_CRV" resource cannot be opened.
    return QStringLiteral("Lipseste modelul Excel.");
}
inline QString tempExists() {
    return QStringLiteral("Fisierul temporar exista deja. Incercati din nou.");
}
inline QString templateChanged() {
    return QStringLiteral(
        "Structura modelului Excel a fost modificata. Refaceti modelul original.");
}
inline QString unknownGroup(qint64 id) {
    return QStringLiteral("Incadrare necunoscuta la pozitia %1.").arg(id);
}
inline QString templateWrite() {
    // EnsureTemplate throws this in place of whatever Error WriteFileSafely raised, so that
    // error's own message is not shown.
    return QStringLiteral("Modelul Excel nu a putut fi scris in directorul de date.");
}
inline QString saveFailed() {
    return QStringLiteral("Raportul Excel nu a putut fi salvat in directorul ales.");
}
inline QString renameFailed(int code, const QString& detail) {
    // The number fills %1 and the detail %2: code 5 with detail "Access denied" gives "(eroarea 5:
    // Access denied)".
    return QStringLiteral("Fisierul Excel nu a putut fi inlocuit (eroarea %1: %2).")
        .arg(code)
        .arg(detail);
}

inline QString pdfSaveFailed() {
    return QStringLiteral("Raportul PDF nu a putut fi salvat in directorul ales.");
}
inline QString pdfFailed() {
    return QStringLiteral("Raportul PDF nu a putut fi desenat.");
}

// The export's read-back check (warnings after the success message)
inline QString readBackNeedsCode(int grup, const QString& label, const QString& name,
                                 const QString& code) {
    // The group number fills %1 first; the single multi-argument arg call then fills %2, %3 and %4
    // with label, name and code in one pass, so a project name containing "%4" is not substituted
    // again. With code "55" the text ends with: Incepeti numele proiectului cu "55 ".
    return QStringLiteral("Clasificarea %1 (%2): proiectul \"%3\" nu ar fi preluat inapoi din "
                          "raport. Incepeti numele proiectului cu \"%4 \".")
        .arg(grup)
        .arg(label, name, code);
}
inline QString readBackHeadingName(int grup, const QString& label, const QString& name) {
    // projectWarning picks this text before the others when the name, with diacritics stripped,
    // begins like a chapter, source, total or title line.
    return QStringLiteral("Clasificarea %1 (%2): numele proiectului \"%3\" incepe ca un rand de "
                          "titlu al formularului si ar fi citit gresit la preluare. Schimbati "
                          "inceputul numelui.")
        .arg(grup)
        .arg(label, name);
}
inline QString readBackProject(int grup, const QString& label, const QString& name) {
    // The fallback of projectWarning when neither the heading test nor the missing title code
    // explains why the project row did not come back.
    return QStringLiteral("Clasificarea %1 (%2): proiectul \"%3\" nu ar fi preluat inapoi la fel "
                          "din raport. Verificati numele si sumele proiectului.")
        .arg(grup)
        .arg(label, name);
}
inline QString readBackAmounts(int grup, const QString& label, const QString& code) {
    // An empty code drops the whole closing clause, leaving "Inregistrati-le ca proiect.";
    // SelfCheck passes an empty code for classifications with their own title pair, while code
    // "56" makes the text end with: ca proiect cu numele incepand cu "56 ".
    return QStringLiteral("Clasificarea %1 (%2): sumele fara proiect nu ar fi preluate inapoi din "
                          "raport. Inregistrati-le ca proiect%3.")
        .arg(grup)
        .arg(label, code.isEmpty() ? QString()
                                   : QStringLiteral(" cu numele incepand cu \"%1 \"").arg(code));
}
inline QString readBackTotals(int grup, const QString& label) {
    // SelfCheck uses this when a classification's totals differ but none of its positions had
    // amounts outside projects, so its project names are what to check.
    return QStringLiteral("Clasificarea %1 (%2): sumele citite inapoi din raport difera de cele "
                          "exportate. Verificati numele proiectelor clasificarii.")
        .arg(grup)
        .arg(label);
}
inline QString readBackFailed(const QString& reason) {
    // The reason is appended rather than passed through arg, so percent markers in the import's
    // message stay as they are; SelfCheck puts this warning first and then adds project warnings.
    return QStringLiteral("Raportul salvat nu poate fi preluat inapoi asa cum este: ") + reason;
}

// Import
inline QString badYear() {
    return QStringLiteral("Anul selectat nu este valid.");
}
inline QString notXlsx() {
    return QStringLiteral("Selectati un fisier .xlsx.");
}
inline QString fileMissing() {
    return QStringLiteral("Fisierul Excel nu exista.");
}
inline QString yearHasData(int year) {
    return QStringLiteral("Exista deja date pentru anul %1. Preluarea nu poate suprascrie datele.")
        .arg(year);
}
inline QString notForm14() {
    return QStringLiteral("Fisierul nu are structura Formularului 14 pentru investitii publice.");
}
inline QString wrongYear(int found, int year) {
    // The year found in the file fills %1 and the selected year %2: 2023 and 2024 give "...pentru
    // anul 2023, iar anul selectat este 2024".
    return QStringLiteral("Bugetul din Excel este pentru anul %1, iar anul selectat este %2. "
                          "Selectati anul corespunzator.")
        .arg(found)
        .arg(year);
}
inline QString badRowCount() {
    return QStringLiteral("Numarul de randuri al raportului nu este valid.");
}
inline QString noCandidates() {
    return QStringLiteral("Nu am gasit pozitii de investitii in fisierul selectat.");
}
inline QString noPositions() {
    return QStringLiteral("Nu exista pozitii compatibile de preluat.");
}
inline QString cellError(int row, int col) {
    // Row and column fill %1 and %2 as plain numbers; how they are counted is up to the caller.
    return QStringLiteral("Eroare Excel la randul %1, coloana %2.").arg(row).arg(col);
}
inline QString incomplete(int row) {
    return QStringLiteral("Incadrare incompleta la randul %1.").arg(row);
}
inline QString missingRowII(int row) {
    return QStringLiteral("Lipseste randul II dupa pozitia de la randul %1.").arg(row);
}
inline QString badAmount(int row, const QString& column) {
    // The column is taken as text, so the caller passes a column label rather than a number.
    return QStringLiteral(
               "Suma incorecta la randul %1, coloana %2. Folositi celule numerice in Excel.")
        .arg(row)
        .arg(column);
}
inline QString amountRange(int row) {
    return QStringLiteral("Suma in afara limitelor la randul %1.").arg(row);
}
inline QString amountDecimals(int row) {
    return QStringLiteral("Suma cu mai mult de 2 zecimale la randul %1.").arg(row);
}
inline QString unknownClassification(int row, const QString& fields) {
    // The fields text is inserted as given after the row number, before the closing sentence.
    return QStringLiteral("Incadrarea de la randul %1 nu exista in modelul de export: %2. "
                          "Nu s-au preluat date.")
        .arg(row)
        .arg(fields);
}
inline QString formulaUnsupported(const QString& cell) {
    // The cell reference arrives already formatted as text, as in the other formula texts below.
    return QStringLiteral("Formula din celula %1 nu poate fi calculata. Salvati fisierul din Excel "
                          "sau LibreOffice si incercati din nou.")
        .arg(cell);
}
inline QString formulaTooDeep(const QString& cell) {
    return QStringLiteral("Formula din celula %1 are prea multe niveluri de paranteze sau de "
                          "trimiteri la alte formule. Salvati fisierul din Excel sau LibreOffice "
                          "si incercati din nou.")
        .arg(cell);
}
inline QString formulaCircular(const QString& cell) {
    return QStringLiteral("Formula din celula %1 depinde de propriul rezultat (referinta "
                          "circulara). Corectati formula in Excel si incercati din nou.")
        .arg(cell);
}
inline QString formulaTooMuchWork() {
    return QStringLiteral("Formulele din fisier cer prea multe calcule. Salvati fisierul din "
                          "Excel sau LibreOffice si incercati din nou.");
}

// The workbook file itself (both directions)
inline QString unreadable() {
    // describe returns this for Io and NotZip faults and for any kind its switch does not list.
    return QStringLiteral("Fisierul Excel nu poate fi citit. Verificati ca este un fisier .xlsx "
                          "nedeteriorat.");
}
inline QString tooLarge() {
    // The text describe gives for TooLarge; the caps behind it come from workbookLimits: 64 MiB
    // per entry, 160 MiB in all and 1000 entries.
    return QStringLiteral("Fisierul Excel este prea mare sau deteriorat (continutul depaseste "
                          "limitele admise).");
}
inline QString damaged(const QString& detail) {
    // The detail is appended after the colon; describe passes a full sentence ending in a full
    // stop for each kind of damage.
    return QStringLiteral("Fisierul Excel este deteriorat: ") + detail;
}
inline QString noSheet() {
    return QStringLiteral("Fisierul Excel nu contine nicio foaie de calcul.");
}

} // namespace corvalis::form14::texts
