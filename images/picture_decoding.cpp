#include "images/picture_decoding.h"

#include "images/tga_reader.h"

#include <QBuffer>
#include <QImageReader>
#include <QtPlugin>

Q_IMPORT_PLUGIN(Jp2ImagePlugin)

void register_image_formats()
{
    // The static plugin is imported above; asking for the formats loads Qt's dynamic ones (TIFF, TGA) once.
    QImageReader::supportedImageFormats();
}

namespace {
QImage read_image(const QByteArray& bytes, const QByteArray& format)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    return reader.read();
}
} // namespace

QImage decode_stored_image(const QByteArray& bytes)
{
    const QImage image = read_image(bytes, QByteArray());
    // A TGA file has no signature at its start, and its first bytes can pass for an icon's.
    // Qt's own reader takes only uncompressed files with the 2.0 footer: ours reads them all.
    return image.isNull() ? read_tga(bytes) : image;
}

QString unreadable_picture_text(const QString& name, const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    const QSize size = QImageReader(&buffer).size();
    if (size.isValid() && qint64(size.width()) * size.height() * 4 > qint64(QImageReader::allocationLimit()) * 1024 * 1024)
        return QStringLiteral("%1 est trop grande pour être lue (%2 × %3 pixels) : enregistrez-la plus petite, par exemple à 4 000 "
                              "pixels de large.")
            .arg(name)
            .arg(size.width())
            .arg(size.height());
    return QStringLiteral("%1 n'est pas une image lisible.").arg(name);
}
