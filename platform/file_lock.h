#pragma once

#include <QString>

// An advisory lock on a file of its own (made if missing), held by one process at a time among
// all programs, let go when it is destroyed or the process ends.
class FileLock {
public:
    explicit FileLock(const QString& path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    // True when this process holds it now; never waits.
    bool try_take();
    // False when the lock's file could not be made: it can never be taken.
    bool usable() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// Flushes a file, or a folder's entries, to the disk; false when it cannot be.
bool sync_file(const QString& path);
