#include "remote/service/IncomingCommand.h"

#include <fcntl.h>

namespace corvalis::service {
namespace {
// How much of the rest is written before the system is asked to start putting
// it on disk (the sync at the end then has little left to wait for).
constexpr qint64 kWriteBehind = 8 * 1024 * 1024;
} // namespace

IncomingCommand::IncomingCommand(const QString& textPath, const QString& restPath)
    : text_(textPath), rest_(restPath) {}

bool IncomingCommand::open() {
    return text_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered);
}

bool IncomingCommand::write(const char* data, qsizetype size) {
    if (split_)
        return writeRest(data, size);
    const qsizetype text = end_.feed(data, size);
    if (text < 0)
        return text_.write(data, size) == size;
    if (text_.write(data, text) != text)
        return false;
    split_ = true;
    if (!rest_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        return false;
    return writeRest(data + text, size - text);
}

bool IncomingCommand::writeRest(const char* data, qsizetype size) {
    if (size > 0 && rest_.write(data, size) != size)
        return false;
    restWritten_ += size;
    if (restWritten_ - restFlushed_ >= kWriteBehind) {
        // Only a start: the copy is synced (fdatasync) before it is kept, and
        // a failure here shows there too.
        (void)::sync_file_range(rest_.handle(), restFlushed_, restWritten_ - restFlushed_,
                                SYNC_FILE_RANGE_WRITE);
        restFlushed_ = restWritten_;
    }
    return true;
}

bool IncomingCommand::close() {
    const bool ok =
        text_.error() == QFileDevice::NoError && (!split_ || rest_.error() == QFileDevice::NoError);
    text_.close();
    rest_.close();
    return ok;
}

} // namespace corvalis::service
