/*
 * Injects faults through the io fault hook. DiskFullAfter lets a budget of bytes through and then
 * none. SmallDisk mounts a tiny tmpfs with the mount tool and can fill it up or make it read-only.
 * RunKilledAt runs work in a forked child whose hook kills it at a chosen write. The hook objects
 * install themselves, so they must outlive the writes they police.
 */
#include "tests/support/Faults.h"

#include <QFile>
#include <QProcess>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace corvalis::test {

// Installs itself for its lifetime; the destructor clears the hook again.
DiskFullAfter::DiskFullAfter(qint64 bytes) : left_(bytes) {
    io::setFaultHook(this);
}

DiskFullAfter::~DiskFullAfter() {
    io::setFaultHook(nullptr);
}

// Grants what fits in the budget: with 100 left, a 60-byte request gets 60, the next gets 40, and
// every later one gets 0.
qint64 DiskFullAfter::allow(qint64 bytes) {
    const qint64 may = std::min(bytes, left_);
    left_ -= may;
    return may;
}

SmallDisk::SmallDisk(const QString& folder, int kilobytes) : folder_(folder) {
    QProcess mount;
    mount.start(QStringLiteral("mount"),
                {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                 QStringLiteral("size=%1k").arg(kilobytes), QStringLiteral("tmpfs"), folder});
    // Mounting needs root. On failure, why_ keeps the tool's error output, or QProcess's own
    // message when there is none, and mounted_ stays false.
    if (!mount.waitForFinished(30000) || mount.exitStatus() != QProcess::NormalExit ||
        mount.exitCode() != 0) {
        why_ = QString::fromLocal8Bit(mount.readAllStandardError()).trimmed();
        if (why_.isEmpty())
            why_ = mount.errorString();
        return;
    }
    mounted_ = true;
}

SmallDisk::~SmallDisk() {
    if (mounted_)
        QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), folder_});
}

void SmallDisk::fill() {
    QFile filler(folder_ + QStringLiteral("/.filler"));
    // Unbuffered, so each write reaches the filesystem and the first write that finds no room
    // shows at once.
    if (!filler.open(QIODevice::Append | QIODevice::Unbuffered))
        return;
    const QByteArray block(512, 'f');
    while (filler.write(block) == block.size()) {
    }
    // The last partial block: byte by byte.
    while (filler.write("f", 1) == 1) {
    }
}

bool SmallDisk::makeReadOnly() {
    return QProcess::execute(QStringLiteral("mount"),
                             {QStringLiteral("-o"), QStringLiteral("remount,ro"), folder_}) == 0;
}

void SmallDisk::unfill() {
    QFile::remove(folder_ + QStringLiteral("/.filler"));
}

namespace {

class KillAtWrite : public io::FaultHook {
public:
    explicit KillAtWrite(int n) : left_(n) {}
    // Counts down from n: n = 0 kills at the first write and n = 2 at the third. Until then every
    // byte is allowed.
    qint64 allow(qint64 bytes) override {
        if (left_-- == 0)
            ::raise(SIGKILL);
        return bytes;
    }

private:
    int left_;
};

} // namespace

ChildEnd RunKilledAt(int killAt, const std::function<void()>& work) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        KillAtWrite hook(killAt);
        io::setFaultHook(&hook);
        // Exit code 3 marks an exception thrown by work. _exit skips the atexit handlers and
        // static destructors the child copied from the test process.
        int code = 0;
        try {
            work();
        } catch (...) {
            code = 3;
        }
        ::_exit(code);
    }
    if (pid < 0)
        return ChildEnd::Failed;
    int status = 0;
    // Retries until waitpid reports on the child, since it can return early when a signal arrives.
    while (::waitpid(pid, &status, 0) < 0) {
    }
    // Only the child's own SIGKILL counts as Killed; any other signal, or a nonzero exit, gives
    // Failed.
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        return ChildEnd::Killed;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return ChildEnd::Finished;
    return ChildEnd::Failed;
}

QString KillFigures::summary() const {
    return QStringLiteral("%1 runs, %2 killed: %3 saw none of the change, %4 saw all of it")
        .arg(runs)
        .arg(killed)
        .arg(sawNone)
        .arg(sawAll);
}

} // namespace corvalis::test
