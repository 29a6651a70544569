#pragma once

#include <QList>
#include <QString>

// A base file found in the bases folder.
struct BaseFile {
    QString name; // file name without its extension
    QString path; // bases-folder path + file name
};

// The files (not folders) of `folder` whose name ends in ".mir", by name.
// An empty or unreadable folder gives nothing.
QList<BaseFile> base_files_in(const QString& folder);

// Renames a base file; never replaces another existing file.
bool rename_base_file(const QString& from, const QString& to);

// Removes a base file (never the current base: callers check).
bool delete_base_file(const QString& path);

bool same_file(const QString& a, const QString& b);
