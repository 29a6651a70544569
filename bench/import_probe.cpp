// An import of a large Goodreads export into an empty base, measured in a fresh process: the
// time from reading the header to the commit, and the peak memory beside the floor (the same
// process with the base open, before the file is read).
// Usage: import_probe rows megabytes   (each row's review pads the file to about that size)
// Prints: rows file_mb ms peak_mb floor_mb books_imported
#include "bench/base_generator.h"
#include "catalogue/base.h"
#include "formats/import_books.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <sys/resource.h>

namespace {

double peak_mb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

QByteArray row_of(int i, int review_bytes)
{
    const QByteArray author = "Nom" + QByteArray::number(i % 30011);
    return QByteArray::number(i) + ",\"Titre " + QByteArray::number(i) + " (S\xC3\xA9rie, #" + QByteArray::number(i % 9 + 1)
        + ")\",Pr\xC3\xA9nom " + author + ",\"" + author + ", Pr\xC3\xA9nom\",,=\"\"\"\",\"=\"\"978"
        + QByteArray::number(1000000000 + i) + "\"\"\",4,3.9,\xC3\x89" "ditions " + QByteArray::number(i % 997)
        + ",Poche,300,1990,1980,,2020/01/01,,,read,\"" + QByteArray(review_bytes, 'r') + "\",,,1,0\n";
}

// Written a row at a time: the probe's own memory must not hold the file.
QString goodreads_file(int rows, int megabytes)
{
    const QString path = QDir(bench_folder()).filePath(QStringLiteral("goodreads-%1-%2.csv").arg(rows).arg(megabytes));
    if (QFile::exists(path))
        return path;
    const qint64 target = qint64(megabytes) * 1024 * 1024;
    const int review = int(std::max<qint64>(0, target / rows - row_of(rows / 2, 0).size()));
    QFile file(path + QStringLiteral(".part"));
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write("Book Id,Title,Author,Author l-f,Additional Authors,ISBN,ISBN13,My Rating,Average Rating,Publisher,Binding,"
               "Number of Pages,Year Published,Original Publication Year,Date Read,Date Added,Bookshelves,"
               "Bookshelves with positions,Exclusive Shelf,My Review,Spoiler,Private Notes,Read Count,Owned Copies\n");
    for (int i = 0; i < rows; ++i)
        file.write(row_of(i, review));
    file.close();
    QFile::rename(path + QStringLiteral(".part"), path);
    return path;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    if (argc != 3)
        return 2;
    const int rows = std::atoi(argv[1]);
    const QString file = goodreads_file(rows, std::atoi(argv[2]));
    if (file.isEmpty())
        return 1;
    QTemporaryDir work;
    const QString base = QDir(work.path()).filePath(QStringLiteral("import.mir"));
    create_bench_base(base);
    open_bench_base(base);
    const double floor = peak_mb();

    QElapsedTimer clock;
    clock.start();
    const ImportFile read = read_import_file(file);
    if (!read.error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(read.error));
        return 1;
    }
    const ImportPreview preview = preview_import(read.source);
    const ImportOutcome outcome = run_import(preview, ImportChoice{});
    const qint64 ms = clock.elapsed();
    std::printf("%d %.1f %lld %.1f %.1f %d\n", rows, QFileInfo(file).size() / (1024.0 * 1024.0), static_cast<long long>(ms),
                peak_mb(), floor, outcome.books);
    if (outcome.kind != ImportOutcome::done)
        std::fprintf(stderr, "%d %s\n", int(outcome.kind), qPrintable(outcome.reason));
    close_current_base();
    return outcome.kind == ImportOutcome::done ? 0 : 1;
}
