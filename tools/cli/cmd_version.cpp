/*
 * Registers version, which takes no options and prints kProgramVersionText on its own line; main
 * also maps --version to it.
 */
#include "tools/cli/Cli.h"

#include "core/RunContext.h"

namespace corvalis::cli {
namespace {

const Registration version{{
    QStringLiteral("version"),
    QStringLiteral("version                                   prints the program version"),
    [](const Args& args) {
        args.allowOnly({});
        out(kProgramVersionText + u'\n');
        return 0;
    },
    {},
}};

} // namespace
} // namespace corvalis::cli
