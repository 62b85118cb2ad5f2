// Where the bytes of a command being received go: its text part into one file
// and what follows (the attachments; for an upload, the archive of hundreds of
// megabytes) into a second, so the archive is written once, as it comes, and
// can become the stored copy as it is (synced once, then renamed). The end of
// the text part is found by wire::CommandTextEnd; a text it does not split
// stays whole in the first file with everything after it, read as ever.
#pragma once

#include "remote/wire/CommandFile.h"

#include <QFile>
#include <QString>

namespace corvalis::service {

class IncomingCommand {
public:
    // `textPath` gets the text part, `restPath` what follows it.
    IncomingCommand(const QString& textPath, const QString& restPath);

    // Creates the text file; false when it cannot.
    bool open();
    // Takes the next bytes in order; false when a write failed.
    bool write(const char* data, qsizetype size);
    // Closes both files; false when a write failed.
    bool close();

    QString textPath() const { return text_.fileName(); }
    // The file holding what follows the text part, or empty when it was not
    // split off (then everything is in the text file).
    QString restPath() const { return split_ ? rest_.fileName() : QString(); }

private:
    bool writeRest(const char* data, qsizetype size);

    QFile text_;
    QFile rest_;
    wire::CommandTextEnd end_;
    bool split_ = false;
    qint64 restWritten_ = 0;
    qint64 restFlushed_ = 0; // what the system was told to start writing out
};

} // namespace corvalis::service
