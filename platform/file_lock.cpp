/*
 * Holds a flock for as long as its descriptor stays open, and flushes files or folders to the
 * disk.
 */
#include "platform/file_lock.h"

#include <QFile>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

// O_CLOEXEC keeps the descriptor out of programs started from here, which would otherwise hold the
// lock on after this object closes it.
FileLock::FileLock(const QString& path) : fd_(::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {}

FileLock::~FileLock()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool FileLock::try_take() { return fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0; }

bool sync_file(const QString& path)
{
    // Read-only, because a folder cannot be opened for writing.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}
