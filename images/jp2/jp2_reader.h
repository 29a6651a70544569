#pragma once

#include <QByteArray>
#include <QImage>

// Which OpenJPEG codec reads these bytes: the JP2 file format or a bare codestream.
enum class Jp2Kind { none, jp2_file, codestream };
Jp2Kind jp2_kind(const QByteArray& head);

// Decodes JPEG 2000 bytes; a null image when they do not decode or would not fit in memory.
QImage decode_jp2(const QByteArray& bytes);
