#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <ostream>

// Failures show texts as texts.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

// Makes a complete empty base at `path` with its own connection.
void make_base(const QString& path);
// Runs one statement on the file at `path` through a connection of its own.
void exec_on_file(const QString& path, const QString& statement);
// The whole file's bytes; "<unreadable>" when it cannot be read (a missing file is not an empty one).
QByteArray file_bytes(const QString& path);
// Values of one query on the file at `path`, row by row, columns joined by "|".
QStringList query_file(const QString& path, const QString& statement);

// Another program holding the file at `path` in a transaction opened by `begin` ("BEGIN
// IMMEDIATE": no one else may write; "BEGIN EXCLUSIVE": no one else may read either), until
// release() or the end of the scope.
class HeldBase {
public:
    HeldBase(const QString& path, const QString& begin);
    ~HeldBase() { release(); }
    HeldBase(const HeldBase&) = delete;
    HeldBase& operator=(const HeldBase&) = delete;
    void release();

private:
    QString connection;
};
