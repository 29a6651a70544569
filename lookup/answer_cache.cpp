/*
 * Keeps each answer in a file named after its key and hands it back until the file's modification
 * date is too old.
 */
#include "lookup/answer_cache.h"
#include "platform/file_saving.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
QString path_of(const QString& folder, const QString& key) { return QDir(folder).filePath(key + QStringLiteral(".cache")); }
} // namespace

std::optional<QByteArray> cached_answer(const QString& folder, const QString& key)
{
    if (folder.isEmpty())
        return std::nullopt;
    const QString path = path_of(folder, key);
    const QFileInfo info(path);
    // With cache_days at 30, a file written 29 days ago is used and one of 30 days is not; daysTo
    // counts changes of date, not spans of 24 hours.
    if (!info.exists() || info.lastModified().daysTo(QDateTime::currentDateTime()) >= cache_days)
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

void keep_answer(const QString& folder, const QString& key, const QByteArray& body)
{
    // mkpath also succeeds when the folder already exists.
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return;
    // An answer that cannot be kept is asked again next time: nothing else is lost.
    static_cast<void>(save_whole_file(path_of(folder, key), body));
}
