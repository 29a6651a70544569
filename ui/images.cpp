#include "ui/images.h"

#include "lookup/isbn_lookup.h"
#include "platform/dialogs.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>

namespace {
// A cover or portrait file heavier than this is no picture worth keeping in a base.
constexpr qint64 largest_chosen_picture = 64ll * 1024 * 1024;

void show_scaled(QLabel* view, const QImage& image)
{
    view->setPixmap(QPixmap::fromImage(image.scaled(view->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
}
} // namespace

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
