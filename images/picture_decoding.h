#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// Registers the JPEG 2000 reader of the program beside Qt's own image readers.
void register_image_formats();

// Decodes stored picture bytes (PNG, JPEG, TIFF, TGA, JPEG 2000); a null image when they do not decode.
QImage decode_stored_image(const QByteArray& bytes);
// Why a picture that did not decode could not be: too large to be read ("20000 × 20000 pixels")
// when its header says so, else not a picture at all; `name` names the file.
QString unreadable_picture_text(const QString& name, const QByteArray& bytes);
