/*
 * Saves through a QSaveFile and turns a failure at opening, writing or committing into a reason to
 * show.
 */
#include "platform/file_saving.h"

#include "platform/system_errors.h"

#include <QSaveFile>
#include <cerrno>

QString save_whole_file(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file_write_reason(path, errno, file.errorString());
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    // Kept at once: cancelWriting may make system calls that change errno before the reason is
    // worked out.
    const int write_error = errno;
    if (!written) {
        file.cancelWriting();
        return file_write_reason(path, write_error, file.errorString());
    }
    if (!file.commit())
        return file_write_reason(path, errno, file.errorString());
    return {};
}
