#pragma once

#include <QImage>
#include <QStringList>

// The ISBNs printed as EAN-13 barcodes on the backs of books, read from a picture or a
// webcam frame.
struct BarcodeReading {
    QStringList isbns;     // book ISBN-13s, in reading order, each once
    QStringList not_books; // EAN-13 codes read that are no book (977 serials, 979-0 music, others)
};
// Any angle, upside down, several books in one picture; a price add-on is read and dropped.
BarcodeReading read_book_barcodes(const QImage& image);
