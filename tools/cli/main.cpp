/*
 * Gathers the commands registered by the cmd_*.cpp files, parses the command line and runs the
 * chosen command. main first asks the named command whether this call draws, picks the kind of
 * application from that, then splits the remaining words into an Args and calls run. Exceptions
 * from run set the exit status: UsageError gives 2 with the command's usage, corvalis::Error and
 * any other std::exception give 1 with the message on stderr. out, err and outBytes write UTF-8
 * through stdio.
 */
#include "tools/cli/Cli.h"

#include "core/Error.h"
#include "core/Helpers.h"

#include <QCoreApplication>
#ifdef CORVALIS_CLI_DRAWS
#include <QGuiApplication>
#endif
#include <QLocale>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace corvalis::cli {
namespace {

// A function-local static, so it exists before the first Registration pushes into it, whatever
// order the static objects of the cmd_*.cpp files are built in.
std::vector<Command>& registry() {
    static std::vector<Command> commands;
    return commands;
}

QString usage() {
    QString u = QStringLiteral("Usage: corvalis-cli COMMAND [OPTIONS]\n\nCommands:\n");
    // A copy sorted by name for display; the registry itself keeps registration order.
    auto commands = registry();
    std::sort(commands.begin(), commands.end(),
              [](const Command& a, const Command& b) { return a.name < b.name; });
    for (const Command& c : commands)
        u += QStringLiteral("  ") + c.usage + u'\n';
    u += QStringLiteral("\nExit status: 0 success, 1 failure (message on the last line of "
                        "stderr), 2 usage error.\n");
    return u;
}

} // namespace

// Runs during static initialisation, before main looks up any command.
Registration::Registration(Command command) {
    registry().push_back(std::move(command));
}

// Goes through stdio like outBytes, so text from both keeps its order on stdout.
void out(const QString& text) {
    QByteArray b = text.toUtf8();
    fwrite(b.constData(), 1, size_t(b.size()), stdout);
}
void outBytes(const QByteArray& bytes) {
    fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}
void err(const QString& text) {
    QByteArray b = text.toUtf8();
    fwrite(b.constData(), 1, size_t(b.size()), stderr);
}

Args::Args(const QStringList& words, const QStringList& flags) {
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString& w = words[i];
        // "--" alone and single-dash words are positional. A --word named in flags stands alone;
        // any other takes the next word as its value even if it starts with "--", so "--data
        // --year 2026" gives --data the value "--year" and 2026 becomes positional.
        if (w.startsWith(QStringLiteral("--")) && w.size() > 2) {
            if (flags.contains(w)) {
                flags_ << w;
                continue;
            }
            if (i + 1 >= words.size())
                throw UsageError("option " + w.toStdString() + " needs a value");
            options_.append({w, words[++i]});
        } else {
            positional_ << w;
        }
    }
}

// Searches from the end, so when an option is repeated the last value wins.
std::optional<QString> Args::option(const QString& name) const {
    for (auto it = options_.crbegin(); it != options_.crend(); ++it)
        if (it->first == name)
            return it->second;
    return std::nullopt;
}

QString Args::required(const QString& name) const {
    auto v = option(name);
    if (!v)
        throw UsageError("missing option " + name.toStdString());
    return *v;
}

// Values come in the order given on the command line.
QStringList Args::all(const QString& name) const {
    QStringList values;
    for (const auto& o : options_)
        if (o.first == name)
            values << o.second;
    return values;
}

bool Args::flag(const QString& name) const {
    return flags_.contains(name);
}

int Args::requiredInt(const QString& name) const {
    bool ok = false;
    // Text that is not a number, or one too large for an int, fails the conversion.
    int v = required(name).toInt(&ok);
    if (!ok)
        throw UsageError("option " + name.toStdString() + " needs a whole number");
    return v;
}

// Values and flags are checked alike; only the first unknown one is reported.
void Args::allowOnly(const QStringList& known) const {
    for (const auto& o : options_)
        if (!known.contains(o.first))
            throw UsageError("unknown option " + o.first.toStdString());
    for (const auto& f : flags_)
        if (!known.contains(f))
            throw UsageError("unknown option " + f.toStdString());
}

} // namespace corvalis::cli

int main(int argc, char** argv) {
    using namespace corvalis::cli;
    // The command is known before the application exists: only a command that
    // draws pages gets a GUI application (fonts, painting), always offscreen.
    bool draws = false;
    // Matched against the raw argv because the application type must be chosen before the
    // application exists; a command without drawsPages never draws.
    if (argc > 1) {
        QStringList rest;
        for (int i = 2; i < argc; ++i)
            rest << QString::fromLocal8Bit(argv[i]);
        for (const Command& c : registry())
            if (c.name == QString::fromLocal8Bit(argv[1]) && c.drawsPages)
                draws = c.drawsPages(rest);
    }
    std::unique_ptr<QCoreApplication> application;
#ifndef CORVALIS_CLI_DRAWS
    (void)draws; // only corvalis-cli-pdf draws
#else
    if (draws) {
        // Set before the QGuiApplication is built, since the platform is chosen at construction;
        // no display is needed.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        application = std::make_unique<QGuiApplication>(argc, argv);
    }
#endif
    if (!application)
        application = std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication& app = *application;
    // Default-constructed QLocale objects use the C locale whatever the system's settings.
    QLocale::setDefault(QLocale::c());
    QStringList words = app.arguments().mid(1);
    // No words at all is a usage error with status 2; an explicit help request prints the same
    // text with status 0.
    if (words.isEmpty() || words[0] == u"--help" || words[0] == u"-h" || words[0] == u"help") {
        out(usage());
        return words.isEmpty() ? 2 : 0;
    }
    // "--version" is the usual spelling of the "version" command.
    const QString name = words[0] == u"--version" ? QStringLiteral("version") : words.first();
    words.removeFirst();
    // Names are compared exactly; if two commands share a name, the last registered wins.
    const Command* command = nullptr;
    for (const Command& c : registry())
        if (c.name == name)
            command = &c;
    if (!command) {
        err(QStringLiteral("Unknown command: %1\n\n").arg(name) + usage());
        return 2;
    }
    // --help anywhere after the command name shows only that command's usage, even where it would
    // be an option's value.
    if (words.contains(QStringLiteral("--help"))) {
        out(QStringLiteral("Usage: corvalis-cli ") + command->usage + u'\n');
        return 0;
    }
    try {
        // Args is built inside the try, so an option missing its value also exits 2 with the
        // usage.
        return command->run(Args(words, command->flags));
    } catch (const UsageError& e) {
        err(QString::fromStdString(e.what()) + QStringLiteral("\nUsage: corvalis-cli ") +
            command->usage + u'\n');
        return 2;
    } catch (const corvalis::Error& e) {
        // StripDiacritics keeps the promise in Cli.h that the failure message on stderr's last
        // line has no diacritics.
        err(corvalis::StripDiacritics(e.message()) + u'\n');
        return 1;
    } catch (const std::exception& e) {
        err(QString::fromUtf8(e.what()) + u'\n');
        return 1;
    }
}
