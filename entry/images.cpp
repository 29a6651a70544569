/*
 * Decodes picture bytes held in memory and fills a label with the result or with a fallback
 * picture.
 */
#include "entry/images.h"

#include <QBuffer>
#include <QImageReader>
#include <QLabel>

QImage decode_stored_image(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return reader.read();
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
    // The aspect ratio is given up: a 200x400 picture in a 100x100 view is squashed to 100x100.
    view->setPixmap(QPixmap::fromImage(
        image.scaled(view->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    return true;
}
