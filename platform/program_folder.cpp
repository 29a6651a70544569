/*
 * Picks the folder for transient documents afresh at each call: the fixed one if set, else the
 * executable's if writable, else the user's.
 */
#include "platform/program_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
QString fixed_folder;

QString with_separator(const QString& folder)
{
    // Callers can append a file name directly; a separator already there is not doubled.
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}
} // namespace

QString program_folder()
{
    if (!fixed_folder.isEmpty())
        return with_separator(fixed_folder);
    const QString executable_folder = QCoreApplication::applicationDirPath();
    if (QFileInfo(executable_folder).isWritable())
        return with_separator(executable_folder);
    const QString user_folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    // The per-user folder may not exist yet; mkpath makes its missing parents too and does nothing
    // when it is there.
    QDir().mkpath(user_folder);
    return with_separator(user_folder);
}

void set_program_folder_for_tests(const QString& folder) { fixed_folder = folder; }
