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
    int rows = 0;        // the rows it was read on
    bool turned = false; // read on the picture turned a quarter
    int x0 = 0, x1 = 0;  // where on its rows, in the coordinates of the picture it was read on
    int y0 = 0, y1 = 0;  // its first and last rows there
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

// Every code read on the rows of a grey picture and of the same picture turned a quarter, with
// the number of rows each was read on. zxing-cpp 1.4 merges the lines of one linear code with a
// comparison that asserts (and aborts where asserts are on) from the third line on: each row is
// handed over alone, and the lines are gathered here. Rows read both ways, so an upside-down
// book reads too; the picture turned a quarter reads codes printed upright.
std::map<QString, Found> codes_on_rows(const QImage& grey, ZXing::Binarizer binarizer = ZXing::Binarizer::LocalAverage)
{
    // "Try harder" on one row: after a start pattern that gives nothing (a neighbour's code cut
    // by the edge of the photo, a price add-on), the rest of the row is searched too.
    const auto hints = ZXing::DecodeHints()
                           .setFormats(ZXing::BarcodeFormat::EAN13)
                           .setTryHarder(true)
                           .setTryRotate(false)
                           .setTryDownscale(false)
                           .setMinLineCount(1)
                           .setBinarizer(binarizer)
                           .setEanAddOnSymbol(ZXing::EanAddOnSymbol::Read);
    std::map<QString, Found> found;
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
                    const QRect where = is_turned ? QRect(y, grey.height() - 1 - x1, 1, x1 - x0 + 1) : QRect(x0, y, x1 - x0 + 1, 1);
                    auto [place, added] = found.try_emplace(code, Found{code, where.top(), where.left(), x1 - x0 + 1, 0, is_turned, x0, x1, y, y});
                    ++place->second.rows;
                    // The rows of this place only: a second copy elsewhere does not stretch them.
                    if (std::min(x1, place->second.x1) - std::max(x0, place->second.x0) > 0)
                        place->second.y1 = y;
                    if (!added) {
                        place->second.top = std::min(place->second.top, where.top());
                        place->second.left = std::min(place->second.left, where.left());
                    }
                    std::fill(row.begin() + x0, row.begin() + x1 + 1, char(255));
                }
                if (!any)
                    break;
            }
        }
    }
    return found;
}

// Two codes read at one place of the picture that share one half of their digits are one code
// whose other half was misread on some rows (an EAN-13 is read as two halves): the one read on
// more rows is kept. Books one above the other on a shelf share no half.
void drop_misreadings(std::map<QString, Found>& found)
{
    for (auto a = found.begin(); a != found.end();) {
        const bool beaten = std::any_of(found.begin(), found.end(), [&](const auto& other) {
            const Found& b = other.second;
            if (b.code == a->second.code || b.turned != a->second.turned || b.rows <= a->second.rows)
                return false;
            const QString& code = a->second.code;
            if (code.mid(1, 6) != b.code.mid(1, 6) && code.right(6) != b.code.right(6))
                return false;
            const int overlap = std::min(a->second.x1, b.x1) - std::max(a->second.x0, b.x0);
            const int near = b.width / 4; // rows of the same code, read badly where its bars fade
            return overlap > std::min(a->second.width, b.width) / 2 && a->second.y1 >= b.y0 - near && a->second.y0 <= b.y1 + near;
        });
        a = beaten ? found.erase(a) : std::next(a);
    }
}

} // namespace

BarcodeReading read_book_barcodes(const QImage& picture)
{
    BarcodeReading reading;
    if (picture.isNull())
        return reading;
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    std::map<QString, Found> found = codes_on_rows(grey);
    drop_misreadings(found);
    // A code read on one row alone may be a row's accident (a few bars of a picture taken for a
    // code): it is kept only when read again, on another row or at another size. A picture that
    // gives nothing at its size (a code too large, too noisy) is read at smaller sizes.
    const auto confirmed = [](const auto& f) { return f.second.rows >= 2; };
    if (found.empty() || !std::all_of(found.begin(), found.end(), confirmed))
        // Smaller, and at its size with one threshold for the whole row (a row whose light
        // changes along it, as under a lamp's reflection, reads better so).
        for (const auto& [scale, binarizer] : {std::pair{0.5, ZXing::Binarizer::LocalAverage}, std::pair{0.75, ZXing::Binarizer::LocalAverage},
                                               std::pair{1.0, ZXing::Binarizer::GlobalHistogram}}) {
            const QSize size = (QSizeF(grey.size()) * scale).toSize();
            if (size.width() < 120 || size.height() < 60)
                continue;
            std::map<QString, Found> smaller =
                codes_on_rows(scale == 1.0 ? grey : grey.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), binarizer);
            drop_misreadings(smaller);
            for (auto& [code, f] : smaller) {
                auto [place, added] = found.try_emplace(code, f);
                if (added) { // back to the picture's own size, for the reading order
                    place->second.top = int(f.top / scale);
                    place->second.left = int(f.left / scale);
                    place->second.width = int(f.width / scale);
                } else {
                    place->second.rows += f.rows;
                }
            }
        }
    std::vector<Found> codes;
    for (const auto& [code, f] : found)
        if (f.rows >= 2)
            codes.push_back(f);
    for (const Found& f : in_reading_order(std::move(codes))) {
        const BookIsbn isbn = read_book_isbn(f.code);
        (isbn.isbn13.isEmpty() ? reading.not_books : reading.isbns) << (isbn.isbn13.isEmpty() ? f.code : isbn.isbn13);
    }
    return reading;
}
