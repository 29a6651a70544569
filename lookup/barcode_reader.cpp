#include "lookup/barcode_reader.h"

#include "catalogue/isbn.h"

#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>

#include <algorithm>

namespace {

struct Found {
    QString code;
    int top = 0, bottom = 0, left = 0;
};

// Row by row from the top, left to right in a row: a code starts a new row when it lies
// wholly below the first code of the current one.
std::vector<Found> in_reading_order(std::vector<Found> found)
{
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.top < b.top; });
    std::vector<Found> ordered;
    for (size_t start = 0; start < found.size();) {
        size_t end = start + 1;
        while (end < found.size() && found[end].top <= found[start].bottom)
            ++end;
        std::sort(found.begin() + long(start), found.begin() + long(end),
                  [](const Found& a, const Found& b) { return a.left < b.left; });
        ordered.insert(ordered.end(), found.begin() + long(start), found.begin() + long(end));
        start = end;
    }
    return ordered;
}

} // namespace

BarcodeReading read_book_barcodes(const QImage& picture)
{
    BarcodeReading reading;
    if (picture.isNull())
        return reading;
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                                int(grey.bytesPerLine()));
    const auto hints = ZXing::DecodeHints()
                           .setFormats(ZXing::BarcodeFormat::EAN13)
                           .setTryHarder(true)
                           .setTryRotate(true)
                           .setTryDownscale(true)
                           .setEanAddOnSymbol(ZXing::EanAddOnSymbol::Read);
    std::vector<Found> found;
    for (const ZXing::Result& result : ZXing::ReadBarcodes(view, hints)) {
        if (!result.isValid())
            continue;
        // The add-on (price) follows the 13 digits after a space: only the 13 are kept.
        const QString code = QString::fromStdString(result.text()).left(13);
        const auto& p = result.position();
        const int ys[] = {p.topLeft().y, p.topRight().y, p.bottomLeft().y, p.bottomRight().y};
        const int xs[] = {p.topLeft().x, p.topRight().x, p.bottomLeft().x, p.bottomRight().x};
        found.push_back({code, *std::min_element(std::begin(ys), std::end(ys)), *std::max_element(std::begin(ys), std::end(ys)),
                         *std::min_element(std::begin(xs), std::end(xs))});
    }
    for (const Found& f : in_reading_order(std::move(found))) {
        const BookIsbn isbn = read_book_isbn(f.code);
        QStringList& list = isbn.isbn13.isEmpty() ? reading.not_books : reading.isbns;
        const QString& value = isbn.isbn13.isEmpty() ? f.code : isbn.isbn13;
        if (!list.contains(value))
            list << value;
    }
    return reading;
}
