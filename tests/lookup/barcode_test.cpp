// ISBNs read from barcode pictures made in the test: angles, sizes, blur, contrast, add-ons,
// several books, codes that are no book, pictures without a code.
#include "lookup/barcode_reader.h"
#include "tests/support/barcode_pictures.h"

#include <QPainter>
#include <gtest/gtest.h>

namespace {

const QString etranger = QStringLiteral("9782070360024");
const QString dune = QStringLiteral("9782266320481");
const QSize photo(1280, 720);

TEST(Barcodes, book_isbns_are_read_from_pictures_as_people_take_them)
{
    const QImage code = ean13_picture(etranger);
    const struct {
        const char* name;
        QImage picture;
        QStringList isbns;
        QStringList not_books;
    } cases[] = {
        {"plain", on_page(code, photo, {400, 200}), {etranger}, {}},
        {"turned 8 degrees", on_page(code, photo, {400, 200}, 8), {etranger}, {}},
        {"turned 90 degrees", on_page(code, photo, {500, 100}, 90), {etranger}, {}},
        {"upside down", on_page(code, photo, {400, 200}, 180), {etranger}, {}},
        // The smallest a webcam gives: two pixels a bar in a 640x480 frame.
        {"small in a small frame", on_page(ean13_picture(etranger, 2), {640, 480}, {150, 150}), {etranger}, {}},
        {"blurred", blurred(on_page(code, photo, {400, 200}), 1), {etranger}, {}},
        {"low contrast", low_contrast(on_page(code, photo, {400, 200}), 90, 170), {etranger}, {}},
        {"with a price add-on", on_page(ean13_picture(etranger, 3, QStringLiteral("51200")), photo, {300, 200}), {etranger}, {}},
        {"printed music", on_page(ean13_picture(QStringLiteral("9790230123457")), photo, {400, 200}), {},
         {QStringLiteral("9790230123457")}},
        {"a serial", on_page(ean13_picture(QStringLiteral("9771234567003")), photo, {400, 200}), {}, {QStringLiteral("9771234567003")}},
        {"no code at all", on_page(QImage(), photo, {0, 0}), {}, {}},
        {"a huge photo", on_page(ean13_picture(etranger, 6), {4000, 3000}, {1500, 1300}), {etranger}, {}},
        {"not a picture", QImage(), {}, {}},
    };
    for (const auto& c : cases) {
        const BarcodeReading reading = read_book_barcodes(c.picture);
        EXPECT_EQ(reading.isbns, c.isbns) << c.name << ": " << reading.isbns.join(u' ').toStdString();
        EXPECT_EQ(reading.not_books, c.not_books) << c.name << ": " << reading.not_books.join(u' ').toStdString();
    }
}

TEST(Barcodes, several_books_in_one_photo_come_in_reading_order_each_once)
{
    QImage shelf(photo, QImage::Format_RGB32);
    shelf.fill(QColor(236, 228, 210));
    QPainter painter(&shelf);
    // Two books side by side on the top row (at the same height, and a little apart), a third
    // below, a fourth under the first at the same place across (never taken for a misreading of
    // it), and a second copy of the first.
    painter.drawImage(QPoint(700, 60), ean13_picture(dune));
    painter.drawImage(QPoint(60, 60), ean13_picture(etranger));
    painter.drawImage(QPoint(60, 250), ean13_picture(QStringLiteral("9782290349229")));
    painter.drawImage(QPoint(300, 420), ean13_picture(QStringLiteral("9780441172719")));
    painter.drawImage(QPoint(850, 440), ean13_picture(etranger));
    painter.end();
    const BarcodeReading reading = read_book_barcodes(shelf);
    EXPECT_EQ(reading.isbns, (QStringList{etranger, dune, QStringLiteral("9782290349229"), QStringLiteral("9780441172719")}));
}

} // namespace
