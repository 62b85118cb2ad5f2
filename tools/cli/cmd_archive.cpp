// pack / unpack: the backup archive operations from the command line.
#include "tools/cli/Cli.h"

#include "backups/archive/Archive.h"
#include "core/Error.h"

namespace corvalis::cli {
namespace {

// Registers pack; allowOnly rejects any option but --data and --out, so a misspelt option exits 2
// with the usage instead of being ignored.
const Registration pack{{
    QStringLiteral("pack"),
    QStringLiteral(
        "pack --data DIR --out ARCHIVE.crv  packs the data folder into a backup archive"),
    [](const Args& args) {
        args.allowOnly({"--data", "--out"});
        if (!args.positional().isEmpty())
            throw UsageError("pack takes no positional arguments");
        const QString data = args.required("--data");
        NullProgress progress;
        // A false return means the data folder held nothing to pack; that becomes an Error, so
        // main prints the message without diacritics and exits 1.
        if (!PackDataFolder(data, args.required("--out"), progress))
            throw Error(QStringLiteral("Nu am gasit date de salvat in %1.").arg(data));
        return 0;
    },
}};

const Registration unpack{{
    QStringLiteral("unpack"),
    QStringLiteral("unpack ARCHIVE.crv --out DIR  unpacks a backup archive into a folder and "
                   "prints the names written"),
    [](const Args& args) {
        args.allowOnly({"--out"});
        // The archive is the only positional word; the target folder comes from --out.
        if (args.positional().size() != 1)
            throw UsageError("unpack needs exactly one archive");
        NullProgress progress;
        const QStringList names =
            UnpackArchive(args.positional().first(), args.required("--out"), progress);
        // One name per line, in the order UnpackArchive returned them, and nothing else on stdout.
        for (const QString& name : names)
            out(name + u'\n');
        return 0;
    },
}};

} // namespace
} // namespace corvalis::cli
