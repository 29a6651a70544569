/*
 * Turns a failed read or write into a French sentence. For a write, the file and its folder are
 * looked at first, then the error number and the free space, and a general sentence with a detail
 * comes last. For a read, the error number decides. An empty text from the helpers means that no
 * cause was recognised, and sends the caller on to its next step.
 */
#include "platform/system_errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

QString common_cause(int error_number, const QString& path)
{
    switch (error_number) {
    case ENOSPC:
    case EFBIG:
    case EDQUOT: return QStringLiteral("Le disque est plein.");
    case EROFS: return QStringLiteral("Le dossier est en lecture seule.");
    case EACCES:
    case EPERM: return QStringLiteral("Accès refusé.");
    case ENOTDIR: return QStringLiteral("Le dossier n'existe pas.");
    // The system gives ENOENT for a missing file and for a missing folder on the way to it, so the
    // folder is looked at to tell them apart.
    case ENOENT:
        return QFileInfo(path).absoluteDir().exists() ? QStringLiteral("Le fichier n'existe pas.")
                                                      : QStringLiteral("Le dossier n'existe pas.");
    case EISDIR: return QStringLiteral("C'est un dossier, pas un fichier.");
    default: return {};
    }
}

// The cause a look at the file and its folder tells; errno alone may have been overwritten by a
// later call of Qt's by the time we read it.
QString visible_cause(const QString& path)
{
    const QFileInfo file(path);
    if (file.isDir())
        return common_cause(EISDIR, path);
    // The folder is checked before its rights: access on a missing one would fail as well, with a
    // less direct cause.
    const QString folder = file.absolutePath();
    if (!QFileInfo(folder).isDir())
        return common_cause(ENOTDIR, path);
    // access sets errno itself, so a read-only disk (EROFS) and refused rights (EACCES) get their
    // own words.
    if (::access(QFile::encodeName(folder).constData(), W_OK) != 0)
        return common_cause(errno, path);
    // A file not made yet is no obstacle: only one already there must be writable.
    if (file.exists() && ::access(QFile::encodeName(path).constData(), W_OK) != 0)
        return common_cause(errno, path);
    return {};
}

bool disk_full(int error_number) { return error_number == ENOSPC || error_number == EFBIG || error_number == EDQUOT; }

QString detail(int error_number, const QString& text)
{
    // Qt's words come first, then the system's for the number; strerror is not asked about 0,
    // which would describe a success.
    const QString shown = !text.isEmpty() ? text
        : error_number != 0              ? QString::fromLocal8Bit(std::strerror(error_number))
                                         : QStringLiteral("cause inconnue");
    return QStringLiteral("Le fichier n'a pas pu être écrit (détail : %1).").arg(shown);
}

} // namespace

QString file_write_reason(const QString& path, int error_number, const QString& qt_text)
{
    if (const QString cause = visible_cause(path); !cause.isEmpty())
        return cause;
    // Free space is asked for as well, since errno may no longer say that the disk is full. An
    // unknown volume gives -1, not 0, and so does not count as full.
    if (disk_full(error_number) || QStorageInfo(QFileInfo(path).absolutePath()).bytesAvailable() == 0)
        return common_cause(ENOSPC, path);
    return detail(error_number, qt_text);
}

QString file_write_reason(const QString& path, int error_number) { return file_write_reason(path, error_number, QString()); }

QString file_read_reason(const QString& path, int error_number)
{
    // Without an error number, a missing file is still recognised and goes through the ENOENT
    // words.
    if (error_number == 0 && !QFileInfo::exists(path))
        error_number = ENOENT;
    const QString cause = common_cause(error_number, path);
    if (!cause.isEmpty())
        return cause;
    return QStringLiteral("Le fichier n'a pas pu être lu (détail : %1).")
        .arg(error_number ? QString::fromLocal8Bit(std::strerror(error_number)) : QStringLiteral("cause inconnue"));
}
