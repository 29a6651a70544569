// Getting a whole library in, each figure beside its floor; prints markdown lines.
//   arrival_probe: the waiting list of 2,000 lines (covers beside it) opened in the ISBN group,
//   its time and the memory it takes; a scan's status shown after the Enter at 100,000 books;
//   10,000 of 100,000 books filed at once.
#include "bench/base_generator.h"
#include "catalogue/base.h"
#include "catalogue/bulk_filing.h"
#include "catalogue/isbn.h"
#include "catalogue/query.h"
#include "formats/import_books.h"
#include "lookup/isbn_list.h"
#include "tests/support/recorded_server.h"
#include "tools/isbn_group.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <cstdio>
#include <unistd.h>

namespace {

// Resident memory now, in MB.
double resident_mb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    return statm.readAll().split(' ').value(1).toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

QString isbn_number(int i)
{
    const QString first12 = QStringLiteral("97820%1").arg(i, 7, 10, QLatin1Char('0'));
    for (int check = 0; check < 10; ++check)
        if (const BookIsbn isbn = read_book_isbn(first12 + QString::number(check)); !isbn.isbn13.isEmpty())
            return isbn.isbn13;
    return {};
}

// 2,000 found books with a résumé and a 30 KB cover each, as a shelf scan leaves them.
void write_waiting_list(int lines)
{
    std::vector<IsbnLine> list;
    const QByteArray cover = jpeg_picture(300, 450);
    for (int i = 0; i < lines; ++i) {
        IsbnLine line;
        line.isbn13 = line.typed = isbn_number(i);
        line.state = IsbnLine::found;
        line.book.title = QStringLiteral("LIVRE NUMÉRO %1 : UN ROMAN").arg(i);
        line.book.author = {QStringLiteral("Camus"), QStringLiteral("Albert")};
        line.book.publisher = QStringLiteral("Gallimard");
        line.book.year = QStringLiteral("1972");
        line.book.summary = QString(600, u'r');
        line.book.sources = QStringList{QStringLiteral("BnF")};
        line.has_cover = keep_line_cover(line.isbn13, cover);
        list.push_back(line);
    }
    if (!save_isbn_list(isbn_list_path(), list))
        std::fprintf(stderr, "la liste n'a pas pu être écrite\n");
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setApplicationName(QStringLiteral("folian-arrival-probe"));
    QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).removeRecursively();
    QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)).removeRecursively();
    const QString base = generated_base(bench_folder(), 100000, 0);
    QTemporaryDir work;
    const QString copy = work.filePath(QStringLiteral("livres.mir"));
    QFile::copy(base, copy);
    open_bench_base(copy);
    point_services_at(QStringLiteral("http://127.0.0.1:9")); // nothing is asked: every line is found

    write_waiting_list(2000);
    QElapsedTimer clock;
    clock.start();
    const size_t parsed = load_isbn_list(isbn_list_path()).size();
    const qint64 floor_ms = clock.elapsed();
    const double before_mb = resident_mb();
    QGroupBox box;
    box.resize(635, 465);
    clock.restart();
    build_isbn_group(&box);
    box.show();
    QApplication::processEvents();
    const qint64 open_ms = clock.elapsed();
    const double taken_mb = resident_mb() - before_mb;
    std::printf("| the waiting list of %d lines opened, covers beside it | %lld | its file read alone | %lld | %.1f | < 200 ms, < 30 MB | %.1f MB taken |\n",
                isbn_group().lines->rowCount(), open_ms, floor_ms, double(open_ms) / double(std::max<qint64>(1, floor_ms)), taken_mb);
    Q_UNUSED(parsed);

    // A scan: the Enter, then the status line says what became of the ISBN.
    const QStringList scanned = {isbn_number(500000), isbn_number(500001), isbn_number(500002), isbn_number(500003)};
    clock.restart();
    references_by_isbn({scanned.first()});
    const qint64 index_ms = clock.elapsed();
    double worst = 0, total = 0;
    for (const QString& isbn : scanned) {
        clock.restart();
        add_isbn_text(isbn);
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        worst = std::max(worst, ms);
        total += ms;
    }
    std::printf("| a scan's status after the Enter, 2 000 lines listed, 100 000 books | %.1f | | | | < 50 ms | worst of 4: %.1f ms; "
                "the base's ISBNs are read once for each change of the base, when the group is shown (%lld ms); \"%s\" |\n",
                total / double(scanned.size()), worst, index_ms, qPrintable(isbn_group().status->text()));

    // 10,000 books filed at once: one transaction, renumbered.
    std::vector<qint64> ids;
    for (qint64 id = 1; id <= 100000 && ids.size() < 10000; id += 10)
        ids.push_back(id);
    clock.restart();
    const FilingOutcome filed = file_books(ids, {QStringLiteral("CATEGORIE 10"), QStringLiteral("souscategorie 1"), QStringLiteral("Salon")});
    const qint64 filing_ms = clock.elapsed();
    // Its floor: the same rows given the same three values by bare statements in one transaction.
    clock.restart();
    execute(QStringLiteral("BEGIN IMMEDIATE"));
    QSqlQuery update(current_connection());
    update.prepare(QStringLiteral("UPDATE livres SET categorie = ?, souscategorie = ?, classement = ?, rangement = ? WHERE id = ?"));
    qint64 n = 5000;
    for (const qint64 id : ids) {
        update.bindValue(0, 10);
        update.bindValue(1, 1010);
        update.bindValue(2, ++n);
        update.bindValue(3, 1);
        update.bindValue(4, id);
        update.exec();
    }
    execute(QStringLiteral("ROLLBACK"));
    const qint64 floor_filing_ms = clock.elapsed();
    std::printf("| 10 000 of 100 000 books filed at once | %lld | the same updates, bare | %lld | %.2f | < 3000 ms | %s |\n", filing_ms,
                floor_filing_ms, double(filing_ms) / double(std::max<qint64>(1, floor_filing_ms)), qPrintable(filing_outcome_text(filed)));
    close_current_base();

    // The same with 100 KB covers: a book that moves is a row written again, its cover with it.
    const QString covered = generated_base(bench_folder(), 20000, 102400);
    const QString covered_copy = work.filePath(QStringLiteral("couvertures.mir"));
    QFile::copy(covered, covered_copy);
    open_bench_base(covered_copy);
    std::vector<qint64> some;
    for (qint64 id = 1; id <= 20000 && some.size() < 2000; id += 10)
        some.push_back(id);
    clock.restart();
    const FilingOutcome with_covers = file_books(some, {QStringLiteral("CATEGORIE 10"), QStringLiteral("souscategorie 1"), {}});
    std::printf("| 2 000 of 20 000 books with 100 KB covers filed at once | %lld | | | | | %s |\n", clock.elapsed(),
                qPrintable(filing_outcome_text(with_covers)));
    close_current_base();
    return 0;
}
