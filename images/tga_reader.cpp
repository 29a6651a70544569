/*
 * Decodes TGA pictures from their bytes. The 18-byte header is turned into plain numbers and
 * checked first, then the colour map, if there is one, is loaded or skipped. One loop then walks
 * the pixel data, plain or run-length encoded, while a running count of pixels gives each its
 * place. Offsets are checked against the size before the bytes there are read, and a failed check
 * gives a null image.
 */
#include "images/tga_reader.h"

#include <QImageReader>
#include <QVector>
#include <algorithm>

namespace {

struct TgaHeader {
    int id_length, colour_map_type, image_type;
    int map_first, map_length, map_depth;
    int width, height, depth, descriptor;
};

int byte_at(const QByteArray& bytes, qsizetype at) { return static_cast<quint8>(bytes[at]); }
// Low byte first: 0x20 followed by 0x03 gives 0x0320, or 800.
int word_at(const QByteArray& bytes, qsizetype at) { return byte_at(bytes, at) | byte_at(bytes, at + 1) << 8; }

// Needs at least 18 bytes, which read_tga() checks. The values must stay in the order of the
// struct's fields.
TgaHeader header_of(const QByteArray& bytes)
{
    return {byte_at(bytes, 0), byte_at(bytes, 1), byte_at(bytes, 2),  word_at(bytes, 3),  word_at(bytes, 5),
            byte_at(bytes, 7), word_at(bytes, 12), word_at(bytes, 14), byte_at(bytes, 16), byte_at(bytes, 17)};
}

// One pixel of `depth` bits, little-endian, as ARGB.
QRgb colour_of(const uchar* p, int depth, bool has_alpha)
{
    switch (depth) {
    case 8:
        return qRgb(p[0], p[0], p[0]);
    case 15:
    case 16: {
        const int v = p[0] | p[1] << 8;
        // Repeats the top bits at the bottom so that full intensity stays full: 31 gives 248 | 7 =
        // 255.
        auto five = [](int bits) { return (bits << 3) | (bits >> 2); };
        // The sixteenth bit is left unset by many writers: it is not taken for transparency.
        return qRgb(five((v >> 10) & 31), five((v >> 5) & 31), five(v & 31));
    }
    case 24:
        return qRgb(p[2], p[1], p[0]);
    default:
        return qRgba(p[2], p[1], p[0], has_alpha ? p[3] : 255);
    }
}

bool valid_depth(const TgaHeader& h)
{
    // The low three bits are the same for the plain and run-length forms of a kind: 10 & 7 is 2,
    // true colour.
    switch (h.image_type & 7) {
    case 1: // colour-mapped
        return h.colour_map_type == 1 && (h.depth == 8 || h.depth == 16) && h.map_length > 0
            && (h.map_depth == 15 || h.map_depth == 16 || h.map_depth == 24 || h.map_depth == 32);
    case 2: // true colour
        return h.depth == 15 || h.depth == 16 || h.depth == 24 || h.depth == 32;
    case 3: // grey
        return h.depth == 8;
    default:
        return false;
    }
}

// The colour map after the header, at `at`, which moves past it. Only a colour-mapped picture
// uses its map (of a depth checked before); others skip it. False when the bytes end first.
bool read_palette(const QByteArray& bytes, const TgaHeader& h, bool mapped, bool has_alpha, qsizetype& at, QVector<QRgb>& palette)
{
    // Rounded up to whole bytes: an entry of 15 bits takes 2.
    const int entry_size = (h.map_depth + 7) / 8;
    const qsizetype map_bytes = qsizetype(h.map_length) * entry_size;
    if (at + map_bytes > bytes.size())
        return false;
    for (int i = 0; mapped && i < h.map_length; ++i)
        palette << colour_of(reinterpret_cast<const uchar*>(bytes.constData() + at + qsizetype(i) * entry_size), h.map_depth, has_alpha);
    at += map_bytes;
    return true;
}

// A picture whose every pixel is fully transparent was written with an unused alpha channel.
void drop_unused_alpha(QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        if (std::any_of(line, line + image.width(), [](QRgb c) { return qAlpha(c) != 0; }))
            return;
    }
    // Both formats use 32 bits a pixel, so the colours stay in place and only the alpha stops
    // counting.
    image.reinterpretAsFormat(QImage::Format_RGB32);
}

} // namespace

QImage read_tga(const QByteArray& bytes)
{
    if (bytes.size() < 18)
        return {};
    const TgaHeader h = header_of(bytes);
    const bool encoded = h.image_type >= 9;
    if ((h.image_type != 1 && h.image_type != 2 && h.image_type != 3 && h.image_type != 9 && h.image_type != 10
         && h.image_type != 11)
        || h.colour_map_type > 1 || h.width == 0 || h.height == 0 || !valid_depth(h))
        return {};
    // Qt takes a limit of 0 as no limit, so the size is compared only when it is positive.
    const qint64 limit = qint64(QImageReader::allocationLimit()) * 1024 * 1024;
    if (limit > 0 && qint64(h.width) * h.height * 4 > limit)
        return {};

    // The low four bits give the number of alpha bits; with none, the fourth byte of a pixel is
    // not used as alpha.
    const bool has_alpha = (h.descriptor & 15) != 0;
    qsizetype at = 18 + h.id_length;
    const bool mapped = (h.image_type & 7) == 1;
    QVector<QRgb> palette;
    if (h.colour_map_type == 1 && !read_palette(bytes, h, mapped, has_alpha, at, palette))
        return {};
    const int pixel_size = (h.depth + 7) / 8;
    auto pixel = [&](qsizetype offset) -> QRgb {
        const auto* p = reinterpret_cast<const uchar*>(bytes.constData() + offset);
        if (!mapped)
            return colour_of(p, h.depth, has_alpha);
        // The map may start above 0: with map_first 16, the value 20 is palette entry 4. A value
        // outside the map gives black rather than a read out of range.
        const int index = (pixel_size == 1 ? p[0] : p[0] | p[1] << 8) - h.map_first;
        return index >= 0 && index < palette.size() ? palette[index] : qRgb(0, 0, 0);
    };

    QImage image(h.width, h.height, has_alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (image.isNull())
        return {};
    // Rows are stored from the bottom unless bit 5 says from the top; columns from the left unless bit 4.
    const bool from_top = h.descriptor & 0x20;
    const bool from_right = h.descriptor & 0x10;
    const qint64 total = qint64(h.width) * h.height;
    qint64 done = 0;
    // Finds the place from the running count: in a picture 100 wide, pixel 250 is row 2, column
    // 50, before any flip. The caller must not go past total.
    auto put = [&](QRgb colour) {
        const int row = static_cast<int>(done / h.width);
        const int column = static_cast<int>(done % h.width);
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(from_top ? row : h.height - 1 - row));
        line[from_right ? h.width - 1 - column : column] = colour;
        ++done;
    };
    while (done < total) {
        int count = 1;
        bool repeated = false;
        if (encoded) {
            if (at >= bytes.size())
                return {};
            // The low seven bits hold the count less one: 0x83 repeats one pixel 4 times, 0x03
            // announces 4 separate pixels.
            const int packet = byte_at(bytes, at++);
            count = (packet & 0x7f) + 1;
            repeated = packet & 0x80;
        }
        // The last packet may announce more pixels than remain; without this cut put() would write
        // outside the image. A packet may cross the end of a row, since the count covers the whole
        // picture.
        count = static_cast<int>(qMin<qint64>(count, total - done));
        if (repeated) {
            if (at + pixel_size > bytes.size())
                return {};
            const QRgb colour = pixel(at);
            at += pixel_size;
            for (int i = 0; i < count; ++i)
                put(colour);
        } else {
            // The whole packet is checked at once, so pixel() needs no check of its own.
            if (at + qsizetype(count) * pixel_size > bytes.size())
                return {};
            for (int i = 0; i < count; ++i, at += pixel_size)
                put(pixel(at));
        }
    }
    if (has_alpha)
        drop_unused_alpha(image);
    return image;
}
