#include "ui/images.h"

#include "ui/tga_reader.h"
#include "platform/dialogs.h"
#include "lookup/isbn_lookup.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QtPlugin>

Q_IMPORT_PLUGIN(Jp2ImagePlugin)

namespace {
// A cover or portrait file heavier than this is no picture worth keeping in a base.
constexpr qint64 largest_chosen_picture = 64ll * 1024 * 1024;

void show_scaled(QLabel* view, const QImage& image)
{
    view->setPixmap(QPixmap::fromImage(image.scaled(view->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
}
} // namespace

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

bool show_stored_image(QLabel* view, const QByteArray& bytes, const QPixmap& default_picture)
{
    if (bytes.isEmpty()) {
        view->setPixmap(default_picture);
        return false;
    }
    const QImage image = decode_stored_image(bytes);
    if (image.isNull())
        return false;
    show_scaled(view, image);
    return true;
}

void show_stored_entry_image(QLabel* view, const QByteArray& bytes, std::optional<QByteArray>& slot,
                             const QPixmap& default_picture)
{
    if (show_stored_image(view, bytes, default_picture))
        slot = bytes;
    else
        slot.reset();
}

void choose_image(QLabel* view, std::optional<QByteArray>& slot)
{
    const QString path = ask_open_file(QStringLiteral("Choisissez une image"), QString(), image_file_pattern);
    if (path.isEmpty())
        return;
    // The bytes read are the bytes decoded and the bytes stored: the file's own. Only a regular
    // file, and never more than a picture can weigh: a device or a pipe would be read forever.
    QFile file(path);
    const bool readable = QFileInfo(path).isFile() && QFileInfo(path).size() <= largest_chosen_picture;
    const QByteArray bytes = readable && file.open(QIODevice::ReadOnly) ? file.read(largest_chosen_picture) : QByteArray();
    QSize size;
    const PictureFault fault = picture_fault(bytes, &size);
    if (fault == PictureFault::too_large) {
        inform(QStringLiteral("FOLIAN:INFO"), QStringLiteral("%1 est trop grande pour être gardée (%2 × %3 pixels) : enregistrez-la "
                                                             "plus petite, à 4 000 pixels de côté au plus.")
                                                  .arg(QFileInfo(path).fileName())
                                                  .arg(size.width())
                                                  .arg(size.height()));
        return;
    }
    const QImage image = bytes.isEmpty() || fault != PictureFault::none ? QImage() : decode_stored_image(bytes);
    if (image.isNull()) {
        inform(QStringLiteral("FOLIAN:INFO"), QStringLiteral("Votre fichier n'est pas valide"));
        return;
    }
    show_scaled(view, image);
    slot = bytes;
}

void remove_image(QLabel* view, std::optional<QByteArray>& slot, const QPixmap& default_picture)
{
    view->setPixmap(default_picture);
    slot.reset();
}
