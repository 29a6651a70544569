/*
 * Decodes JPEG 2000 bytes held in memory into a QImage through OpenJPEG. The signature picks the
 * codec, and three callbacks feed it from a MemoryStream that shares one position between them.
 * The decoded components are then brought to 8 bits and combined pixel by pixel. Bytes of neither
 * kind, or a decoding step that fails, give a null image, and the library's messages are dropped.
 */
#include "images/jp2/jp2_reader.h"

#include <QImageIOHandler>
#include <algorithm>
#include <cstring>
#include <openjpeg.h>

namespace {

// Borrows the bytes, which must outlive the stream. The callbacks keep position between 0 and the
// size.
struct MemoryStream {
    const QByteArray* bytes;
    OPJ_OFF_T position = 0;
};

OPJ_SIZE_T read_memory(void* buffer, OPJ_SIZE_T size, void* user)
{
    auto* stream = static_cast<MemoryStream*>(user);
    const OPJ_OFF_T left = stream->bytes->size() - stream->position;
    // OpenJPEG knows the end of the data by -1 cast to its size type, not by 0.
    if (left <= 0)
        return static_cast<OPJ_SIZE_T>(-1);
    const OPJ_SIZE_T count = std::min<OPJ_SIZE_T>(size, static_cast<OPJ_SIZE_T>(left));
    std::memcpy(buffer, stream->bytes->constData() + stream->position, count);
    stream->position += static_cast<OPJ_OFF_T>(count);
    return count;
}

OPJ_OFF_T skip_memory(OPJ_OFF_T count, void* user)
{
    auto* stream = static_cast<MemoryStream*>(user);
    // Held within the bytes, so less than the asked count may be skipped: with 10 bytes left, a
    // skip of 25 moves by 10 and returns 10.
    const OPJ_OFF_T target = std::clamp<OPJ_OFF_T>(stream->position + count, 0, stream->bytes->size());
    const OPJ_OFF_T skipped = target - stream->position;
    stream->position = target;
    return skipped;
}

OPJ_BOOL seek_memory(OPJ_OFF_T position, void* user)
{
    auto* stream = static_cast<MemoryStream*>(user);
    if (position < 0 || position > stream->bytes->size())
        return OPJ_FALSE;
    stream->position = position;
    return OPJ_TRUE;
}

void quiet(const char*, void*) {}

// One component's sample at (x, y) of the full image, brought to 0..255.
int sample(const opj_image_comp_t& comp, int x, int y)
{
    // A component may have fewer samples than the image has pixels: with dx 2, columns 6 and 7
    // both read sample 3. The outer minimum keeps the last columns inside the component's row.
    const int cx = std::min<int>(static_cast<int>(comp.w) - 1, x / std::max<int>(1, static_cast<int>(comp.dx)));
    const int cy = std::min<int>(static_cast<int>(comp.h) - 1, y / std::max<int>(1, static_cast<int>(comp.dy)));
    int value = comp.data[static_cast<size_t>(cy) * comp.w + static_cast<size_t>(cx)];
    // Signed samples move up by half their range: at 8 bits, -128..127 becomes 0..255.
    if (comp.sgnd)
        value += 1 << (comp.prec - 1);
    // Extra low bits are dropped and missing ones filled with zeros: 4095 at 12 bits becomes 255,
    // 15 at 4 bits becomes 240.
    if (comp.prec > 8)
        value >>= (comp.prec - 8);
    else if (comp.prec < 8)
        value <<= (8 - comp.prec);
    return std::clamp(value, 0, 255);
}

QImage to_qimage(const opj_image_t& image)
{
    const int width = static_cast<int>(image.x1 - image.x0);
    const int height = static_cast<int>(image.y1 - image.y0);
    const int components = static_cast<int>(image.numcomps);
    if (width <= 0 || height <= 0 || components < 1)
        return {};
    // sample() reads the data without a test and shifts by amounts taken from prec, so both are
    // checked here; 31 is the largest precision whose sign offset, 1 << 30, fits an int.
    for (int c = 0; c < components; ++c)
        if (!image.comps[c].data || image.comps[c].prec < 1 || image.comps[c].prec > 31)
            return {};
    // Two components are taken as grey and alpha, four or more as colour and alpha; a fifth and
    // later ones are ignored.
    const bool alpha = components == 2 || components >= 4;
    QImage result;
    // allocateImage() also applies Qt's allocation limit, and fails for a larger picture.
    if (!QImageIOHandler::allocateImage(QSize(width, height), alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32, &result))
        return {};
    const bool ycc = image.color_space == OPJ_CLRSPC_SYCC && components >= 3;
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < width; ++x) {
            int r, g, b, a = 255;
            if (components < 3) {
                r = g = b = sample(image.comps[0], x, y);
                if (components == 2)
                    a = sample(image.comps[1], x, y);
            } else {
                r = sample(image.comps[0], x, y);
                g = sample(image.comps[1], x, y);
                b = sample(image.comps[2], x, y);
                if (ycc) {
                    // Chroma is centred on 128 and the factors are in thousandths: luma 100 with
                    // cr 50 gives red 100 + 70 = 170. The results can leave 0..255, hence the
                    // clamps.
                    const int luma = r, cb = g - 128, cr = b - 128;
                    r = std::clamp(luma + (cr * 1402) / 1000, 0, 255);
                    g = std::clamp(luma - (cb * 344 + cr * 714) / 1000, 0, 255);
                    b = std::clamp(luma + (cb * 1772) / 1000, 0, 255);
                }
                if (components >= 4)
                    a = sample(image.comps[3], x, y);
            }
            line[x] = qRgba(r, g, b, a);
        }
    }
    return result;
}

} // namespace

Jp2Kind jp2_kind(const QByteArray& head)
{
    // The length is given because the signature starts with zero bytes, where a plain C string
    // would end.
    static const QByteArray jp2_signature("\x00\x00\x00\x0cjP  \r\n\x87\n", 12);
    if (head.startsWith(jp2_signature))
        return Jp2Kind::jp2_file;
    if (head.startsWith(QByteArray("\xff\x4f\xff\x51", 4)))
        return Jp2Kind::codestream;
    return Jp2Kind::none;
}

QImage decode_jp2(const QByteArray& bytes)
{
    const Jp2Kind kind = jp2_kind(bytes.left(12));
    if (kind == Jp2Kind::none)
        return {};
    opj_codec_t* codec = opj_create_decompress(kind == Jp2Kind::jp2_file ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
    opj_set_info_handler(codec, quiet, nullptr);
    opj_set_warning_handler(codec, quiet, nullptr);
    opj_set_error_handler(codec, quiet, nullptr);
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    MemoryStream memory{&bytes};
    opj_stream_t* stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE);
    // No function to free the user data is passed: memory is a local variable that outlives the
    // stream.
    opj_stream_set_user_data(stream, &memory, nullptr);
    opj_stream_set_user_data_length(stream, static_cast<OPJ_UINT64>(bytes.size()));
    opj_stream_set_read_function(stream, read_memory);
    opj_stream_set_skip_function(stream, skip_memory);
    opj_stream_set_seek_function(stream, seek_memory);

    QImage result;
    opj_image_t* image = nullptr;
    if (opj_setup_decoder(codec, &parameters) && opj_read_header(stream, codec, &image)) {
        // Refuse before decoding what could not be held in memory.
        const qint64 pixels = qint64(image->x1 - image->x0) * qint64(image->y1 - image->y0);
        // The limit is 256 MiB at 4 bytes a pixel, so 67,108,864 pixels, or 8192 × 8192. The tests
        // run in order, so a refused size never reaches opj_decode().
        if (pixels > 0 && pixels <= 256LL * 1024 * 1024 / 4 && opj_decode(codec, stream, image)
            && opj_end_decompress(codec, stream))
            result = to_qimage(*image);
    }
    // The header may have created an image even when a later step failed, so it is released on its
    // own test. The result has its own copy of the pixels.
    if (image)
        opj_image_destroy(image);
    opj_stream_destroy(stream);
    opj_destroy_codec(codec);
    return result;
}
