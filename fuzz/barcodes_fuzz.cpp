// Pictures sent by the phone or opened by "Lire une image…": decoded as the program does, then
// read for barcodes. Nothing crashes; only book ISBNs come out as ISBNs.
#include "catalogue/isbn.h"
#include "lookup/barcode_reader.h"

#include <QGuiApplication>
#include <QImage>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication application(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QImage picture = QImage::fromData(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    if (picture.isNull() || qint64(picture.width()) * picture.height() > 4'000'000)
        return 0;
    for (const QString& isbn : read_book_barcodes(picture).isbns)
        if (read_book_isbn(isbn).isbn13 != isbn)
            std::abort();
    return 0;
}
