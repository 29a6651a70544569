// ISBN look-ups, additions and barcode reading, each beside its floor; prints markdown lines.
//   isbn_probe: 100 ISBNs against the six local services of the five sources (one loopback
//   address each, as six hosts) answering every request after 300 ms, the SUDOC in two steps; then the same 100 from the cache; then the
//   addition of 100 found books with covers to a base of 100 000 books; then the decoding of
//   1280x720 frames with and without a code.
#include "bench/base_generator.h"
#include "catalogue/base.h"
#include "catalogue/isbn.h"
#include "formats/import_books.h"
#include "lookup/barcode_reader.h"
#include "lookup/isbn_lookup.h"
#include "lookup/merge_records.h"
#include "lookup/title_search.h"
#include "tests/support/barcode_pictures.h"
#include "tests/support/recorded_server.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

namespace {

QStringList hundred_isbns()
{
    QStringList isbns;
    for (int i = 0; i < 100; ++i) {
        const QString first12 = QStringLiteral("97820701%1").arg(i, 4, 10, QLatin1Char('0'));
        for (int check = 0; check < 10; ++check)
            if (const BookIsbn isbn = read_book_isbn(first12 + QString::number(check)); !isbn.isbn13.isEmpty()) {
                isbns << isbn.isbn13;
                break;
            }
    }
    return isbns;
}

// Every request answered after 300 ms: a record naming the ISBN asked, a cover, as the services do.
RecordedReply slow_answer(const QByteArray& target)
{
    RecordedReply reply = recorded_services(target, {});
    // The ISBN's last five digits, in the ISBN asked or in the PPN made of them ("1000" and those).
    const QString isbn = target.startsWith("/sudoc/1000") ? QString::fromLatin1(target.mid(11, 5))
                                                          : QString::fromLatin1(target).section(QStringLiteral("97820701"), 1).left(5);
    if (target.startsWith("/ol/"))
        reply = {200, QStringLiteral("{\"ISBN:97820701%1\": {\"title\": \"Livre %1\", \"authors\": [{\"name\": \"Albert Camus\"}], "
                                     "\"publishers\": [{\"name\": \"Gallimard\"}], \"publish_date\": \"1972\"}}")
                          .arg(isbn)
                          .toUtf8()};
    else if (target.startsWith("/covers/"))
        reply = {200, jpeg_picture(300, 450)};
    else if (target.contains("/isbn2ppn/"))
        reply = {200, QStringLiteral("{\"sudoc\":{\"query\":{\"result\":{\"ppn\":\"1000%1\"}}}}").arg(isbn).toUtf8()};
    else if (target.startsWith("/sudoc/"))
        reply = {200, QStringLiteral("<record><datafield tag=\"010\"><subfield code=\"a\">97820701%1</subfield></datafield>"
                                     "<datafield tag=\"200\"><subfield code=\"a\">Livre %1</subfield></datafield></record>")
                          .arg(isbn)
                          .toUtf8()};
    reply.delay_ms = 300;
    return reply;
}

struct Run {
    qint64 ms = 0;
    qint64 longest_stall_ms = 0; // the event loop's longest pause: how long the window would not draw
    int found = 0;
    std::vector<LookupResult> results;
};

Run look_up_all(const LookupSettings& settings, const QStringList& isbns)
{
    BookLookup lookup(settings);
    Run run;
    run.results.resize(size_t(isbns.size()));
    QEventLoop loop;
    int left = int(isbns.size());
    QElapsedTimer clock, tick;
    QTimer heartbeat;
    heartbeat.setInterval(10);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        run.longest_stall_ms = std::max(run.longest_stall_ms, tick.restart());
    });
    clock.start();
    tick.start();
    heartbeat.start();
    for (int i = 0; i < isbns.size(); ++i)
        lookup.look_up(isbns.at(i), [&, i](const LookupResult& result) {
            run.results[size_t(i)] = result;
            run.found += result.state == LookupResult::found;
            if (--left == 0)
                loop.quit();
        });
    if (left > 0)
        loop.exec();
    run.ms = clock.elapsed();
    return run;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    const QStringList isbns = hundred_isbns();
    std::vector<std::unique_ptr<RecordedServer>> servers;
    LookupSettings settings;
    QTemporaryDir cache;
    settings.cache_folder = cache.path();
    const char* routes[][2] = {{"bnf", "/sru"}, {"sudoc", "/sudoc"}, {"inventaire", "/inventaire"},
                               {"openlibrary", "/ol"}, {"covers", "/covers"}, {"googlebooks", "/google"}};
    for (int host = 0; host < 6; ++host) {
        const QHostAddress address(QStringLiteral("127.0.0.%1").arg(host + 1));
        servers.push_back(std::make_unique<RecordedServer>(slow_answer, 0, address));
        settings.urls[QString::fromLatin1(routes[host][0])] = QStringLiteral("http://%1:%2%3")
                                                                 .arg(address.toString())
                                                                 .arg(servers.back()->serverPort())
                                                                 .arg(QString::fromLatin1(routes[host][1]));
    }
    const Run first = look_up_all(settings, isbns);
    // The SUDOC's host takes 200 requests (the PPN, then the record), at most 3 a second, each
    // answered after 300 ms; and at most `at_once` requests run together over 700 of 300 ms.
    const FetchLimits limits;
    const double floor_ms = std::max((200.0 - 3.0) / 3.0 * 1000.0 + 600.0, 700.0 * 300.0 / limits.at_once);
    std::printf("| 100 ISBNs, 5 sources (6 hosts) answering in 300 ms | %lld | politeness floor (3 a second a host, %d at once) | %.0f | %.2f | <= 1.2 | %d found, longest pause of the event loop %lld ms |\n",
                first.ms, limits.at_once, floor_ms, first.ms / floor_ms, first.found, first.longest_stall_ms);
    {
        // A title searched at the BnF, the SUDOC and Open Library at once, each answering after 300 ms.
        settings.urls[QStringLiteral("sudoc_sru")] = settings.urls[QStringLiteral("sudoc")] + QStringLiteral("-sru/");
        TitleSearch search(settings);
        QEventLoop loop;
        size_t editions = 0;
        QElapsedTimer clock;
        clock.start();
        search.search(title_query_of(QStringLiteral("Le Grand Meaulnes, Fournier")), [&](const SearchResult& result) {
            editions = numbered_candidates(result.works).size();
            loop.quit();
        });
        loop.exec();
        std::printf("| a title searched at 3 sources answering in 300 ms | %lld | one answer (300 ms) | 300 | %.2f | < 1500 ms | %zu editions |\n",
                    clock.elapsed(), clock.elapsed() / 300.0, editions);
    }
    const Run again = look_up_all(settings, isbns);
    std::printf("| the same 100 again, from the cache | %lld | | | | < 1000 ms | %d found |\n", again.ms, again.found);

    QTemporaryDir bases;
    const QString base = generated_base(bases.path(), 100000, 0);
    open_bench_base(base);
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 10; ++i)
        references_by_isbn({isbns.at(i)});
    std::printf("| an ISBN scanned, looked for among 100 000 books that all have one | %.1f | | | | < 100 ms | from the ISBN index |\n",
                clock.elapsed() / 10.0);
    std::vector<ImportBook> books;
    for (const LookupResult& result : first.results)
        if (result.state == LookupResult::found)
            books.push_back(import_book_of(result.book, result.cover));
    clock.restart();
    const ImportPreview preview = preview_books(books);
    ImportChoice filing; // a category of the generated base, which has as many as a base may hold
    filing.categorie = QStringLiteral("CATEGORIE 10");
    const ImportOutcome outcome = run_import(preview, filing);
    std::printf("| adding 100 found books with covers to 100 000 books | %lld | | | | < 1000 ms | %d added %s|\n", clock.elapsed(),
                outcome.books, qPrintable(outcome.reason));
    close_current_base();

    const QImage with_code = on_page(ean13_picture(QStringLiteral("9782070360024")), {1280, 720}, {400, 200}, 4);
    const QImage without = on_page(QImage(), {1280, 720}, {0, 0});
    for (const auto& [label, frame] : {std::pair{"a 1280x720 frame with a book's code", &with_code},
                                       std::pair{"a 1280x720 frame without a code", &without}}) {
        read_book_barcodes(*frame);
        clock.restart();
        int read = 0;
        for (int i = 0; i < 20; ++i)
            read += int(read_book_barcodes(*frame).isbns.size());
        std::printf("| decoding %s | %.1f | | | | < 30 ms | %d read in 20 |\n", label, clock.elapsed() / 20.0, read);
    }
    return 0;
}
