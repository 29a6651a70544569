/*
 * Draws EAN-13 barcodes, with an optional EAN-5 add-on, and degrades them for tests. ean13_picture
 * makes a clean image whose sizes are whole multiples of the module width. The other functions
 * each take an image and return a new one, so they can be chained in whatever order a test needs.
 */
#include "tests/support/barcode_pictures.h"

#define ZX_USE_UTF8
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <QPainter>
#include <QTransform>

namespace {

// EAN-5: the check digit chooses which digits use the G set (table of the standard).
const char* const ean5_parity[] = {"GGLLL", "GLGLL", "GLLGL", "GLLLG", "LGGLL", "LLGGL", "LLLGG", "LGLGL", "LGLLG", "LLGLG"};
const char* const l_codes[] = {"0001101", "0011001", "0010011", "0111101", "0100011", "0110001", "0101111", "0111011", "0110111", "0001011"};
const char* const g_codes[] = {"0100111", "0110011", "0011011", "0100001", "0011101", "0111001", "0000101", "0010001", "0001001", "0010111"};

QString ean5_modules(const QString& digits)
{
    // The weights 3 and 9 alternate, and the last digit of the sum picks the parity row. For 52250
    // the sum is 15+18+6+45+0 = 84, so row 4, LGGLL, applies. The caller must pass five decimal
    // digits: digitValue() gives -1 for others, and the result is used as an index.
    int sum = 0;
    for (int i = 0; i < 5; ++i)
        sum += digits.at(i).digitValue() * (i % 2 == 0 ? 3 : 9);
    const char* parity = ean5_parity[sum % 10];
    // The string ends up 48 modules long: 5 for the start, 5 times 7 for the digits and 4 times 2
    // for the separators.
    QString modules = QStringLiteral("01011");
    for (int i = 0; i < 5; ++i) {
        if (i > 0)
            modules += QStringLiteral("01");
        const int d = digits.at(i).digitValue();
        modules += QString::fromLatin1(parity[i] == 'L' ? l_codes[d] : g_codes[d]);
    }
    return modules;
}

} // namespace

QImage ean13_picture(const QString& code, int module, const QString& add_on)
{
    const int height = module * 60;
    // At width 95, height 1 and no margin, one matrix column stands for one module, so row 0 holds
    // the whole pattern.
    const ZXing::BitMatrix matrix =
        ZXing::MultiFormatWriter(ZXing::BarcodeFormat::EAN13).setMargin(0).encode(code.toStdString(), 95, 1);
    const QString extra = add_on.isEmpty() ? QString() : ean5_modules(add_on);
    const int quiet = module * 12;
    const int gap = module * 9;
    // With module 3 the width is 2*36 + 3*95 = 357 pixels; an add-on brings 9 + 48 modules more,
    // giving 528.
    const int width = quiet * 2 + module * (95 + (extra.isEmpty() ? 0 : 9 + int(extra.size())));
    QImage image(width, height, QImage::Format_Grayscale8);
    // A new QImage has undefined pixels, so the white must be filled in before the bars.
    image.fill(255);
    QPainter painter(&image);
    for (int x = 0; x < matrix.width(); ++x)
        if (matrix.get(x, 0))
            painter.fillRect(quiet + x * module, module * 4, module, height - module * 8, Qt::black);
    // The add-on bars start lower than the main ones but end on the same line, 56 modules from the
    // top.
    for (int x = 0; x < extra.size(); ++x)
        if (extra.at(x) == u'1')
            painter.fillRect(quiet + 95 * module + gap + x * module, module * 10, module, height - module * 14, Qt::black);
    return image;
}

QImage on_page(const QImage& barcode, QSize size, QPoint at, double degrees)
{
    QImage page(size, QImage::Format_RGB32);
    page.fill(QColor(236, 228, 210));
    QPainter painter(&page);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The origin moves to the barcode's centre so that it turns in place; the corner is therefore
    // exactly at `at` only when the angle is 0.
    painter.translate(at + QPoint(barcode.width() / 2, barcode.height() / 2));
    painter.rotate(degrees);
    painter.drawImage(QPoint(-barcode.width() / 2, -barcode.height() / 2), barcode);
    return page;
}

QImage blurred(const QImage& picture, int radius)
{
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    QImage out = grey;
    for (int y = 0; y < grey.height(); ++y)
        for (int x = 0; x < grey.width(); ++x) {
            // The mean runs along the row only, over 2*radius+1 pixels. Past an edge the border
            // pixel is counted again, so the divisor stays the same. Reading from `grey` and
            // writing to `out` keeps averaged pixels out of later sums.
            int sum = 0, count = 0;
            for (int dx = -radius; dx <= radius; ++dx) {
                const int sx = std::clamp(x + dx, 0, grey.width() - 1);
                sum += grey.constScanLine(y)[sx];
                ++count;
            }
            out.scanLine(y)[x] = uchar(sum / count);
        }
    return out;
}

QImage low_contrast(const QImage& picture, int dark, int light)
{
    QImage out = picture.convertToFormat(QImage::Format_Grayscale8);
    // Grey levels are mapped linearly: with dark 100 and light 160, level 128 becomes 100 +
    // 60*128/255 = 130.
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x)
            out.scanLine(y)[x] = uchar(dark + (light - dark) * out.scanLine(y)[x] / 255);
    return out;
}
