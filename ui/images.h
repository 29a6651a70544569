#pragma once

#include "images/picture_decoding.h"

#include <QByteArray>
#include <QPixmap>
#include <QString>
#include <optional>

class QLabel;

// Shows a stored cover or portrait in a picture view, scaled with smoothing to the view's
// current size. Empty bytes show `default_picture`; bytes that do not decode leave the view
// as it was. Returns whether the bytes decoded.
bool show_stored_image(QLabel* view, const QByteArray& bytes, const QPixmap& default_picture);

// The same for an image control of the entry window: its pending slot follows what is shown.
void show_stored_entry_image(QLabel* view, const QByteArray& bytes, std::optional<QByteArray>& slot,
                             const QPixmap& default_picture);

// Asks for a picture file; a valid one is shown and its bytes become the slot's.
void choose_image(QLabel* view, std::optional<QByteArray>& slot);
// Shows the default picture again and empties the slot: the next save stores no picture.
void remove_image(QLabel* view, std::optional<QByteArray>& slot, const QPixmap& default_picture);

// What the picture requester offers: every accepted kind first, then each kind, then every file.
inline const QString image_file_pattern = QStringLiteral(
    "Images|*.jpg *.jpeg *.png *.tif *.tiff *.tga *.jp2 *.j2k;;JPEG|*.jpg *.jpeg;;PNG|*.png;;TIFF|*.tif *.tiff;;"
    "TGA|*.tga;;JPEG 2000|*.jp2 *.j2k;;Tous les fichiers|*");
