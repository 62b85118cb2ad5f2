// Command and reply files of the remote backup protocol (same layout both ways):
//   text lines ended by CR LF (Windows-1250),
//   one "#ATTACH <name> : <size>" line per attached file,
//   the line "/END",
//   the bytes of the attached files back to back, in the order of their lines.
// A reader takes the attachments from the end of the file. See FORMAT.md.
#pragma once

#include <QFile>
#include <QIODevice>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace corvalis::wire {

// Bounds that keep a broken or hostile file from costing memory: the text part
// is read line by line and never held beyond these sizes.
inline constexpr qsizetype kMaxLineBytes = 4096;
inline constexpr qsizetype kMaxTextBytes = 1024 * 1024;
inline constexpr qsizetype kMaxValueChars = 1000;
inline constexpr int kMaxAttachments = 64;

struct ReplyLine {
    QString key;   // text before the first blank, trimmed, in capitals
    QString value; // the rest, trimmed, at most kMaxValueChars characters
};
ReplyLine splitLine(const QString& line);

struct AttachmentEntry {
    QString name; // as written in the file (not yet made safe)
    int64_t size = 0;
};

struct CommandFileText {
    QStringList lines;                  // every line before "/END", #ATTACH lines included
    QList<AttachmentEntry> attachments; // from the #ATTACH lines, in order
    int64_t fileSize = 0;
    int64_t attachmentTotal = 0;
    bool sawEnd = false;
};

// Writes the file at `path` (through a temporary file in the same folder) with
// `lines`, one #ATTACH line for each attachment that exists, "/END" and the
// attachments' bytes. Raises corvalis::Error when it cannot.
void writeCommandFile(const QString& path, const QStringList& lines,
                      const QStringList& attachmentPaths);

// The same with explicit names: each file is attached under `name` (the
// service sends a stored copy under its id).
struct NamedAttachment {
    QString name;
    QString path;
};
void writeCommandFile(const QString& path, const QStringList& lines,
                      const QList<NamedAttachment>& attachments);

// The bytes writeCommandFile would put in the file, read in order without the
// file being made: the text part from memory, then each attachment straight
// from its own file. An upload sends its archive this way instead of copying
// it into a command file first. The attachments' sizes are taken when the
// stream opens (they go into the #ATTACH lines); an attachment that then gives
// fewer bytes makes the read fail (-1), more are never read. Forward only:
// reading is the one way to move the position.
class CommandFileStream : public QIODevice {
public:
    // Raises corvalis::Error when an attachment that exists cannot be opened.
    CommandFileStream(const QStringList& lines, const QList<NamedAttachment>& attachments);
    ~CommandFileStream() override;

    qint64 size() const override { return size_; }
    bool seek(qint64 pos) override { return pos == this->pos() && QIODevice::seek(pos); }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    struct Part {
        std::unique_ptr<QFile> file;
        qint64 left = 0; // bytes still to come from it
    };
    QByteArray head_;
    qint64 headAt_ = 0;
    std::vector<Part> parts_;
    std::size_t part_ = 0;
    qint64 size_ = 0;
};

// Reads the text part of a command or reply file. Raises corvalis::Error when
// the file cannot be read, a line is too long, an #ATTACH line is malformed or
// the attachments claim more bytes than follow "/END". `bytesKeptApart`: the
// file holds only the start, and that many more bytes follow it elsewhere
// (a received command whose attachments were split off, see CommandTextEnd).
CommandFileText readCommandFileText(const QString& path, qint64 bytesKeptApart = 0);

// Finds where the text part of a command file ends (the end of its "/END"
// line) while the bytes arrive in pieces, by the reader's own rule, holding at
// most one line. It never finds an end where readCommandFileText would refuse
// the text (a line of more than kMaxLineBytes, a text of more than
// kMaxTextBytes): the bytes before an end found read the same alone as at the
// start of the whole file.
class CommandTextEnd {
public:
    // Takes the next `size` bytes: how many of them still belong to the text
    // part when its end lies among them, else -1 (also once found or given up).
    qsizetype feed(const char* data, qsizetype size);
    bool found() const { return state_ == State::Found; }

private:
    enum class State { Looking, Found, GaveUp };
    State state_ = State::Looking;
    QByteArray line_; // the line begun and not yet ended
    qint64 textBytes_ = 0;
};

// A plain file name for an attachment name from the wire: the part after the
// last '/' or '\'. nullopt for names that are empty, ".", "..", hold a ':' or
// control characters, or are longer than 200 characters.
std::optional<QString> safeAttachmentName(const QString& name);

// Cuts the attachments of `text` (read from `path`) into files in `folder`,
// each under its safe name, replacing a file of that name. Returns the paths
// written. Raises corvalis::Error on an unsafe name or a failed write; files
// already written stay.
QStringList extractAttachments(const QString& path, const CommandFileText& text,
                               const QString& folder);

} // namespace corvalis::wire
