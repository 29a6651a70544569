// What a user waits for, on generated bases of 1,000 to 100,000 books with and without
// 100 KB covers. Each figure has its floor measured in the same run: the bare SQLite
// reading of the same rows, or for the merge a plain placeholder replace writing the same bytes.
#include "app/startup.h"
#include "bench/base_generator.h"
#include "browse/authors_tab.h"
#include "browse/books_tab.h"
#include "browse/categories_tab.h"
#include "browse/publishers_tab.h"
#include "catalogue/base.h"
#include "catalogue/query.h"
#include "documents/print_window.h"
#include "documents/record_table.h"
#include "formats/default_templates.h"
#include "loans/calendar.h"
#include "loans/loans_tab.h"
#include "platform/program_folder.h"
#include "platform/screen.h"
#include "ui/main_frame.h"
#include "ui/reload.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDir>
#include <QFile>
#include <QRadioButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <vector>

namespace {

// Reads arguments 0 and 1 as set by sizes and loan_sizes, so a benchmark that calls this must be
// registered with one of them. The first call for a pair of sizes may spend long generating;
// callers make it before their timed loop.
QString base_for(const benchmark::State& state)
{
    return generated_base(bench_folder(), static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
}

void write_config_for(const QString& base)
{
    // The relative name below resolves in the work folder, which stays the current folder of the
    // process afterwards.
    QDir::setCurrent(work_folder().path());
    QFile config(QStringLiteral("config.txt"));
    config.open(QIODevice::WriteOnly);
    // The base's path is the first line, followed by an empty one. The file is flushed and closed
    // when `config` goes out of scope, so it is complete before the caller starts the program.
    config.write((base + QStringLiteral("\n\n")).toUtf8());
}

// Starts the program on the generated base (once per base).
void open_program_on(const benchmark::State& state)
{
    // The library may call a benchmark function several times while it settles the iteration
    // count; remembering the open base keeps those calls, and neighbours on the same base, from
    // restarting the program.
    static QString opened;
    const QString base = base_for(state);
    if (opened == base)
        return;
    // Nothing has been opened by this function on its first call, so there is nothing to shut down
    // then. Later a change of base needs a full stop before the new start.
    if (!opened.isEmpty())
        shutdown_application();
    write_config_for(base);
    set_screen_size_for_tests(QSize(1024, 768));
    set_program_folder_for_tests(work_folder().path());
    if (start_application() != StartOutcome::running)
        qFatal("the generated base did not open");
    opened = base;
}

// The rows of a statement read bare into vectors of texts.
qsizetype read_bare(const QString& statement, const QVariantList& values = {})
{
    QSqlQuery query(current_connection());
    // Must be set before the query runs; it spares Qt from caching rows for backward moves, which
    // would add to the floor.
    query.setForwardOnly(true);
    query.prepare(statement);
    for (const QVariant& value : values)
        query.addBindValue(value);
    query.exec();
    std::vector<QString> texts;
    // The column count is known once the statement has run. The result is a number of cells, not
    // rows: 1000 books read as id and title return 2000.
    const int columns = query.record().count();
    while (query.next())
        for (int column = 0; column < columns; ++column)
            texts.push_back(query.value(column).toString());
    // Keeps the compiler from dropping the texts as unused, which would make the floor too low.
    benchmark::DoNotOptimize(texts.data());
    return static_cast<qsizetype>(texts.size());
}

// Generated ids run from 1 without gaps, so half the greatest one names a real row: book 50000 of
// 100000, author 15000 of 30000, publisher 2500 of 5000. It reads the current connection, so the
// program must be open first.
qint64 middle_id(const char* table)
{
    QSqlQuery query(current_connection());
    query.exec(QStringLiteral("SELECT max(id) / 2 FROM ") + QLatin1String(table));
    return query.next() ? query.value(0).toLongLong() : 1;
}

// ---- start-up ----

void startup_bench(benchmark::State& state)
{
    const QString base = base_for(state);
    // Stops whatever may be running, so that the first timed start is a complete one like the next
    // two.
    shutdown_application();
    for (auto _ : state) {
        write_config_for(base);
        set_screen_size_for_tests(QSize(1024, 768));
        if (start_application() != StartOutcome::running)
            state.SkipWithError("the generated base did not open");
        // Events queued by the start are handled inside the timing, so that their cost counts as
        // part of the start-up.
        QApplication::processEvents();
        // The shutdown is needed before the next start but is kept out of the figure.
        state.PauseTiming();
        shutdown_application();
        state.ResumeTiming();
    }
}

// ---- lists ----

void reload_all_lists_bench(benchmark::State& state)
{
    open_program_on(state);
    for (auto _ : state)
        reload_all_lists();
}

void reload_floor_bench(benchmark::State& state)
{
    open_program_on(state);
    for (auto _ : state) {
        // Six ordered lists and four counts stand for one reload. If reload_all_lists comes to
        // read other rows, change these too, or the two figures no longer compare.
        read_bare(QStringLiteral("SELECT id, titre FROM livres ORDER BY titre"));
        read_bare(QStringLiteral("SELECT id, nom, prenom FROM auteur ORDER BY nom"));
        read_bare(QStringLiteral("SELECT id, nomediteur FROM editeur ORDER BY nomediteur"));
        read_bare(QStringLiteral("SELECT id, nom FROM rangement ORDER BY nom"));
        read_bare(QStringLiteral("SELECT idc, nomcate FROM categories ORDER BY idc"));
        read_bare(QStringLiteral("SELECT idsc, refdanscat, nomsouscat FROM souscategorie ORDER BY refmere, refdanscat"));
        for (const char* table : {"livres", "auteur", "editeur", "categories"})
            read_bare(QStringLiteral("SELECT count(*) FROM ") + QLatin1String(table));
    }
}

// One keystroke in each filter field: "Ma" typed after "M".
void filter_books_bench(benchmark::State& state)
{
    open_program_on(state);
    for (auto _ : state)
        filter_books_by_title(QStringLiteral("Ma"));
}

void filter_books_floor_bench(benchmark::State& state)
{
    open_program_on(state);
    // Of the generator's words just "maison" begins with "ma", so about one title in 16 matches:
    // some 62 of 1000 books, 6250 of 100000.
    for (auto _ : state)
        read_bare(QStringLiteral("SELECT id, titre FROM livres WHERE titre LIKE ? ORDER BY titre"), {QStringLiteral("Ma%")});
}

void filter_authors_bench(benchmark::State& state)
{
    open_program_on(state);
    for (auto _ : state)
        filter_authors_by_name(QStringLiteral("Ma"), authors_tab().author_list);
}

void filter_authors_floor_bench(benchmark::State& state)
{
    open_program_on(state);
    // The same share as for titles: about 1875 of the 30000 authors of the largest base.
    for (auto _ : state)
        read_bare(QStringLiteral("SELECT id, nom, prenom FROM auteur WHERE nom LIKE ? ORDER BY nom"), {QStringLiteral("Ma%")});
}

void filter_publishers_bench(benchmark::State& state)
{
    open_program_on(state);
    // Generated publisher names begin with "Éditions ", so the prefix has to be typed too; "Ma" by
    // itself would begin none of them.
    for (auto _ : state)
        filter_publishers_by_name(QStringLiteral("Éditions Ma"), publishers_tab().publisher_list);
}

void filter_publishers_floor_bench(benchmark::State& state)
{
    open_program_on(state);
    for (auto _ : state)
        read_bare(QStringLiteral("SELECT id, nomediteur FROM editeur WHERE nomediteur LIKE ? ORDER BY nomediteur"),
                  {QStringLiteral("Éditions Ma%")});
}

// ---- cards ----

void book_card_bench(benchmark::State& state)
{
    open_program_on(state);
    // Looked up before the loop so that this query stays out of the timing; the other card
    // benchmarks do likewise.
    const qint64 id = middle_id("livres");
    for (auto _ : state)
        show_book_card(id);
}

void book_card_floor_bench(benchmark::State& state)
{
    open_program_on(state);
    const qint64 id = middle_id("livres");
    for (auto _ : state) {
        // The image column is read as well, so this floor grows with the cover size.
        read_bare(QStringLiteral("SELECT titre, auteur, edition, sortie, isbn, note, resume, image, rangement, type, langue, "
                                 "souscategorie, classement, coauteur, nomcate, nomsouscat FROM livres "
                                 "INNER JOIN categories ON categories.idc=livres.categorie "
                                 "INNER JOIN souscategorie ON souscategorie.idsc=livres.souscategorie WHERE id=?"),
                  {id});
        // Loans are generated on books 1, 21, 41 and so on. The middle books, 500, 10000 and
        // 50000, are not among them, so this returns no row and measures just the search.
        read_bare(QStringLiteral("SELECT pretref FROM pret WHERE pretidlivre=? AND pretdateB IS NULL"), {id});
    }
}

void author_card_bench(benchmark::State& state)
{
    open_program_on(state);
    const qint64 id = middle_id("auteur");
    for (auto _ : state)
        show_author_card(id);
}

void author_card_floor_bench(benchmark::State& state)
{
    open_program_on(state);
    const qint64 id = middle_id("auteur");
    for (auto _ : state) {
        read_bare(QStringLiteral("SELECT * FROM auteur WHERE id=?"), {id});
        // The id is bound twice, once for each positional placeholder. An author has on average
        // 3.3 books and a third of a co-authored one, whatever the size of the base, so a larger
        // base mostly costs more searching, not more rows.
        read_bare(QStringLiteral("SELECT id, titre FROM livres WHERE auteur=? OR coauteur=? ORDER BY titre"), {id, id});
    }
}

void publisher_card_bench(benchmark::State& state)
{
    open_program_on(state);
    const qint64 id = middle_id("editeur");
    for (auto _ : state)
        show_publisher_card(id);
}

void publisher_card_floor_bench(benchmark::State& state)
{
    open_program_on(state);
    const qint64 id = middle_id("editeur");
    for (auto _ : state) {
        read_bare(QStringLiteral("SELECT * FROM editeur WHERE id=?"), {id});
        // About 20 titles at each of the three sizes, since publishers are 5 % of the books.
        read_bare(QStringLiteral("SELECT id, titre FROM livres WHERE edition=? ORDER BY titre"), {id});
        // DISTINCT compares the whole row, co-author included: two books by author 7 with
        // co-author 0 give one row for author 7, but co-authors 0 and 12 give two.
        read_bare(QStringLiteral("SELECT DISTINCT livres.edition, livres.auteur, livres.coauteur, auteur.id, auteur.nom, "
                                 "auteur.prenom FROM livres INNER JOIN auteur ON auteur.id=livres.auteur OR "
                                 "auteur.id=livres.coauteur WHERE livres.edition=? ORDER BY auteur.nom"),
                  {id});
    }
}

// The largest category node: about 1 % of the books each, 1,000 at 100,000.
void category_node_bench(benchmark::State& state)
{
    open_program_on(state);
    // 50 lies within the generated categories, 10 to 108; the floor below must use the same
    // number.
    for (auto _ : state)
        show_category_node(NodeKind::category, 50);
}

void category_node_floor_bench(benchmark::State& state)
{
    open_program_on(state);
    for (auto _ : state) {
        read_bare(QStringLiteral("SELECT nomcate FROM categories WHERE idc=?"), {50});
        read_bare(QStringLiteral("SELECT id, titre FROM livres WHERE categorie=? ORDER BY titre"), {50});
        // Grouping by author leaves one row for an author with several books in the category, or
        // who is author of one and co-author of another.
        read_bare(QStringLiteral("SELECT auteur.id, auteur.nom, auteur.prenom FROM auteur INNER JOIN livres ON auteur.id = "
                                 "livres.auteur OR auteur.id = livres.coauteur WHERE livres.categorie = ? GROUP BY auteur.id "
                                 "ORDER BY auteur.nom"),
                  {50});
        read_bare(QStringLiteral("SELECT editeur.id, editeur.nomediteur FROM editeur INNER JOIN livres ON editeur.id = "
                                 "livres.edition WHERE livres.categorie = ? GROUP BY editeur.id ORDER BY editeur.nomediteur"),
                  {50});
    }
}

// ---- loans ----

void loans_list_bench(benchmark::State& state)
{
    open_program_on(state);
    LoansTab& tab = loans_tab();
    // Indexed by the third argument: 0 for all loans, 1 for current ones, 2 for a date range. The
    // floor's conditions follow the same order.
    QRadioButton* modes[] = {tab.all_loans, tab.current_loans, tab.date_range};
    modes[state.range(2)]->setChecked(true);
    if (state.range(2) == 2) {
        // The range takes in the generated loan date, 1356000000, and equals the bounds written in
        // the floor's statement.
        set_calendar(tab.start_calendar, 0);
        set_calendar(tab.end_calendar, 2000000000);
    }
    for (auto _ : state)
        refresh_loans_list();
    // The program stays open for the next benchmark, so the choice made here is put back to all
    // loans.
    tab.all_loans->setChecked(true);
}

void loans_list_floor_bench(benchmark::State& state)
{
    open_program_on(state);
    // With 1000 books there are 50 loans: mode 0 reads the 50, mode 1 the 25 without an end date,
    // mode 2 the 25 with one.
    const QString conditions[] = {QString(), QStringLiteral(" WHERE pret.pretdateB IS NULL"),
                                  QStringLiteral(" WHERE pret.pretdateA >= 0 AND pret.pretdateA <= 2000000000 AND pret.pretdateB IS NOT NULL")};
    for (auto _ : state)
        read_bare(QStringLiteral("SELECT pret.pretref, pret.pretdateA, pret.pretdateB, livres.titre, pret.pretnom FROM pret "
                                 "INNER JOIN livres ON pret.pretidlivre = livres.id")
                  + conditions[state.range(2)] + QStringLiteral(" ORDER BY pret.pretdateA"));
}

// ---- printing ----

// Both read a large base once untimed: at 100,000 books one timed pass is all there is, and
// it must not be the one that first brings the base into the page cache.
void select_family_bench(benchmark::State& state)
{
    open_program_on(state);
    select_family(Family::books);
    for (auto _ : state)
        select_family(Family::books);
}

void select_family_floor_bench(benchmark::State& state)
{
    open_program_on(state);
    read_bare(family_query(Family::books, 0), {QStringLiteral("%")});
    for (auto _ : state)
        read_bare(family_query(Family::books, 0), {QStringLiteral("%")});
}

// 10,000 checked rows (or every row of a smaller base) merged with the default book list.
void merge_bench(benchmark::State& state)
{
    open_program_on(state);
    select_family(Family::books);
    RecordTableModel* records = print_window().records;
    // Written, and chosen as the document to merge, before the loop, so that the timing covers
    // merging alone.
    const QString list = write_default_template(DefaultTemplate::book_list);
    set_document_kind(print_window().list_kind);
    // The cap makes the bases of 20000 and 100000 books merge 10000 rows both, so their figures
    // compare directly; 1000 books give 1000 rows.
    for (int row = 0; row < std::min(10000, records->rowCount()); ++row)
        records->setData(records->index(row, 0), Qt::Checked, Qt::CheckStateRole);
    for (auto _ : state)
        merge_document(list);
    state.counters["rows"] = static_cast<double>(records->checked_rows().size());
}

// Floor: the same template and rows, a plain replace of every placeholder, the same bytes written.
void merge_floor_bench(benchmark::State& state)
{
    open_program_on(state);
    select_family(Family::books);
    const RecordTableModel* records = print_window().records;
    const QString text = default_template_text(DefaultTemplate::book_list);
    // The column titles serve as the placeholders looked for in the template, so titles and row
    // values must keep the same column order.
    const QStringList titles = records->titles();
    const int rows = std::min(10000, records->rowCount());
    for (auto _ : state) {
        QByteArray output;
        for (int row = 0; row < rows; ++row) {
            // Replacing edits the text in place, so a row needs a fresh copy of the template.
            QString copy = text;
            for (qsizetype column = 0; column < titles.size(); ++column)
                copy.replace(titles[column], records->row(row)[column]);
            output += copy.toUtf8();
        }
        // Opening for writing empties the file, so a pass does not add to the previous one's
        // output. The file closes at the end of the pass, which puts the flush inside the timing.
        QFile file(work_folder().filePath(QStringLiteral("floor.html")));
        file.open(QIODevice::WriteOnly);
        file.write(output);
    }
}

void sizes(benchmark::internal::Benchmark* b)
{
    // Six runs for a benchmark. The order books, then cover, is what base_for expects in arguments
    // 0 and 1.
    for (int books : {1000, 20000, 100000})
        for (int cover : {0, 100 * 1024})
            b->Args({books, cover});
    b->ArgNames({"books", "cover"})->Unit(benchmark::kMillisecond);
}

void loan_sizes(benchmark::internal::Benchmark* b)
{
    for (int books : {1000, 20000, 100000})
        for (int cover : {0, 100 * 1024})
            for (int mode : {0, 1, 2})
                b->Args({books, cover, mode});
    b->ArgNames({"books", "cover", "mode"})->Unit(benchmark::kMillisecond);
}

// Must stay registered first: it shuts the program down without updating the base remembered by
// open_program_on, which would then take a closed program for an open one. The fixed count
// replaces the library's search for enough iterations, which would mean many more full starts.
BENCHMARK(startup_bench)->Apply(sizes)->Iterations(3);
BENCHMARK(reload_all_lists_bench)->Apply(sizes);
BENCHMARK(reload_floor_bench)->Apply(sizes);
BENCHMARK(filter_books_bench)->Apply(sizes);
BENCHMARK(filter_books_floor_bench)->Apply(sizes);
BENCHMARK(filter_authors_bench)->Apply(sizes);
BENCHMARK(filter_authors_floor_bench)->Apply(sizes);
BENCHMARK(filter_publishers_bench)->Apply(sizes);
BENCHMARK(filter_publishers_floor_bench)->Apply(sizes);
BENCHMARK(book_card_bench)->Apply(sizes);
BENCHMARK(book_card_floor_bench)->Apply(sizes);
BENCHMARK(author_card_bench)->Apply(sizes);
BENCHMARK(author_card_floor_bench)->Apply(sizes);
BENCHMARK(publisher_card_bench)->Apply(sizes);
BENCHMARK(publisher_card_floor_bench)->Apply(sizes);
BENCHMARK(category_node_bench)->Apply(sizes);
BENCHMARK(category_node_floor_bench)->Apply(sizes);
BENCHMARK(loans_list_bench)->Apply(loan_sizes);
BENCHMARK(loans_list_floor_bench)->Apply(loan_sizes);
BENCHMARK(select_family_bench)->Apply(sizes);
BENCHMARK(select_family_floor_bench)->Apply(sizes);
BENCHMARK(merge_bench)->Apply(sizes);
BENCHMARK(merge_floor_bench)->Apply(sizes);

} // namespace

int main(int argc, char* argv[])
{
    // Set before QApplication is constructed, since Qt picks its platform plugin there; no display
    // is then needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Chromium, inside Qt WebEngine, refuses to start as root while its sandbox is on.
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Runs while `application` still exists, as Qt widgets must be destroyed before it. The work
    // folder, a static, goes later still, after main returns.
    shutdown_application();
    return 0;
}
