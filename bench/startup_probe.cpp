// Start-up of the real program on a generated base, measured in a fresh process:
// time from main() until the main window shows its filled lists, peak memory, and
// whether the web engine was started; then until the program is quiet (the search index read,
// every background reading done): the time, the CPU, the bytes read and the peak; and a search
// typed right after the window showed.
// Usage: startup_probe books cover_bytes [cold] [unkept] [unindexed] [mappings] [window]
// "cold": the page cache is dropped first (as after a reboot; as root), else the base's own pages.
// "unkept": the search index kept by the last run is removed first (a first start).
// "unindexed": the program's indexes are dropped first, as in a base made by another program: the
// start checks the base and makes them again.
// "window": ends as soon as the window shows.
#include "ui/main_frame.h"
#include "app/startup.h"
#include "bench/base_generator.h"
#include "browse/books_tab.h"
#include "catalogue/base.h"
#include "catalogue/kept_search_index.h"
#include "catalogue/search_index.h"
#include "platform/screen.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QWidget>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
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

// From /proc/self/io: "rchar" is what this process asked of files (read() calls, served from the
// page cache or the disk alike), "read_bytes" what the disk gave it.
long long io_figure(const char* name)
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith(name))
            return line.mid(qsizetype(qstrlen(name))).trimmed().toLongLong();
    return -1;
}

double resident_mb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

double cpu_ms()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

double peak_mb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

// As in a base made by another program: none of the program's indexes.
void drop_indexes(const QString& base)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("unindexing"));
        db.setDatabaseName(base);
        QStringList names;
        QSqlQuery query(db);
        if (db.open() && query.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type='index' AND name LIKE 'folian%'")))
            while (query.next())
                names << query.value(0).toString();
        for (const QString& name : names)
            query.exec(QStringLiteral("DROP INDEX \"%1\"").arg(name));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("unindexing"));
}

// As after a reboot: every cached page dropped (root), or at least the base's own.
void drop_caches(const QString& base)
{
    sync();
    QFile drop(QStringLiteral("/proc/sys/vm/drop_caches"));
    if (drop.open(QIODevice::WriteOnly) && drop.write("3\n") == 2)
        return;
    const int fd = open(QFile::encodeName(base).constData(), O_RDONLY);
    if (fd >= 0) {
        posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        close(fd);
    }
}

} // namespace

int main(int argc, char* argv[])
{
    QElapsedTimer clock;
    clock.start();
    if (argc < 3 || argc > 7)
        return 2;
    const QStringList options = [&] {
        QStringList list;
        for (int i = 3; i < argc; ++i)
            list << QString::fromLocal8Bit(argv[i]);
        return list;
    }();
    const int books = std::atoi(argv[1]);
    const int cover = std::atoi(argv[2]);
    const QByteArray configured = qgetenv("FOLIAN_BENCH_BASES");
    // The base is made (or found) before the clock starts again: it is not part of start-up.
    QString folder = configured.isEmpty() ? QDir::tempPath() + QStringLiteral("/folian-bench") : QString::fromLocal8Bit(configured);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication application(argc, argv);
    // The program's own name from the start: its per-user cache folder is found under it.
    QApplication::setApplicationName(QStringLiteral("Folian Tome"));
    const QString base = generated_base(folder, books, cover);
    QTemporaryDir work;
    QDir::setCurrent(work.path());
    QFile config(QStringLiteral("config.txt"));
    config.open(QIODevice::WriteOnly);
    config.write((base + QStringLiteral("\n\n")).toUtf8());
    config.close();
    set_screen_size_for_tests(QSize(1024, 768));
    if (options.contains(QStringLiteral("unkept")))
        QFile::remove(kept_search_index_path(base));
    if (options.contains(QStringLiteral("unindexed")))
        drop_indexes(base);
    if (options.contains(QStringLiteral("cold")))
        drop_caches(base);
    const long long read_before = io_figure("rchar:");
    const long long disk_before = io_figure("read_bytes:");
    const double cpu_before = cpu_ms();

    QElapsedTimer startup;
    startup.start();
    if (start_application() != StartOutcome::running)
        return 1;
    QApplication::processEvents();
    const qint64 ms = startup.elapsed();
    const bool shown = main_window().window->isVisible() && row_count(books_tab().book_list) == books;
    const long long read_at_window = io_figure("rchar:") - read_before;
    const double ready_peak = peak_mb();
    const double resident_at_window = resident_mb();
    const int children = child_processes();
    if (options.contains(QStringLiteral("mappings")))
        print_resident_by_mapping();
    if (options.contains(QStringLiteral("window"))) // what the window alone holds (for a heap profiler)
        return 0;
    // Then the program as it runs: quiet once its timer has started the search index's reading
    // (taken as kept at the last run, or read whole) on its worker thread and the reading has ended.
    // A base made elsewhere is prepared first, the window shown meanwhile.
    while (startup.elapsed() < ms + 150 || base_preparation_underway() || !search_index_build_ended()) {
        QApplication::processEvents();
        QThread::msleep(1);
    }
    const qint64 quiet_ms = startup.elapsed();
    // A search typed then, as the search box does it.
    QElapsedTimer keystroke;
    keystroke.start();
    bool fresh = false;
    const std::vector<int> found = search_books(search_index_at_once(fresh), QStringLiteral("jardin secret"));
    const double keystroke_ms = keystroke.nsecsElapsed() / 1e6;
    const SearchIndex& index = current_search_index();
    std::fprintf(stderr, "resident %.1f MB when the window shows, %.1f MB once quiet; the index: texts %.1f MB, titles %.1f MB, "
                         "%lld authors\n", resident_at_window, resident_mb(), index.texts.size() / 1e6, index.title_texts.size() / 1e6,
                 static_cast<long long>(index.author_starts.size() - 1));
    std::fprintf(stderr, "bytes asked: %.1f MB when the window shows, %.1f MB once quiet; from the disk: %.1f MB; "
                         "CPU %.0f ms; %zu books found\n",
                 read_at_window / 1e6, (io_figure("rchar:") - read_before) / 1e6, (io_figure("read_bytes:") - disk_before) / 1e6,
                 cpu_ms() - cpu_before, found.size());
    std::printf("%d %d %lld %.1f %d %d %.1f %lld %.1f %.1f %.1f %.1f\n", books, cover, static_cast<long long>(ms), ready_peak,
                children, shown ? 1 : 0, peak_mb(), static_cast<long long>(quiet_ms), cpu_ms() - cpu_before,
                (io_figure("rchar:") - read_before) / 1e6, (io_figure("read_bytes:") - disk_before) / 1e6, keystroke_ms);
    shutdown_application();
    return 0;
}
