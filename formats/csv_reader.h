#pragma once

#include <QByteArray>
#include <QChar>
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

// Text files of rows with a header line, as spreadsheets and reading sites write them.

// A byte order mark (UTF-8, UTF-16 LE or BE) is obeyed, UTF-16 without one is recognised;
// otherwise each line is UTF-8 when its bytes are valid UTF-8, else Windows-1252 (counted in
// `windows_lines`).
QString decode_text_file(const QByteArray& bytes, int* windows_lines = nullptr);

struct CsvNote {
    int line = 0;
    QString reason; // in French
};

struct CsvTable {
    QChar separator;
    QStringList header;
    std::vector<QStringList> rows;
    std::vector<int> lines; // the line each row starts on, counted from 1 (the header)
    QString error;          // in French; empty when the file was read
    std::vector<CsvNote> refused;  // rows that could not be read ("guillemet non fermé")
    std::vector<CsvNote> warnings; // rows read with something left out ("caractères nuls retirés")
    int windows_1252_lines = 0;
};

// Rows read one at a time from a device, the file never held whole: the header at once, then
// each row as `next` is called. Notes on the rows refused or read with something left out
// gather as the reading goes.
class CsvStream {
public:
    explicit CsvStream(QIODevice& device);
    ~CsvStream();
    CsvStream(const CsvStream&) = delete;
    CsvStream& operator=(const CsvStream&) = delete;

    // The next row and the line it starts on; false at the end of the file or on an error.
    bool next(QStringList& row, int& line);

    QString error; // in French; empty while the file reads
    QChar separator;
    QStringList header;
    std::vector<CsvNote> refused;
    std::vector<CsvNote> warnings;
    int windows_1252_lines = 0;

private:
    struct Reading;
    std::unique_ptr<Reading> reading_;
};

// Reads a whole file: the separator (comma, semicolon or tab) is the one the header uses most;
// quoted fields may hold separators, line breaks and doubled quotes (in a tab-separated file,
// only when its header is quoted). A quote never closed, or closed only after swallowing whole
// rows, refuses the row it began and the rows after it are read. Empty lines are skipped, NUL
// characters taken out.
CsvTable read_csv(const QByteArray& bytes);

// Files larger than this are refused before they are read.
inline constexpr qint64 largest_import_file = 256ll * 1024 * 1024;
