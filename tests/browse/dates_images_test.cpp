#include "entry/images.h"
#include "loans/long_date.h"

#include <QBuffer>
#include <QDateTime>
#include <QLabel>
#include <gtest/gtest.h>

namespace {

TEST(LongDateText, french_words)
{
    const std::pair<const char*, const char*> cases[] = {
        {"25/12/2012", "Mardi 25 Décembre 2012"},
        {"07/03/2012", "Mercredi 7 Mars 2012"},
        {"01/01/1970", "Jeudi 1 Janvier 1970"},
        {"31/12/2038", "Vendredi 31 Décembre 2038"},
        {"25/12/2039", "25 Décembre 2039"},
        {"31/12/1969", "31 Décembre 1969"},
        {"01/01/1900", "1 Janvier 1900"},
        {"", ""},
        // Stored texts that escaped validation show what they can, without a weekday.
        {"29/02/2013", "29 Février 2013"},
        {"00/05/2013", "0 Mai 2013"},
        {"12/13/2012", "12  2012"},
        {"ab/cd/efgh", "0  0"},
        {"1/5", "0  0"},
    };
    for (const auto& [text, words] : cases)
        EXPECT_EQ(long_date_text(QString::fromUtf8(text)), QString::fromUtf8(words)) << text;
}

TEST(LongDateText, date_numbers_read_local_time_as_utc)
{
    const qint64 christmas = QDateTime(QDate(2012, 12, 25), QTime(23, 59), Qt::UTC).toSecsSinceEpoch();
    EXPECT_EQ(date_number_text(christmas), QStringLiteral("25/12/2012"));
    EXPECT_EQ(date_number_text(0), QStringLiteral("01/01/1970"));
}

QByteArray png_of(const QColor& colour, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

TEST(ShowStoredImage, empty_valid_and_undecodable_bytes)
{
    QLabel view;
    view.resize(100, 135);
    QPixmap default_picture(100, 135);
    default_picture.fill(Qt::white);

    EXPECT_FALSE(show_stored_image(&view, QByteArray(), default_picture));
    EXPECT_EQ(view.pixmap().toImage(), default_picture.toImage());

    EXPECT_TRUE(show_stored_image(&view, png_of(Qt::blue, {30, 40}), default_picture));
    EXPECT_EQ(view.pixmap().size(), QSize(100, 135));
    EXPECT_EQ(view.pixmap().toImage().pixelColor(10, 10), QColor(Qt::blue));

    // Bytes that do not decode leave the previous picture.
    EXPECT_FALSE(show_stored_image(&view, QByteArray("not a picture at all"), default_picture));
    EXPECT_EQ(view.pixmap().toImage().pixelColor(10, 10), QColor(Qt::blue));
}

} // namespace
