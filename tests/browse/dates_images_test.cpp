/*
 * Checks how picture bytes from the base become something a label can show. The first test covers
 * the display step, with its default picture and its scaling. The second covers the decoding of
 * TGA files, built byte by byte so that each layout can be compared with known colours, and ends
 * with damaged data that must give a null image.
 */
#include "ui/images.h"
#include "catalogue/long_date.h"

#include <QBuffer>
#include <QDateTime>
#include <QLabel>
#include <gtest/gtest.h>

namespace {

// PNG keeps colours exactly, so the tests can compare pixels without a tolerance.
QByteArray png_of(const QColor& colour, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

TEST(ShowStoredImage, empty_valid_and_undecodable_bytes)
{
    QLabel view;
    view.resize(100, 135);
    QPixmap default_picture(100, 135);
    default_picture.fill(Qt::white);

    // False means that no stored picture was shown. With empty bytes the default picture still
    // takes its place.
    EXPECT_FALSE(show_stored_image(&view, QByteArray(), default_picture));
    EXPECT_EQ(view.pixmap().toImage(), default_picture.toImage());

    // A picture of 30 by 40 is enlarged to the full 100 by 135 of the view.
    EXPECT_TRUE(show_stored_image(&view, png_of(Qt::blue, {30, 40}), default_picture));
    EXPECT_EQ(view.pixmap().size(), QSize(100, 135));
    EXPECT_EQ(view.pixmap().toImage().pixelColor(10, 10), QColor(Qt::blue));

    // Bytes that do not decode leave the previous picture.
    EXPECT_FALSE(show_stored_image(&view, QByteArray("not a picture at all"), default_picture));
    EXPECT_EQ(view.pixmap().toImage().pixelColor(10, 10), QColor(Qt::blue));
}

} // namespace

// A 2 x 2 TGA: the 18-byte header, an optional colour map, then the pixel data as given.
QByteArray tga(int type, int depth, int descriptor, const QByteArray& data, const QByteArray& map = {}, int map_depth = 0)
{
    // Fields that are not set below stay zero, among them the identifier length, so the map or the
    // pixels follow the header directly.
    QByteArray bytes(18, '\0');
    bytes[1] = map.isEmpty() ? 0 : 1;
    bytes[2] = static_cast<char>(type);
    // The header counts map entries, not bytes. The depth is rounded up to whole bytes: 9 bytes at
    // 24 bits give 9 / 3 = 3 entries. Testing for an empty map first also avoids a division by
    // zero, since the default depth gives 7 / 8 = 0.
    bytes[5] = static_cast<char>(map.isEmpty() ? 0 : map.size() / ((map_depth + 7) / 8));
    bytes[7] = static_cast<char>(map_depth);
    // Width and height take two bytes each, low byte first, so the high bytes stay zero for a size
    // of 2.
    bytes[12] = 2;
    bytes[14] = 2;
    bytes[16] = static_cast<char>(depth);
    // The low four bits count the alpha bits, 0x10 stores rows from the right and 0x20 stores the
    // top row first.
    bytes[17] = static_cast<char>(descriptor);
    return bytes + map + data;
}

TEST(DecodeStoredImage, tga_files_of_every_version_and_kind)
{
    // Pixels as stored: blue, green, red (and alpha) for true colour.
    const QByteArray red("\x00\x00\xff", 3), green("\x00\xff\x00", 3), blue("\xff\x00\x00", 3), white("\xff\xff\xff", 3);
    // The length of 18 takes in the zero that ends the literal, which is part of the signature.
    const QByteArray footer = QByteArray(8, '\0') + QByteArray("TRUEVISION-XFILE.", 18);
    // In a run-length header the high bit marks a run and the other seven bits hold the count less
    // one. So 0 is one plain pixel, 0x81 a run of two and 0x83 a run of four.
    auto packet = [](int header) { return QByteArray(1, static_cast<char>(header)); };
    const QColor r(255, 0, 0), g(0, 255, 0), b(0, 0, 255), w(255, 255, 255), grey(128, 128, 128), k(0, 0, 0);
    // The colours are those expected on screen, whatever the stored order. With descriptor 0,
    // "blue white red green" puts red and green on top. With 0x30, "green red white blue" gives
    // the same picture. The 16-bit pixels are low byte first with five bits a colour: 00 7c is
    // 0x7c00, pure red. In the colour map case, 01 announces two plain indices, 0 and 1, and 81
    // repeats index 2, which gives red, green, blue, blue.
    const struct {
        const char* name;
        QByteArray bytes;
        QColor top_left, top_right, bottom_left, bottom_right;
    } cases[] = {
        // Bottom row first, as most files store it.
        {"1.0, uncompressed", tga(2, 24, 0, blue + white + red + green), r, g, b, w},
        {"2.0, uncompressed", tga(2, 24, 0, blue + white + red + green) + footer, r, g, b, w},
        {"top row first, from the right", tga(2, 24, 0x30, green + red + white + blue), r, g, b, w},
        {"run-length, a run across rows", tga(10, 24, 0x20, packet(0) + red + packet(0x81) + green + packet(0) + white), r, g, g, w},
        {"run-length with alpha", tga(10, 32, 0x28, packet(0x83) + blue + QByteArray(1, '\x80')), b, b, b, b},
        {"grey", tga(3, 8, 0x20, QByteArray("\x80\x00\xff\x80", 4)), grey, k, w, grey},
        {"16 bits", tga(2, 16, 0x20, QByteArray("\x00\x7c\xe0\x03\x1f\x00\xff\x7f", 8)), r, g, b, w},
        {"true colour after a colour map it does not use", tga(2, 24, 0, blue + white + red + green, green + green, 24), r, g, b, w},
        {"colour map, run-length", tga(9, 8, 0x20, QByteArray("\x01\x00\x01\x81\x02", 5), red + green + blue, 24), r, g, b, b},
    };
    for (const auto& c : cases) {
        const QImage image = decode_stored_image(c.bytes);
        // The size is checked first, because the pixels read below must exist.
        ASSERT_EQ(image.size(), QSize(2, 2)) << c.name;
        // rgb() leaves the alpha out, so the half-transparent case can share these checks.
        EXPECT_EQ(image.pixelColor(0, 0).rgb(), c.top_left.rgb()) << c.name;
        EXPECT_EQ(image.pixelColor(1, 0).rgb(), c.top_right.rgb()) << c.name;
        EXPECT_EQ(image.pixelColor(0, 1).rgb(), c.bottom_left.rgb()) << c.name;
        EXPECT_EQ(image.pixelColor(1, 1).rgb(), c.bottom_right.rgb()) << c.name;
    }
    // Index 4 is the run-length case with alpha, so a case added before it moves the index.
    EXPECT_EQ(decode_stored_image(cases[4].bytes).pixelColor(0, 0).alpha(), 0x80);
    // An alpha channel left at zero everywhere, and the sixteenth bit of 16-bit pixels, hide nothing.
    const QByteArray clear_alpha = tga(2, 32, 0x28, (red + '\0') + (green + '\0') + (blue + '\0') + (white + '\0'));
    // Descriptor 0x21 announces one alpha bit, and that bit is zero in all four pixels. The
    // picture must still come out opaque.
    const QByteArray unset_bit = tga(2, 16, 0x21, QByteArray("\x00\x7c\xe0\x03\x1f\x00\xff\x7f", 8));
    for (const QByteArray& bytes : {clear_alpha, unset_bit}) {
        const QImage image = decode_stored_image(bytes);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.pixelColor(0, 0).alpha(), 255);
        EXPECT_EQ(image.pixelColor(0, 0).rgb(), r.rgb());
    }
    // Four pixels at 24 bits need 12 bytes, and the first entry has 9. The second holds a run of
    // two where four pixels are due.
    const QByteArray refused[] = {
        tga(2, 24, 0, blue + white + red),                    // a pixel short
        tga(10, 24, 0, packet(0x81) + red),                         // runs that end early
        tga(2, 12, 0, QByteArray(8, '\0')),                   // no such depth
        tga(7, 24, 0, QByteArray(12, '\0')),                  // no such type
        tga(9, 8, 0, QByteArray(4, '\0')),                    // colour-mapped without a map
        QByteArray::fromBase64("AgEKAAABAACHAAAAQwEGABgGALs="), // found by the fuzzer: a map of entries of no size
    };
    for (const QByteArray& bytes : refused)
        EXPECT_TRUE(decode_stored_image(bytes).isNull()) << bytes.toHex().constData();
    // A header claiming 65535 x 65535 pixels is refused before any allocation.
    QByteArray huge = tga(2, 32, 0, QByteArray(16, '\0'));
    // Sets both bytes of the width and of the height. At four bytes a pixel, that size would need
    // about 17 GB, against the 16 bytes of data present.
    huge[12] = huge[13] = huge[14] = huge[15] = '\xff';
    EXPECT_TRUE(decode_stored_image(huge).isNull());
}
