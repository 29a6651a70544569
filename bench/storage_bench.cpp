// Opening a base: the program's open against the bare SQLite open of the same file.
#include "catalogue/base.h"

#include <QApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <unistd.h>

namespace {

// The statics are initialised in order on the first call: folder, path, then the base file itself.
// Later calls from the other benchmarks get the same file, and the folder lasts until the program
// exits.
QString bench_base_path()
{
    static QTemporaryDir dir;
    static const QString path = dir.filePath(QStringLiteral("bench.mir"));
    static const bool made = create_base_file(path);
    (void)made;
    return path;
}

void open_current_base_bench(benchmark::State& state)
{
    const QString path = bench_base_path();
    // Nothing is closed between passes, so from the second pass on each open finds the previous
    // base still current.
    for (auto _ : state)
        benchmark::DoNotOptimize(open_current_base(path));
    close_current_base();
}
BENCHMARK(open_current_base_bench)->Unit(benchmark::kMicrosecond);

// Floor: open the file and read the version row, nothing else.
void bare_sqlite_open_bench(benchmark::State& state)
{
    const QString path = bench_base_path();
    for (auto _ : state) {
        {
            // The inner block ends the query and the connection handle before removeDatabase,
            // since Qt warns when a connection is removed while still in use. Adding and removing
            // it are part of the timed pass.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bare"));
            db.setDatabaseName(path);
            db.open();
            QSqlQuery query(db);
            // SQLite reads little or nothing of a file on opening it; the query makes it read the
            // header and the schema.
            query.exec(QStringLiteral("SELECT num FROM donnees"));
            benchmark::DoNotOptimize(query.next());
        }
        QSqlDatabase::removeDatabase(QStringLiteral("bare"));
    }
}
BENCHMARK(bare_sqlite_open_bench)->Unit(benchmark::kMicrosecond);

void is_catalogue_file_bench(benchmark::State& state)
{
    const QString path = bench_base_path();
    for (auto _ : state)
        benchmark::DoNotOptimize(is_catalogue_file(path));
}
BENCHMARK(is_catalogue_file_bench)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Qt SQL needs an application object to load its drivers, so this comes before any benchmark
    // opens a base.
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
