/*
 * Two commands that reach the data folder's settings from the command line: next-counter draws ids
 * from a named counter, and setting reads or writes one value. Both build a RunContext from --data
 * and hand it to a Settings object.
 */
#include "tools/cli/Cli.h"

#include "core/Settings.h"

namespace corvalis::cli {
namespace {

// All three folders of the context are set to the one folder given, so the data, local data and
// work folder are the same place.
RunContext contextFor(const QString& data) {
    RunContext run;
    run.dataFolder = run.localDataFolder = run.workFolder = data;
    return run;
}

const Registration nextCounter{{
    QStringLiteral("next-counter"),
    QStringLiteral("next-counter --data DIR --key KEY [--count N]  draws ids from the data "
                   "settings counter"),
    [](const Args& args) {
        args.allowOnly({"--data", "--key", "--count"});
        RunContext run = contextFor(args.required("--data"));
        // --count defaults to 1; when given it must be a whole number, and zero or less prints
        // nothing.
        const int count = args.option("--count") ? args.requiredInt("--count") : 1;
        Settings settings(run);
        // Each NextCounter call draws one id, printed one per line; --key is read on every turn
        // but always gives the same value.
        for (int i = 0; i < count; ++i)
            out(QString::number(settings.NextCounter(args.required("--key"))) + u'\n');
        return 0;
    },
    {},
}};

const Registration setting{{
    QStringLiteral("setting"),
    QStringLiteral("setting --data DIR --section S --key K [--set VALUE]  reads or writes a "
                   "data setting"),
    [](const Args& args) {
        args.allowOnly({"--data", "--section", "--key", "--set"});
        RunContext run = contextFor(args.required("--data"));
        Settings settings(run);
        const QString section = args.required("--section"), key = args.required("--key");
        // With --set the value is written and nothing is printed; without it the current value is
        // printed on its own line.
        if (auto value = args.option("--set"))
            settings.WriteDataSetting(section, key, *value);
        else
            out(settings.ReadDataSetting(section, key) + u'\n');
        return 0;
    },
    {},
}};

} // namespace
} // namespace corvalis::cli
