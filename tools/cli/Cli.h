// The command-line front end: each command lives in its own cmd_*.cpp and
// registers itself, so commands arrive with the subsystem that owns them.
//
// Exit status: 0 success; 1 failure, with the program's message (diacritics
// stripped) as the last line of stderr; 2 usage error.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <stdexcept>

namespace corvalis::cli {

// Thrown for a call whose words are off; main prints the usage and exits 2.
struct UsageError : std::runtime_error {
    explicit UsageError(const std::string& what) : std::runtime_error(what) {}
};

// Arguments after the command name: "--name value" options, "--flag" switches
// listed in `flags`, and positional words.
class Args {
public:
    Args(const QStringList& words, const QStringList& flags = {});
    // The value of --name, or nullopt when absent.
    std::optional<QString> option(const QString& name) const;
    // The value of --name; UsageError when absent.
    QString required(const QString& name) const;
    // Every value of a repeatable option (--param A=1 --param B=2).
    QStringList all(const QString& name) const;
    bool flag(const QString& name) const;
    const QStringList& positional() const { return positional_; }
    // An integer option; UsageError when absent or not a number.
    int requiredInt(const QString& name) const;
    // UsageError for any option not in `known` (flags included).
    void allowOnly(const QStringList& known) const;

private:
    QList<QPair<QString, QString>> options_;
    QStringList flags_;
    QStringList positional_;
};

struct Command {
    QString name;
    QString usage; // one or more lines shown by --help
    std::function<int(const Args&)> run;
    QStringList flags = {}; // options that take no value
    // True when this call draws (a PDF): main then runs a GUI application on
    // the offscreen platform instead of a core one. No widgets either way.
    std::function<bool(const QStringList& words)> drawsPages = {};
};

// Adds a command; call from a static object in a cmd_*.cpp file.
struct Registration {
    explicit Registration(Command command);
};

// Writes UTF-8 text to stdout / stderr.
void out(const QString& text);
void err(const QString& text);
// Writes bytes already in UTF-8 to stdout.
void outBytes(const QByteArray& bytes);

} // namespace corvalis::cli
