#pragma once

#include <QByteArray>
#include <QPixmap>

class QLabel;

// Decodes stored picture bytes, refusing pictures too large to show sensibly.
QImage decode_stored_image(const QByteArray& bytes);

// Shows a stored cover or portrait in a picture view, scaled with smoothing to the view's
// current size. Empty bytes show `default_picture`; bytes that do not decode leave the view
// as it was. Returns whether the bytes decoded.
bool show_stored_image(QLabel* view, const QByteArray& bytes, const QPixmap& default_picture);
