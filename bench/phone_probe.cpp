// The phone's page, each figure beside its goal; prints markdown lines.
//   phone_probe: a 640x480 frame with a book's code sent over HTTPS on 127.0.0.1 until its
//   answer (the code read and put in the list); the pocket catalogue of 10,000 books written
//   without and with 80-pixel covers: its time and size.
#include "bench/base_generator.h"
#include "catalogue/base.h"
#include "catalogue/isbn.h"
#include "catalogue/query.h"
#include "phone/pocket_catalogue.h"
#include "phone/phone_server.h"
#include "tests/support/barcode_pictures.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QSqlQuery>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {

// The buffer writes straight into bytes, so the array holds the whole JPEG once save returns.
QByteArray jpeg_frame(const QString& isbn)
{
    const QImage frame = on_page(ean13_picture(isbn), {640, 480}, {150, 150});
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    frame.save(&buffer, "JPG", 85);
    return bytes;
}

// A sound ISBN-13 for each number.
QString isbn_numbered(int n)
{
    // Eight fixed digits and n padded to four make the twelve before the check digit, so n must
    // stay within 0 to 9999. For n = 7 this is 978207030007; the weighted sum is 95, so the loop
    // stops at check digit 5 and gives 9782070300075.
    const QString first12 = QStringLiteral("97820703%1").arg(n, 4, 10, QLatin1Char('0'));
    for (int check = 0; check < 10; ++check)
        if (const BookIsbn isbn = read_book_isbn(first12 + QString::number(check)); !isbn.isbn13.isEmpty())
            return isbn.isbn13;
    return {};
}

// The generated base's covers are noise: a copy of it gets a real cover on every book.
QString base_with_pictures(const QString& folder)
{
    const QString path = QDir(folder).filePath(QStringLiteral("poche-10000.mir"));
    // The noise covers stay in the shared generated base; only the copy is changed. QFile::copy
    // doesn't overwrite, so the folder must not already hold a file of this name.
    QFile::copy(generated_base(bench_folder(), 10000, 0), path);
    open_bench_base(path);
    const QImage picture = on_page(ean13_picture(QStringLiteral("9782070360024")), {300, 450}, {20, 150});
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPG", 85);
    QSqlQuery update(current_connection());
    // With no WHERE clause, one statement gives the same JPEG to every row of livres.
    update.prepare(QStringLiteral("UPDATE livres SET image = ?"));
    update.addBindValue(jpeg);
    update.exec();
    return path;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QTemporaryDir folder;
    const PhoneCertificate certificate = phone_certificate(folder.path());
    PhoneServerSettings settings;
    // Port 0 lets the system pick a free port, so the requests below take their URL from
    // server.address() once the server has started.
    settings.port = 0;
    settings.most_requests_per_second = 1000;
    int taken = 0;
    PhoneHooks hooks;
    // Stands in for the program's own list: each code gets one line back and is counted. The
    // lambda holds taken by reference, so taken is declared before the server and outlives it.
    hooks.take_codes = [&taken](const QStringList& codes) {
        std::vector<PhoneLine> lines;
        for (const QString& code : codes)
            lines.push_back({code, code, QStringLiteral("Ajouté à la liste"), {}, {}, false, false});
        taken += int(codes.size());
        return lines;
    };
    PhoneServer server(settings, hooks);
    QString error;
    if (!server.start(certificate, QHostAddress(QHostAddress::LocalHost), error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    QNetworkAccessManager manager;
    QSslConfiguration trust = QSslConfiguration::defaultConfiguration();
    // The certificate was made for this run in a temporary folder, and the client is given no
    // authority that vouches for it; with peer checking on, the request would end in an error.
    trust.setPeerVerifyMode(QSslSocket::VerifyNone);
    std::vector<qint64> times;
    for (int i = 0; i < 20; ++i) {
        // Drawing and encoding the frame come before the clock starts, so they are not in the
        // time. Each frame carries a different ISBN.
        const QByteArray body = jpeg_frame(isbn_numbered(i));
        QNetworkRequest request(QUrl(server.address() + QStringLiteral("image")));
        request.setSslConfiguration(trust);
        QElapsedTimer clock;
        clock.start();
        QNetworkReply* reply = manager.post(request, body);
        QEventLoop loop;
        // Connected before the loop runs, so the signal can't be missed. It is also emitted when a
        // request fails, so the wait ends either way; the count of codes in the printed line shows
        // how many were really read.
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        times.push_back(clock.elapsed());
        reply->deleteLater();
    }
    // Sorting puts the worst time last; of the 20 times, index 10 is the upper of the two middle
    // ones and is printed as the median.
    std::sort(times.begin(), times.end());
    std::printf("| a 640x480 frame from the phone to its line in the list (HTTPS, 127.0.0.1) | %lld | | | | < 1000 ms | median of 20, worst %lld ms; %d codes read in 20 frames |\n",
                times[times.size() / 2], times.back(), taken);

    // Leaves the copy open as the current base, which the two exports below read.
    base_with_pictures(folder.path());
    for (const bool covers : {false, true}) {
        const QString path = folder.filePath(covers ? QStringLiteral("poche-couvertures.html") : QStringLiteral("poche.html"));
        QElapsedTimer clock;
        clock.start();
        const PocketExport done = write_pocket_catalogue(path, covers);
        std::printf("| the pocket catalogue of 10 000 books, %s | %lld | | | | %s | %.1f MB, %d books %s|\n",
                    covers ? "80-pixel covers inside" : "without covers", clock.elapsed(), covers ? "< 40 MB" : "< 3 MB",
                    done.bytes / 1048576.0, done.books, qPrintable(done.error));
    }
    // The base file lies in the temporary folder, so it is closed before that folder is removed on
    // return.
    close_current_base();
    return 0;
}
