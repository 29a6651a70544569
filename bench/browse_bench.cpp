// The lists a user waits for, on generated bases of 1,000 to 100,000 books with and
// without 100 KB covers. Each figure comes with its floor: the bare SQLite reading of
// the same rows in the same run.
#include "app/startup.h"
#include "bench/base_generator.h"
#include "browse/books_tab.h"
#include "browse/reload.h"
#include "platform/dialogs.h"
#include "platform/screen.h"
#include "storage/catalogue_db.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <vector>

namespace {

QString bench_folder()
{
    const QByteArray configured = qgetenv("FOLIAN_BENCH_BASES");
    return configured.isEmpty() ? QDir::temp().filePath(QStringLiteral("folian-bench")) : QString::fromLocal8Bit(configured);
}

// Starts the program on the generated base (once per base).
void open_program_on(int books, int cover_bytes)
{
    static QString opened;
    const QString base = generated_base(bench_folder(), books, cover_bytes);
    if (opened == base)
        return;
    if (!opened.isEmpty())
        shutdown_application();
    static QTemporaryDir work;
    QDir::setCurrent(work.path());
    QFile config(QStringLiteral("config.txt"));
    config.open(QIODevice::WriteOnly);
    config.write((base + QStringLiteral("\n\n")).toUtf8());
    config.close();
    set_screen_size_for_tests(QSize(1024, 768));
    start_application();
    opened = base;
}

// The rows reload_all_lists shows, read bare into vectors.
void read_rows_bare(const QString& statement, int text_columns)
{
    QSqlQuery query(current_connection());
    query.setForwardOnly(true);
    query.exec(statement);
    std::vector<qint64> ids;
    QStringList texts;
    while (query.next()) {
        ids.push_back(query.value(0).toLongLong());
        texts.append(text_columns == 1 ? query.value(1).toString()
                                       : query.value(1).toString() + QLatin1Char(' ') + query.value(2).toString());
    }
    benchmark::DoNotOptimize(ids.data());
}

void reload_all_lists_bench(benchmark::State& state)
{
    open_program_on(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state)
        reload_all_lists();
}

void reload_floor_bench(benchmark::State& state)
{
    open_program_on(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        read_rows_bare(QStringLiteral("SELECT id, titre FROM livres ORDER BY titre"), 1);
        read_rows_bare(QStringLiteral("SELECT id, nom, prenom FROM auteur ORDER BY nom"), 2);
        read_rows_bare(QStringLiteral("SELECT id, nomediteur FROM editeur ORDER BY nomediteur"), 1);
        for (const char* table : {"livres", "auteur", "editeur", "categories"}) {
            QSqlQuery count(current_connection());
            count.exec(QStringLiteral("SELECT count(*) FROM ") + QLatin1String(table));
            count.next();
        }
    }
}

// One keystroke in the title filter: "Ma" as typed after "M".
void title_filter_bench(benchmark::State& state)
{
    open_program_on(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state)
        filter_books_by_title(QStringLiteral("Ma"));
}

void title_filter_floor_bench(benchmark::State& state)
{
    open_program_on(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        QSqlQuery query(current_connection());
        query.setForwardOnly(true);
        query.prepare(QStringLiteral("SELECT id, titre FROM livres WHERE titre LIKE ? ORDER BY titre"));
        query.addBindValue(QStringLiteral("Ma%"));
        query.exec();
        std::vector<qint64> ids;
        QStringList texts;
        while (query.next()) {
            ids.push_back(query.value(0).toLongLong());
            texts.append(query.value(1).toString());
        }
        benchmark::DoNotOptimize(ids.data());
    }
}

void sizes(benchmark::internal::Benchmark* b)
{
    for (int books : {1000, 20000, 100000})
        for (int cover : {0, 100 * 1024})
            b->Args({books, cover});
    b->ArgNames({"books", "cover"})->Unit(benchmark::kMillisecond);
}

BENCHMARK(reload_all_lists_bench)->Apply(sizes);
BENCHMARK(reload_floor_bench)->Apply(sizes);
BENCHMARK(title_filter_bench)->Apply(sizes);
BENCHMARK(title_filter_floor_bench)->Apply(sizes);

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    shutdown_application();
    return 0;
}
