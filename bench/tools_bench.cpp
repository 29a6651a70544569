// The tools tab's work on large catalogues, each beside its floor: import, export, backup,
// search and statistics. Each measure and its floor start with a warm page cache.
#include "bench/base_generator.h"
#include "catalogue/backups.h"
#include "catalogue/base.h"
#include "catalogue/query.h"
#include "catalogue/search_index.h"
#include "catalogue/statistics.h"
#include "formats/export_books.h"
#include "formats/import_books.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <string_view>
#include <unistd.h>

namespace {

// Number of rows in each generated file, and the count import_bench demands back.
// import_floor_bench loops over the same count so that both handle the same books.
constexpr int import_rows = 10000;

// One header and a row builder per format; every row a different book, authors and publishers repeating.
struct FormatFile {
    // Serves twice: as the base name of the file in the work folder and as the benchmark's label.
    const char* name;
    // Ends with its own newline, so format_file can append rows straight after it.
    QByteArray header;
    // A plain function pointer, so the builders below are lambdas that capture nothing. Each
    // returns one whole line, newline included.
    QByteArray (*row)(int i);
};

// Gives 3000 distinct names, Nom0 to Nom2999. Row 3000 is Nom0 again, so over 10000 rows the first
// 1000 names come four times and the others three.
QByteArray author_of(int i) { return "Nom" + QByteArray::number(i % 3000); }
// Gives 500 distinct publishers, each on 20 of the 10000 rows. The literal is cut after \x89
// because the d that follows is a hexadecimal digit and would be taken into the escape.
QByteArray publisher_of(int i) { return "\xC3\x89" "ditions " + QByteArray::number(i % 500); }

// The position in this table is the benchmark's "format" argument, so the range registered with
// import_bench has to follow any row added or removed.
const FormatFile format_files[] = {
    {"goodreads",
     "Book Id,Title,Author,Author l-f,Additional Authors,ISBN,ISBN13,My Rating,Average Rating,Publisher,Binding,"
     "Number of Pages,Year Published,Original Publication Year,Date Read,Date Added,Bookshelves,Bookshelves with positions,"
     "Exclusive Shelf,My Review,Spoiler,Private Notes,Read Count,Owned Copies\n",
     [](int i) {
         // The title is quoted because it holds a comma. The ISBN13 field is quoted with its inner
         // quotes doubled, so row 0 reads as ="9781000000000" once unquoted, and the reader has to
         // strip that wrapping too.
         return QByteArray::number(i) + ",\"Titre " + QByteArray::number(i) + " (S\xC3\xA9rie, #1)\",Pr\xC3\xA9nom " + author_of(i)
             + ",\"" + author_of(i) + ", Pr\xC3\xA9nom\",,=\"\"\"\",\"=\"\"978" + QByteArray::number(1000000000 + i)
             + "\"\"\",4,3.9," + publisher_of(i) + ",Poche,300,1990,1980,,2020/01/01,,,read,Bien.,,,1,0\n";
     }},
    {"librarything",
     "Book Id\tTitle\tSort Character\tPrimary Author\tPrimary Author Role\tSecondary Author\tPublication\tDate\t"
     "Review\tMedia\tLanguages\tISBN\tLending Patron\tLending Start\tLending End\n",
     [](int i) {
         // Tab separated, so the comma in the author needs no quotes. Rows 0, 20, 40 and so on are
         // lent to Marie with no end date, which makes 500 open loans in 10000 rows; the other
         // rows leave the lending columns empty.
         return QByteArray::number(i) + "\tTitre " + QByteArray::number(i) + "\t\t" + author_of(i) + ", Pr\xC3\xA9nom\t\t\t"
             + publisher_of(i) + " (1990), Poche\t1990\t\tLivre\tFran\xC3\xA7" "ais\t[978" + QByteArray::number(1000000000 + i)
             + "]\t" + (i % 20 == 0 ? "Marie\t[2020-01-01]\t" : "\t\t") + "\n";
     }},
    {"libib",
     "item_type,title,creators,first_name,last_name,ean_isbn13,upc_isbn10,description,publisher,publish_date\n",
     [](int i) {
         // The author comes twice, whole under creators and split into first and last name. The
         // column between the 13-digit number and the description stays empty.
         return "book,Titre " + QByteArray::number(i) + ",Pr\xC3\xA9nom " + author_of(i) + ",Pr\xC3\xA9nom," + author_of(i)
             + ",978" + QByteArray::number(1000000000 + i) + ",,Un r\xC3\xA9sum\xC3\xA9.," + publisher_of(i) + ",1990-01-01\n";
     }},
    {"calibre",
     "authors,author_sort,title,isbn,publisher,pubdate,comments,tags,series,languages\n",
     [](int i) {
         // The sort name holds a comma and is quoted. The date carries a time and an offset, and
         // the comment is HTML, so the import has both to deal with; tags and series stay empty.
         return "Pr\xC3\xA9nom " + author_of(i) + ",\"" + author_of(i) + ", Pr\xC3\xA9nom\",Titre " + QByteArray::number(i)
             + ",978" + QByteArray::number(1000000000 + i) + "," + publisher_of(i) + ",1990-01-01T00:00:00+00:00,<p>R\xC3\xA9sum\xC3\xA9</p>,,,fra\n";
     }},
    {"folian",
     "R\xC3\xA9" "f\xC3\xA9rence;Titre;Auteur;Co-auteur;\xC3\x89" "diteur;Ann\xC3\xA9" "e;ISBN;Type;Langue;Cat\xC3\xA9gorie;"
     "Sous-cat\xC3\xA9gorie;Rangement;R\xC3\xA9sum\xC3\xA9;Notes;Pr\xC3\xAAt\xC3\xA9 \xC3\xA0;Pr\xC3\xAAt\xC3\xA9 depuis\n",
     [](int i) {
         // Separated by semicolons, so "Nom0, Prénom" stands unquoted. Every row carries the same
         // reference, 1010-0001, and import_bench still expects each of them to become a book.
         return "1010-0001;Titre " + QByteArray::number(i) + ";" + author_of(i) + ", Pr\xC3\xA9nom;;" + publisher_of(i) + ";1990;978"
             + QByteArray::number(1000000000 + i) + ";Poche;fran\xC3\xA7" "ais;ROMANS;policier;Salon;R\xC3\xA9sum\xC3\xA9.;;;\n";
     }},
};

// Returns the path of the sample file for one format, writing it on first use. The index is not
// checked and must be a valid position in format_files.
QString format_file(int format)
{
    const FormatFile& f = format_files[format];
    const QString path = work_folder().filePath(QString::fromLatin1(f.name) + QStringLiteral(".csv"));
    // Only the file's presence is tested, so a changed row builder or row count has no effect on a
    // file already in the folder.
    if (!QFile::exists(path)) {
        QByteArray bytes = f.header;
        for (int i = 0; i < import_rows; ++i)
            bytes += f.row(i);
        // The file object ends with this block, which flushes and closes it before the path is
        // handed out.
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
    }
    return path;
}

// Creates an empty base under a path not yet used in this run: import-1.mir, then import-2.mir.
// The counter is static because the library may call a benchmark function several times, and the
// numbering must carry on across those calls.
QString fresh_base()
{
    static int count = 0;
    const QString path = work_folder().filePath(QStringLiteral("import-%1.mir").arg(++count));
    create_bench_base(path);
    return path;
}

// Times reading the file, the preview and the import together. Creating, opening, closing and
// removing the base fall in the paused stretches.
void import_bench(benchmark::State& state)
{
    // Asked for before the loop, so that writing the sample file is not timed.
    const QString file = format_file(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        // Each pass needs its own base: a second import into the same one would meet the books of
        // the first and measure something else.
        const QString base = fresh_base();
        open_bench_base(base);
        state.ResumeTiming();
        const ImportFile read = read_import_file(file);
        const ImportOutcome outcome = run_import(preview_import(read.source), ImportChoice{});
        // An import that drops rows would look faster than it is, so a short count voids the
        // measure. SkipWithError does not leave the loop by itself, hence the break.
        if (outcome.books != import_rows) {
            state.SkipWithError("not every row was imported");
            break;
        }
        state.PauseTiming();
        // The base is closed before its file is removed, so no connection is left on a deleted
        // file.
        close_current_base();
        QFile::remove(base);
        state.ResumeTiming();
    }
    state.SetLabel(format_files[state.range(0)].name);
}
// The range includes both ends, 0 to 4, which are the five rows of format_files.
BENCHMARK(import_bench)->DenseRange(0, 4)->ArgName("format")->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.5);

// Floor: the same books, authors and publishers inserted with prepared statements in one transaction.
void import_floor_bench(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        const QString base = fresh_base();
        state.ResumeTiming();
        {
            // The database and query objects live in an inner block because removeDatabase needs
            // them gone; Qt warns that the connection is still in use otherwise.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("floor"));
            db.setDatabaseName(base);
            db.open();
            // Without an explicit transaction SQLite would commit after each insert, and the floor
            // would mostly measure those commits.
            QSqlQuery(db).exec(QStringLiteral("BEGIN"));
            QSqlQuery author(db), publisher(db), book(db);
            author.prepare(QStringLiteral("INSERT INTO auteur (id, nom, prenom) VALUES (?, ?, ?)"));
            publisher.prepare(QStringLiteral("INSERT INTO editeur (id, nomediteur) VALUES (?, ?)"));
            // The shelf, category and subcategory are the same for each book, so they are written
            // into the statement instead of being bound.
            book.prepare(QStringLiteral("INSERT INTO livres (titre, auteur, edition, sortie, isbn, rangement, categorie, "
                                        "souscategorie, classement) VALUES (?, ?, ?, ?, ?, 1, 10, 1010, ?)"));
            for (int i = 0; i < import_rows; ++i) {
                // Authors go in during the first 3000 rows, with ids 1 to 3000, each just before
                // the first book that names it. Publishers do the same over the first 500 rows.
                if (i < 3000) {
                    author.bindValue(0, i + 1);
                    author.bindValue(1, QString::fromUtf8(author_of(i)));
                    author.bindValue(2, QStringLiteral("Prénom"));
                    author.exec();
                }
                if (i < 500) {
                    publisher.bindValue(0, i + 1);
                    publisher.bindValue(1, QString::fromUtf8(publisher_of(i)));
                    publisher.exec();
                }
                book.bindValue(0, QStringLiteral("Titre %1").arg(i));
                // Same cycle as author_of, shifted by one because the ids start at 1: book 3000
                // gets author 1, whose name is Nom0.
                book.bindValue(1, i % 3000 + 1);
                book.bindValue(2, i % 500 + 1);
                book.bindValue(3, 1990);
                book.bindValue(4, QStringLiteral("978%1").arg(1000000000 + i));
                // All these books share one subcategory, and i + 1 gives each its own number
                // there.
                book.bindValue(5, i + 1);
                book.exec();
            }
            QSqlQuery(db).exec(QStringLiteral("COMMIT"));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("floor"));
        state.PauseTiming();
        QFile::remove(base);
        state.ResumeTiming();
    }
}
BENCHMARK(import_floor_bench)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.5);

void export_bench(benchmark::State& state)
{
    // The base is prepared and opened ahead of the loop, so only the export itself is timed.
    open_bench_base(generated_base(bench_folder(), int(state.range(0)), int(state.range(1))));
    const QString csv = work_folder().filePath(QStringLiteral("export.csv"));
    for (auto _ : state)
        benchmark::DoNotOptimize(export_books(csv, ExportLayout::french).books);
    close_current_base();
}
BENCHMARK(export_bench)->Args({100000, 102400})->ArgNames({"books", "cover"})->Unit(benchmark::kMillisecond)->MinWarmUpTime(1);

// Floor: the bare reading of the exported columns, every value fetched, nothing written.
void export_floor_bench(benchmark::State& state)
{
    // The base is only named here; each pass below opens its own connection to it, and that
    // opening is part of the floor's time.
    const QString base = generated_base(bench_folder(), int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("floor"));
            db.setDatabaseName(base);
            db.open();
            QSqlQuery query(db);
            // Without this, Qt keeps the rows already passed so that the query can go back, which
            // would add memory work to a bare reading.
            query.setForwardOnly(true);
            // INDEXED BY makes SQLite refuse the statement when folian_livres_suite is missing, so
            // the base must have that index. The left joins keep books that lack an author,
            // co-author, publisher or shelf.
            query.exec(QStringLiteral(
                "SELECT livres.id, livres.titre, auteur.nom, auteur.prenom, co.nom, co.prenom, editeur.nomediteur, livres.sortie, "
                "livres.isbn, suite.type, suite.langue, categories.nomcate, souscategorie.nomsouscat, rangement.nom, "
                "livres.resume, livres.note, suite.souscategorie, suite.classement, "
                "(SELECT pretnom FROM pret WHERE pretidlivre = livres.id AND pretdateB IS NULL), "
                "(SELECT pretdateA FROM pret WHERE pretidlivre = livres.id AND pretdateB IS NULL) "
                "FROM livres INNER JOIN livres AS suite INDEXED BY folian_livres_suite ON suite.id = livres.id "
                "LEFT JOIN auteur ON auteur.id = livres.auteur LEFT JOIN auteur AS co ON co.id = suite.coauteur "
                "LEFT JOIN editeur ON editeur.id = livres.edition LEFT JOIN categories ON categories.idc = suite.categorie "
                "LEFT JOIN souscategorie ON souscategorie.idsc = suite.souscategorie "
                "LEFT JOIN rangement ON rangement.id = suite.rangement"));
            // Adding up the lengths uses each value, so none of the conversions can be dropped.
            // The column count of 20 below must match the select list.
            qint64 characters = 0;
            while (query.next())
                for (int column = 0; column < 20; ++column)
                    characters += query.value(column).toString().size();
            benchmark::DoNotOptimize(characters);
        }
        QSqlDatabase::removeDatabase(QStringLiteral("floor"));
    }
}
BENCHMARK(export_floor_bench)->Args({100000, 102400})->ArgNames({"books", "cover"})->Unit(benchmark::kMillisecond)->MinWarmUpTime(1);

// A backup goes beside the base, in "Sauvegardes"; each copy is removed after it is timed.
void backup_bench(benchmark::State& state)
{
    const QString base = generated_base(bench_folder(), int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        const BackupOutcome outcome = make_backup(base);
        // The check and the removal of the copy stay out of the measure.
        state.PauseTiming();
        if (outcome.kind != BackupOutcome::done)
            state.SkipWithError("the backup failed");
        QFile::remove(outcome.path);
        state.ResumeTiming();
    }
}
// The pass count is fixed at two for each size instead of being chosen from the running time.
BENCHMARK(backup_bench)->Args({20000, 102400})->Args({100000, 102400})->ArgNames({"books", "cover"})->Unit(benchmark::kMillisecond)->Iterations(2);

// Floor: a plain copy of the same file, synced to disk as the backup is.
void backup_floor_bench(benchmark::State& state)
{
    const QString base = generated_base(bench_folder(), int(state.range(0)), int(state.range(1)));
    // Beside the base, so the copy is read from and written to the same folder.
    const QString copy = QFileInfo(base).absoluteDir().filePath(QStringLiteral("plain-copy.mir"));
    for (auto _ : state) {
        // QFile::copy refuses to overwrite, so the removal at the end of each pass is what lets
        // the next one copy at all.
        QFile::copy(base, copy);
        QFile file(copy);
        // Opened only to get a descriptor for fsync. ReadWrite keeps the contents, whereas
        // WriteOnly alone would truncate the copy.
        file.open(QIODevice::ReadWrite);
        ::fsync(file.handle());
        file.close();
        state.PauseTiming();
        QFile::remove(copy);
        state.ResumeTiming();
    }
}
BENCHMARK(backup_floor_bench)->Args({20000, 102400})->Args({100000, 102400})->ArgNames({"books", "cover"})->Unit(benchmark::kMillisecond)->Iterations(2);

// The search index read from the base, as the first search after a change does.
void search_index_bench(benchmark::State& state)
{
    open_bench_base(generated_base(bench_folder(), int(state.range(0)), int(state.range(1))));
    for (auto _ : state)
        benchmark::DoNotOptimize(read_search_index().ids.size());
    close_current_base();
}
BENCHMARK(search_index_bench)->Args({100000, 102400})->ArgNames({"books", "cover"})->Unit(benchmark::kMillisecond);

// Floor: the same statement (the names and the open loan of each book), its values read and
// joined, nothing folded or sorted.
void search_index_floor_bench(benchmark::State& state)
{
    open_bench_base(generated_base(bench_folder(), int(state.range(0)), int(state.range(1))));
    // Borrows the connection already open on the base, so nothing is added or removed by name
    // here.
    QSqlDatabase db = QSqlDatabase::database(QStringLiteral("folian_current"));
    for (auto _ : state) {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        // The list names 17 columns, numbered 0 to 16, and open_loan_columns must supply 17 and
        // 18. The loop below starts at 1 to leave out the id and stops before 19.
        q.exec(QStringLiteral("SELECT livres.id, livres.titre, livres.isbn, livres.resume, livres.note, suite.type, suite.langue, "
                              "auteur.nom, auteur.prenom, co.nom, co.prenom, editeur.nomediteur, categories.nomcate, "
                              "souscategorie.nomsouscat, rangement.nom, suite.souscategorie, suite.classement, ")
               + QLatin1String(open_loan_columns) + QLatin1Char(' ') + QLatin1String(books_with_their_names));
        qsizetype bytes = 0;
        QString text;
        while (q.next()) {
            text.clear();
            for (int column = 1; column < 19; ++column)
                text += q.value(column).toString();
            bytes += text.size();
        }
        benchmark::DoNotOptimize(bytes);
    }
    close_current_base();
}
BENCHMARK(search_index_floor_bench)->Args({100000, 102400})->ArgNames({"books", "cover"})->Unit(benchmark::kMillisecond);

// A keystroke right after a save (a note changed): the index reads that book again, then searches.
void search_after_save_bench(benchmark::State& state)
{
    open_bench_base(generated_base(bench_folder(), int(state.range(0)), int(state.range(1))));
    // Kept so that the base can be given back its own note after the loop.
    const QVariant note = single_value(QStringLiteral("SELECT note FROM livres WHERE id = 500"));
    // The index is built and fetched once before timing, so the first pass does not pay for
    // reading the whole base.
    start_search_index_build();
    benchmark::DoNotOptimize(current_search_index().ids.size());
    int n = 0;
    for (auto _ : state) {
        // The counter makes the text differ on each pass, "relu 1" then "relu 2", so each update
        // really changes the note.
        execute(QStringLiteral("UPDATE livres SET note = ? WHERE id = 500"), {QStringLiteral("relu %1").arg(++n)});
        state.counters["found"] = double(search_books(current_search_index(), QStringLiteral("lumière")).size());
    }
    // Done while the base is still open and after the last timed pass.
    execute(QStringLiteral("UPDATE livres SET note = ? WHERE id = 500"), {note});
    close_current_base();
}
BENCHMARK(search_after_save_bench)->Args({100000, 102400})->ArgNames({"books", "cover"})->Unit(benchmark::kMillisecond);

// A keystroke over 100,000 books, the index already read: three words that every book holds
// (the worst case: every book is a result), or one word of a résumé.
void search_keystroke_bench(benchmark::State& state)
{
    open_bench_base(generated_base(bench_folder(), int(state.range(0)), int(state.range(1))));
    // A private copy read once before the loop, so the passes time the search alone.
    const SearchIndex index = read_search_index();
    // The third argument picks the query: 0 for the three words, 1 for the single one. The floor
    // below uses the same numbering.
    const QString query = state.range(2) == 0 ? QStringLiteral("Étagère 1 roman") : QStringLiteral("lumière");
    for (auto _ : state)
        state.counters["found"] = double(search_books(index, query).size());
    // The size of the folded texts, to set the time against the amount scanned.
    state.counters["bytes"] = double(index.texts.size());
    close_current_base();
}
BENCHMARK(search_keystroke_bench)->Args({100000, 102400, 0})->Args({100000, 102400, 1})->ArgNames({"books", "cover", "query"})->Unit(benchmark::kMillisecond);

// Floor: the bare scan of the same folded texts for the same words.
void search_keystroke_floor_bench(benchmark::State& state)
{
    open_bench_base(generated_base(bench_folder(), int(state.range(0)), int(state.range(1))));
    const SearchIndex index = read_search_index();
    // Written already folded, without capitals or accents, because find compares bytes and the
    // index holds folded text.
    const std::vector<std::string> words = state.range(2) == 0 ? std::vector<std::string>{"etagere", "1", "roman"}
                                                               : std::vector<std::string>{"lumiere"};
    for (auto _ : state) {
        int found = 0;
        // Row r runs from starts[r] to starts[r + 1], so there is one start more than there are
        // rows: starts of 0, 40 and 95 mean two texts, of 40 and 55 bytes. Writing row + 1 on the
        // left also copes with an empty list, where size() - 1 would wrap round.
        for (size_t row = 0; row + 1 < index.starts.size(); ++row) {
            const std::string_view text(index.texts.constData() + index.starts[row], size_t(index.starts[row + 1] - index.starts[row]));
            // Once a word is missing, the && skips the search for those that remain.
            bool all = true;
            for (const std::string& word : words)
                all = all && text.find(word) != text.npos;
            found += all;
        }
        benchmark::DoNotOptimize(found);
    }
    close_current_base();
}
BENCHMARK(search_keystroke_floor_bench)->Args({100000, 102400, 0})->Args({100000, 102400, 1})->ArgNames({"books", "cover", "query"})->Unit(benchmark::kMillisecond);

void statistics_bench(benchmark::State& state)
{
    open_bench_base(generated_base(bench_folder(), int(state.range(0)), int(state.range(1))));
    // The day passed in is fixed, so the result does not depend on when the benchmark is run.
    for (auto _ : state)
        benchmark::DoNotOptimize(read_statistics(QDate(2013, 7, 21)).books);
    close_current_base();
}
BENCHMARK(statistics_bench)->Args({100000, 102400})->ArgNames({"books", "cover"})->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char* argv[])
{
    // Qt loads its SQL drivers as plugins and expects the application object first, so it comes
    // before any benchmark.
    QCoreApplication application(argc, argv);
    // Takes the library's own flags out of argc and argv, such as the filter that chooses which
    // benchmarks run.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // A failed import leaves its loop with the base still open; it is closed here while the
    // application object still exists.
    close_current_base();
    return 0;
}
