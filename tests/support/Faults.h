// Fault injection for durability tests: a disk that fills up after N bytes,
// and a child process killed at its Nth write.
#pragma once

#include "core/SafeWrite.h"

#include <QString>

#include <functional>

namespace corvalis::test {

// While alive, every write of ours fails with ENOSPC once `bytes` bytes went through.
class DiskFullAfter : public io::FaultHook {
public:
    explicit DiskFullAfter(qint64 bytes);
    ~DiskFullAfter() override;
    qint64 allow(qint64 bytes) override;

private:
    qint64 left_;
};

// A small tmpfs mounted on a folder (root only); unmounted when destroyed.
class SmallDisk {
public:
    SmallDisk(const QString& folder, int kilobytes);
    ~SmallDisk();
    bool mounted() const { return mounted_; }
    const QString& why() const { return why_; } // when not mounted
    // Fills what is left with a filler file, so the next write finds no room.
    void fill();
    // Gives the room back.
    void unfill();
    // Remounts it read-only; false when that fails.
    bool makeReadOnly();

private:
    QString folder_;
    bool mounted_ = false;
    QString why_;
};

enum class ChildEnd { Finished, Killed, Failed };

// Runs `work` in a forked child that SIGKILLs itself just before its write or
// sync number `killAt` (0-based) and waits for it. Finished: `work` returned
// before reaching that write; Failed: it raised or exited otherwise.
ChildEnd RunKilledAt(int killAt, const std::function<void()>& work);

// Counts of a kill series, for the test's report line.
struct KillFigures {
    int runs = 0;
    int killed = 0;
    int sawNone = 0; // after a kill, the next opener saw none of the change
    int sawAll = 0;  // ... or all of it
    QString summary() const;
};

} // namespace corvalis::test
