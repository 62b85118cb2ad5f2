// corvalis-cli export / import: the Form 14 workbooks from the command line.
#include "tools/cli/Cli.h"

#include "core/Error.h"
#include "core/Helpers.h"
#include "core/Settings.h"
#include "workbooks/form14/Form14.h"

#ifdef CORVALIS_CLI_DRAWS
#include "workbooks/form14/Printout.h"
#else
#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#endif

namespace corvalis::cli {
namespace {

#ifndef CORVALIS_CLI_DRAWS
// The PDF is drawn by corvalis-cli-pdf (the same export command, built with Qt
// Gui), so that every other command starts without loading it.
int drawPdfElsewhere(const Args& args) {
    // Looks next to this executable, first under the fixed name and then under
    // CORVALIS_PDF_HELPER; the first executable candidate wins and is resolved to its canonical
    // path.
    const QString here = QCoreApplication::applicationDirPath();
    QString helper;
    for (const QString& candidate : {here + QStringLiteral("/corvalis-cli-pdf"),
                                     here + QStringLiteral("/" CORVALIS_PDF_HELPER)})
        if (helper.isEmpty() && QFileInfo(candidate).isExecutable())
            helper = QFileInfo(candidate).canonicalFilePath();
    // Neither candidate is executable: an Error, so the command exits 1 with this message.
    if (helper.isEmpty())
        throw Error(QStringLiteral("Lipseste programul corvalis-cli-pdf, care deseneaza "
                                   "raportul PDF. Reinstalati programul."));
    // Only the options the helper's export needs are passed on; --out is left out, so the workbook
    // this process already wrote is not written again.
    QStringList words{QStringLiteral("export")};
    for (const char* option : {"--data", "--year", "--pdf", "--county", "--unit", "--mayor",
                               "--accountant", "--expenses-date"})
        if (auto v = args.option(QString::fromLatin1(option)))
            words << QString::fromLatin1(option) << *v;
    QProcess draw;
    // The helper shares this process's stdin, stdout and stderr, so its warnings and its error
    // message appear as if this command printed them.
    draw.setProcessChannelMode(QProcess::ForwardedChannels);
    draw.setInputChannelMode(QProcess::ForwardedInputChannel);
    draw.start(helper, words);
    // Waits with no time limit; a helper that failed to start or crashed is an Error, while a
    // normal exit passes its exit code through as this command's status.
    if (!draw.waitForFinished(-1) || draw.exitStatus() != QProcess::NormalExit)
        throw Error(
            QStringLiteral("Raportul PDF nu a putut fi desenat: %1").arg(draw.errorString()));
    return draw.exitCode();
}
#endif

// drawsPages is true only when --pdf is among the words, so main starts a GUI application only for
// a call that draws.
const Registration exportCommand{{
    QStringLiteral("export"),
    QStringLiteral("export --data DIR --year Y [--out FILE.xlsx] [--pdf FILE.pdf] [--county C "
                   "--unit U --mayor M --accountant A --expenses-date DD.MM.YYYY]\n"
                   "      writes the Form 14 report of the year as a workbook and/or as a PDF "
                   "drawn by Corvalis; missing options come from the data folder's settings; "
                   "warnings of the workbook's read-back check go to stderr"),
    [](const Args& args) {
        args.allowOnly({"--data", "--year", "--out", "--pdf", "--county", "--unit", "--mayor",
                        "--accountant", "--expenses-date"});
        const QString data = args.required("--data");
        const int year = args.requiredInt("--year");
        const std::optional<QString> xlsxOut = args.option("--out");
        const std::optional<QString> pdfOut = args.option("--pdf");
        // At least one output is needed; both may be given in one call.
        if (!xlsxOut && !pdfOut)
            throw UsageError("export needs --out FILE.xlsx or --pdf FILE.pdf");
        // Starts from the profile saved in the data folder; each option given below overrides one
        // field of it.
        unit::UnitProfile unit = unit::ReadProfile(data);
        if (auto v = args.option("--county")) {
            // The county is matched trimmed and upper-cased against Counties(), so " alba " finds
            // "ALBA"; its index in that list is stored, and -1 (not found) is a usage error.
            unit.JUDET = int(Counties().indexOf(v->trimmed().toUpper()));
            if (unit.JUDET < 0)
                throw UsageError("--county needs a county of the list (ALBA ... VRANCEA)");
        }
        if (auto v = args.option("--unit"))
            unit.UNITATE = *v;
        if (auto v = args.option("--mayor"))
            unit.PRIMAR = *v;
        if (auto v = args.option("--accountant"))
            unit.CONTABILSEF = *v;
        if (auto v = args.option("--expenses-date")) {
            // The text must give a valid date through parseDotDate, else the call is a usage
            // error.
            unit.DATACHELT = parseDotDate(*v);
            if (!unit.DATACHELT.isValid())
                throw UsageError("--expenses-date needs a date DD.MM.YYYY");
        }
        NullProgress progress;
        // The workbook is written first; each read-back warning goes to stderr prefixed and
        // without diacritics, and does not change the exit status.
        if (xlsxOut)
            for (const QString& warning :
                 form14::ExportForm14(data, *xlsxOut, year, unit, progress))
                err(QStringLiteral("Atentie: ") + StripDiacritics(warning) + u'\n');
#ifdef CORVALIS_CLI_DRAWS
        if (pdfOut)
            form14::ExportForm14Pdf(data, *pdfOut, year, unit, progress);
#else
        // In the build without Qt Gui the helper draws the PDF, and its exit code becomes this
        // command's status.
        if (pdfOut)
            return drawPdfElsewhere(args);
#endif
        return 0;
    },
    {},
    [](const QStringList& words) { return words.contains(QStringLiteral("--pdf")); },
}};

const Registration importCommand{{
    QStringLiteral("import"),
    QStringLiteral("import --data DIR --year Y FILE.xlsx  reads a Form 14 workbook into the "
                   "empty year; prints the number of positions imported"),
    [](const Args& args) {
        args.allowOnly({"--data", "--year"});
        // The workbook is the only positional word; the count of positions imported is printed on
        // its own line.
        if (args.positional().size() != 1)
            throw UsageError("import needs exactly one workbook");
        NullProgress progress;
        const int count = form14::ImportForm14(args.required("--data"), args.positional().first(),
                                               args.requiredInt("--year"), progress);
        out(QString::number(count) + u'\n');
        return 0;
    },
    {},
}};

} // namespace
} // namespace corvalis::cli
