#pragma once

#include <QByteArray>
#include <QImage>

// Reads a TGA picture of any version, with or without the 2.0 footer: colour-mapped,
// true-colour or grey, plain or run-length encoded. A null image for anything else, for
// truncated data, or for a picture larger than Qt's image allocation limit.
QImage read_tga(const QByteArray& bytes);
