/*
 * Lists, renames, deletes and compares base files on disk, without opening them as databases.
 */
#include "catalogue/bases_folder.h"

#include "catalogue/base.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QList<BaseFile> base_files_in(const QString& folder)
{
    QList<BaseFile> files;
    if (folder.isEmpty())
        return files;
    const QDir dir(folder);
    if (!dir.exists())
        return files;
    const QFileInfoList entries =
        dir.entryInfoList({QStringLiteral("*.mir")}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    // The path is joined without a separator, so `folder` must end with one: "bases/" and
    // "livre.mir" give "bases/livre.mir".
    for (const QFileInfo& entry : entries)
        files.append({base_name_of(entry.fileName()), folder + entry.fileName()});
    return files;
}

bool same_file(const QString& a, const QString& b)
{
    // The canonical path resolves links and is empty for a file that does not exist, so two
    // missing files are not the same.
    const QString canonical_a = QFileInfo(a).canonicalFilePath();
    return !canonical_a.isEmpty() && canonical_a == QFileInfo(b).canonicalFilePath();
}

bool rename_base_file(const QString& from, const QString& to)
{
    if (same_file(from, to))
        return true;
    // QFile::rename refuses an existing target, unlike a plain rename on Linux.
    if (QFileInfo::exists(to))
        return false;
    return QFile::rename(from, to);
}

bool delete_base_file(const QString& path) { return QFile::remove(path); }
