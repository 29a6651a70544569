#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringList>
#include <vector>

// Text files of rows with a header line, as spreadsheets and reading sites write them.

// A byte order mark (UTF-8, UTF-16 LE or BE) is obeyed; otherwise UTF-8 when the bytes are
// valid UTF-8, else Windows-1252.
QString decode_text_file(const QByteArray& bytes);

struct CsvTable {
    QChar separator;
    QStringList header;
    std::vector<QStringList> rows;
    std::vector<int> lines; // the line each row starts on, counted from 1 (the header)
    QString error;          // in French; empty when the file was read
};

// Reads a whole file: the separator (comma, semicolon or tab) is the one the header uses most;
// quoted fields may hold separators, line breaks and doubled quotes. Empty lines are skipped.
CsvTable read_csv(const QByteArray& bytes);

// Files larger than this are refused before they are read.
inline constexpr qint64 largest_import_file = 256ll * 1024 * 1024;
