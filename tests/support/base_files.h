#pragma once

#include <QString>
#include <QStringList>
#include <ostream>

// Failures show texts as texts.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

// Makes a complete empty base at `path` with its own connection.
void make_base(const QString& path);
// Runs one statement on the file at `path` through a connection of its own.
void exec_on_file(const QString& path, const QString& statement);
// Values of one query on the file at `path`, row by row, columns joined by "|".
QStringList query_file(const QString& path, const QString& statement);
