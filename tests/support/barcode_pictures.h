#pragma once

#include <QImage>
#include <QString>

// Barcode pictures made in the test with zxing-cpp's writer, never downloaded.

// An EAN-13 barcode, black on white, `module` pixels a bar, with a quiet zone; with `add_on`
// (five digits), the price add-on printed to its right as on a book's back.
QImage ean13_picture(const QString& code, int module = 3, const QString& add_on = {});
// `barcode` pasted onto a page of `size`, its top-left corner at `at`, turned by `degrees`.
QImage on_page(const QImage& barcode, QSize size, QPoint at, double degrees = 0);
QImage blurred(const QImage& picture, int radius);
// Black becomes `dark`, white `light` (grey levels).
QImage low_contrast(const QImage& picture, int dark, int light);
