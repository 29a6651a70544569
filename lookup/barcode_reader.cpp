#include "lookup/barcode_reader.h"

#include "catalogue/isbn.h"

#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>

#include <QRect>
#include <QTransform>
#include <algorithm>
#include <map>

namespace {

struct Found {
    QString code;
    int top = 0, left = 0, width = 0;
};

// Row by row from the top, left to right in a row: codes whose tops are within half a code's
// width of the row's first are on its row (a code is about as tall as half its width and more).
std::vector<Found> in_reading_order(std::vector<Found> found)
{
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.top < b.top; });
    std::vector<Found> ordered;
    for (size_t start = 0; start < found.size();) {
        size_t end = start + 1;
        while (end < found.size() && found[end].top - found[start].top <= std::max(found[start].width, found[end].width) / 2)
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
    // zxing-cpp 1.4 merges the lines of one linear code with a comparison that asserts (and
    // aborts where asserts are on) from the third line on: each row is handed over alone, and the
    // lines are gathered here. Rows read both ways, so an upside-down book reads too; the picture
    // turned a quarter reads codes printed upright.
    const auto hints = ZXing::DecodeHints()
                           .setFormats(ZXing::BarcodeFormat::EAN13)
                           .setTryHarder(false)
                           .setTryRotate(false)
                           .setTryDownscale(false)
                           .setMinLineCount(1)
                           .setBinarizer(ZXing::Binarizer::LocalAverage)
                           .setEanAddOnSymbol(ZXing::EanAddOnSymbol::Read);
    std::map<QString, Found> found;
    auto take = [&found](const QString& code, const QRect& where, int width) {
        auto [place, added] = found.try_emplace(code, Found{code, where.top(), where.left(), width});
        if (!added) {
            place->second.top = std::min(place->second.top, where.top());
            place->second.left = std::min(place->second.left, where.left());
        }
    };
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    const QImage turned = grey.transformed(QTransform().rotate(90));
    for (const QImage* image : {&grey, &turned}) {
        const bool is_turned = image == &turned;
        const int step = std::max(1, image->height() / 360);
        QByteArray row;
        for (int y = 0; y < image->height(); y += step) {
            row = QByteArray(reinterpret_cast<const char*>(image->constScanLine(y)), image->width());
            // One code a pass: each code read is whitened out and the row read again, so books
            // side by side on a shelf are all read.
            for (int pass = 0; pass < 8; ++pass) {
                const ZXing::ImageView view(reinterpret_cast<const uint8_t*>(row.constData()), image->width(), 1, ZXing::ImageFormat::Lum);
                bool any = false;
                for (const ZXing::Result& result : ZXing::ReadBarcodes(view, hints)) {
                    if (!result.isValid())
                        continue;
                    any = true;
                    // The add-on (a price) follows the 13 digits after a space: only the 13 are kept.
                    const QString code = QString::fromStdString(result.text()).left(13);
                    const int x0 = std::clamp(std::min(result.position().topLeft().x, result.position().bottomRight().x), 0, image->width() - 1);
                    const int x1 = std::clamp(std::max(result.position().topLeft().x, result.position().bottomRight().x), 0, image->width() - 1);
                    // Back to the picture's own coordinates: row y of the turned picture is its column y.
                    take(code, is_turned ? QRect(y, grey.height() - 1 - x1, 1, x1 - x0 + 1) : QRect(x0, y, x1 - x0 + 1, 1), x1 - x0 + 1);
                    std::fill(row.begin() + x0, row.begin() + x1 + 1, char(255));
                }
                if (!any)
                    break;
            }
        }
    }
    std::vector<Found> codes;
    for (auto& [code, f] : found)
        codes.push_back(f);
    for (const Found& f : in_reading_order(std::move(codes))) {
        const BookIsbn isbn = read_book_isbn(f.code);
        (isbn.isbn13.isEmpty() ? reading.not_books : reading.isbns) << (isbn.isbn13.isEmpty() ? f.code : isbn.isbn13);
    }
    return reading;
}
