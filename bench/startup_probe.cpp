// Start-up of the real program on a generated base, measured in a fresh process:
// time from main() until the main window shows its filled lists, peak memory, and
// whether the web engine was started; then the peak once the search index is read.
// Usage: startup_probe books cover_bytes [mappings]
#include "ui/main_frame.h"
#include "app/startup.h"
#include "bench/base_generator.h"
#include "browse/books_tab.h"
#include "catalogue/search_index.h"
#include "platform/screen.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Children of this process: the web engine runs in helper processes.
int child_processes()
{
    int count = 0;
    const QString me = QString::number(getpid());
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/") + entry + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> fields = stat.readAll().split(' ');
        if (fields.size() > 3 && fields[3] == me.toLatin1())
            ++count;
    }
    return count;
}

// Resident memory by mapping (libraries by name, the heap, anonymous maps),
// largest first: where the peak goes.
void print_resident_by_mapping()
{
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return;
    QMap<QString, qint64> resident;
    QString current;
    for (const QByteArray& line : smaps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 5 && fields[0].contains('-')) {
            current = fields.size() >= 6 ? QString::fromUtf8(fields[5]).section(QLatin1Char('/'), -1) : QStringLiteral("[anonymous]");
        } else if (fields.size() >= 2 && fields[0] == "Rss:") {
            resident[current] += fields[1].toLongLong();
        }
    }
    QList<std::pair<qint64, QString>> sorted;
    for (auto it = resident.cbegin(); it != resident.cend(); ++it)
        sorted.append({it.value(), it.key()});
    std::sort(sorted.begin(), sorted.end(), std::greater<>());
    for (const auto& [kilobytes, name] : sorted)
        if (kilobytes >= 256)
            std::fprintf(stderr, "%8.1f MB  %s\n", kilobytes / 1024.0, qPrintable(name));
}

// Bytes this process asked of files so far (read() calls, served from the page cache or the
// disk alike): what a start reads of the base, whatever the cache holds.
long long bytes_read()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    return -1;
}

} // namespace

int main(int argc, char* argv[])
{
    QElapsedTimer clock;
    clock.start();
    if (argc != 3 && argc != 4)
        return 2;
    const int books = std::atoi(argv[1]);
    const int cover = std::atoi(argv[2]);
    const QByteArray configured = qgetenv("FOLIAN_BENCH_BASES");
    // The base is made (or found) before the clock starts again: it is not part of start-up.
    QString folder = configured.isEmpty() ? QDir::tempPath() + QStringLiteral("/folian-bench") : QString::fromLocal8Bit(configured);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication application(argc, argv);
    const QString base = generated_base(folder, books, cover);
    QTemporaryDir work;
    QDir::setCurrent(work.path());
    QFile config(QStringLiteral("config.txt"));
    config.open(QIODevice::WriteOnly);
    config.write((base + QStringLiteral("\n\n")).toUtf8());
    config.close();
    set_screen_size_for_tests(QSize(1024, 768));

    QElapsedTimer startup;
    startup.start();
    if (start_application() != StartOutcome::running)
        return 1;
    QApplication::processEvents();
    const qint64 ms = startup.elapsed();
    const bool shown = main_window().window->isVisible() && row_count(books_tab().book_list) == books;
    const long long read_at_window = bytes_read();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double ready_peak = usage.ru_maxrss / 1024.0;
    const int children = child_processes();
    if (argc == 4)
        print_resident_by_mapping();
    // Then the search index, read on its worker thread soon after the window shows: the peak
    // of the first seconds of use.
    start_search_index_build();
    finish_search_index_build();
    getrusage(RUSAGE_SELF, &usage);
    std::fprintf(stderr, "bytes read: %.1f MB when the window shows, %.1f MB once the search index is read\n",
                 read_at_window / 1e6, bytes_read() / 1e6);
    std::printf("%d %d %lld %.1f %d %d %.1f\n", books, cover, static_cast<long long>(ms), ready_peak, children, shown ? 1 : 0,
                usage.ru_maxrss / 1024.0);
    shutdown_application();
    return 0;
}
