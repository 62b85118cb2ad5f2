/*
 * Pure functions behind the position editor that turn the typed name and amount texts into display
 * strings and, through CheckAndApply, into the working record. Each check returns the first
 * problem it finds, so the dialog shows one notice at a time.
 */
#include "register/ui/PositionForm.h"

#include "register/model/Classification.h"
#include "register/model/PositionRules.h"
#include "register/ui/AmountInput.h"
#include "register/ui/RegisterTexts.h"

namespace corvalis {

QString CleanName(const QString& memoText) {
    QString name = memoText;
    // Replacing happens before trimming, so edge line breaks vanish while an inner "\r\n" becomes
    // two blanks, as "a\r\nb" gives "a  b".
    name.replace(u'\r', u' ');
    name.replace(u'\n', u' ');
    return name.trimmed();
}

QStringList AmountHeadings(int year) {
    return {QStringLiteral("Credit"),
            QStringLiteral("Efectuat"),
            QStringLiteral("Buget ") + QString::number(year),
            QString::number(year + 1),
            QString::number(year + 2),
            QString::number(year + 3),
            QStringLiteral("Ulterior")};
}

QString TotalsText(const AmountTexts& cells) {
    Amount sums[2];
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 6; ++c) {
            Amount a;
            // The first unreadable cell, scanned row by row, replaces the whole line with the
            // correction text, so no partial sums are shown.
            if (!ParseAmount(cells[r][c], a))
                return texts::kCorrectAmount;
            sums[r] += a;
        }
    return QStringLiteral("Total I: ") + sums[0].formatGrouped() +
           QStringLiteral("     Total II: ") + sums[1].formatGrouped() + QStringLiteral(" mii lei");
}

QString EditorCaption(const TInvestitie& record) {
    // A nonzero IDINV marks a stored position and picks the change caption; zero picks the add
    // caption.
    return (record.IDINV != 0 ? QStringLiteral("Modifica pozitie - ")
                              : QStringLiteral("Adauga investitie - ")) +
           QString::number(record.ANUL);
}

QString TypeHint(const QString& tip) {
    if (tip == QStringLiteral("S"))
        return QStringLiteral("Pozitie din model fara detaliere pe proiecte. Sumele apar pe "
                              "randul categoriei in Excel.");
    return QStringLiteral(
        "I = Credite de angajament     II = Credite bugetare. Sumele se introduc in mii lei.");
}

std::optional<FieldProblem> CheckAndApply(const EditorInput& input, TInvestitie& working) {
    if (input.classificationIndex < 0 || input.classificationIndex >= kClassificationCount)
        return FieldProblem{QStringLiteral("Incadrare"), texts::kChooseClassification};
    const QString name = CleanName(input.memoText);
    if (name.isEmpty())
        return FieldProblem{QStringLiteral("Denumire"), texts::kFillName};
    if (!rules::NameFits(name))
        return FieldProblem{QStringLiteral("Denumire"), rules::texts::nameTooLong()};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 6; ++c) {
            Amount a;
            if (!ParseAmount(input.cells[r][c], a))
                return FieldProblem{QStringLiteral("Valori"), texts::kBadAmount, r, c};
            // Each cell is written as soon as it parses, so a bad cell at [1][2] leaves all of row
            // 0 and cells [1][0] and [1][1] already changed.
            working.V[r][c] = a;
        }
    // GRUP is one-based, so index 0 stores GRUP 1. Group and name are written only after every
    // amount has passed.
    working.GRUP = input.classificationIndex + 1;
    working.NUME = name;
    return std::nullopt;
}

} // namespace corvalis
