// Files from other programs: the CSV or tab stream, read row by row, and the ISBN lists of
// phone apps. Nothing crashes; every row and line has a number.
#include "catalogue/isbn.h"
#include "formats/csv_reader.h"
#include "formats/isbn_lists.h"

#include <QBuffer>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    CsvStream stream(buffer);
    QStringList row;
    int line = 0, last = 0;
    while (stream.next(row, line)) {
        if (line <= last)
            std::abort(); // rows come in the order of their lines
        last = line;
    }
    const IsbnList list = read_isbn_list(QString::fromUtf8(bytes));
    for (const IsbnListLine& isbn : list.lines)
        if (isbn.line < 1 || isbn13_form(isbn.text).isEmpty())
            std::abort();
    return 0;
}
