// Photographs of book backs and packs taken by people (kept in the shared folder beside the
// checkout, each N.png with the code it holds in N.txt): the codes read, missed and invented,
// beside what the plain zxing-cpp reader makes of the same photos. Registered only when the
// folder is there.
#include "lookup/barcode_reader.h"

#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

namespace {

struct Photo {
    QString name;  // "ean13-1/3.png"
    QString code;  // the EAN-13 it holds (a UPC-A as its EAN-13), empty when none
    QImage picture;
};

std::vector<Photo> photos()
{
    std::vector<Photo> all;
    const QDir root(QStringLiteral(REAL_BARCODES));
    for (const QString& folder : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        for (const QString& file : QDir(root.filePath(folder)).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name)) {
            Photo photo{folder + u'/' + file, {}, QImage(root.filePath(folder + u'/' + file))};
            QFile text(root.filePath(folder + u'/' + QFileInfo(file).completeBaseName() + QStringLiteral(".txt")));
            if (text.open(QIODevice::ReadOnly)) {
                const QString code = QString::fromLatin1(text.readAll()).trimmed();
                // Only an EAN-13 (or a UPC-A, an EAN-13 beginning with 0) is the book reader's to read.
                if (code.size() >= 13 && (folder.startsWith(u"ean13") || folder.startsWith(u"upcean")))
                    photo.code = code.left(13);
                else if (code.size() == 12 && folder.startsWith(u"upca"))
                    photo.code = u'0' + code;
            }
            all.push_back(std::move(photo));
        }
    return all;
}

// What the zxing-cpp reader reads with its own defaults (try harder, rotations, downscaling).
QStringList plain_reader(const QImage& picture)
{
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum, int(grey.bytesPerLine()));
    // One symbol: zxing-cpp 1.4 asserts when it merges the rows of several (its ReadBarcodes).
    const ZXing::Result result = ZXing::ReadBarcode(view, ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::EAN13 | ZXing::BarcodeFormat::UPCA));
    if (!result.isValid())
        return {};
    const QString code = QString::fromStdString(result.text()).left(13);
    return {code.size() == 12 ? u'0' + code : code};
}

// A photo as the phone's page sends a camera frame: brought to 960 pixels at most, as JPEG at 85 %.
QImage as_camera_frame(const QImage& picture)
{
    const QImage smaller = std::max(picture.width(), picture.height()) <= 960
        ? picture
        : picture.scaled(QSize(960, 960), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    smaller.save(&buffer, "JPEG", 85);
    return QImage::fromData(jpeg, "JPEG");
}

// A Japanese book carries its price in a second code under its ISBN: the photos of that book show
// part of it, and it is the one these photos name alone (ean13-2/23 and 28).
bool also_held(const Photo& photo, const QString& code)
{
    return photo.code == u"9784872348880" && code == u"1920081045006";
}

struct Count {
    int read = 0, missed = 0, invented = 0, photos = 0;
    qint64 ms = 0;
    QStringList missed_names, invented_names;
};

void tally(Count& count, const Photo& photo, const QStringList& codes)
{
    ++count.photos;
    if (!photo.code.isEmpty()) {
        if (codes.contains(photo.code))
            ++count.read;
        else
            count.missed_names << photo.name, ++count.missed;
    }
    for (const QString& code : codes)
        if (code != photo.code && !also_held(photo, code))
            count.invented_names << photo.name + u'=' + code, ++count.invented;
}

void print(const char* label, const Count& c)
{
    std::printf("%-28s read %3d, missed %3d, invented %d, over %d photos, %.1f ms a photo\n", label, c.read, c.missed, c.invented, c.photos,
                double(c.ms) / std::max(1, c.photos));
    if (!c.invented_names.isEmpty())
        std::printf("  invented: %s\n", qPrintable(c.invented_names.join(u' ')));
}

TEST(RealBarcodes, every_code_the_plain_reader_reads_is_read_and_none_is_invented)
{
    const std::vector<Photo> all = photos();
    ASSERT_GT(all.size(), 150u);
    Count ours, plain, frames;
    QStringList plain_only;
    for (const Photo& photo : all) {
        ASSERT_FALSE(photo.picture.isNull()) << photo.name.toStdString();
        QElapsedTimer clock;
        clock.start();
        const BarcodeReading reading = read_book_barcodes(photo.picture);
        ours.ms += clock.restart();
        const QStringList plain_codes = plain_reader(photo.picture);
        plain.ms += clock.restart();
        const BarcodeReading frame = read_book_barcodes(as_camera_frame(photo.picture));
        frames.ms += clock.elapsed();
        tally(ours, photo, reading.isbns + reading.not_books);
        tally(plain, photo, plain_codes);
        tally(frames, photo, frame.isbns + frame.not_books);
        if (!photo.code.isEmpty() && plain_codes.contains(photo.code) && !(reading.isbns + reading.not_books).contains(photo.code))
            plain_only << photo.name;
    }
    print("this program", ours);
    print("plain zxing-cpp reader", plain);
    print("this program, camera frames", frames);
    EXPECT_EQ(ours.invented, 0) << ours.invented_names.join(u' ').toStdString();
    EXPECT_EQ(frames.invented, 0) << frames.invented_names.join(u' ').toStdString();
    EXPECT_GE(ours.read, plain.read);
    EXPECT_GE(frames.read, plain.read) << frames.missed_names.join(u' ').toStdString();
    // One photo is read by the plain reader alone: a glare across half its code (its rows merged in
    // two dimensions read it).
    EXPECT_LE(plain_only.size(), 1) << "read by the plain reader only: " << plain_only.join(u' ').toStdString();
}

} // namespace
