/*
 * Turns a CSV file, or a list of books already in hand, into a preview of what an import would
 * change, then hands the same books to the writer. Opening a file recognises its columns and
 * records its path, size and date in an ImportSource. The preview streams the rows through
 * read_rows into PreviewCount, and the import streams them again through for_each_book. Both
 * passes must yield the same books in the same order, because the preview's duplicate flags are
 * stored by position.
 */
#include "formats/import_books.h"

#include "catalogue/base.h"
#include "catalogue/lists.h"
#include "catalogue/storing_rule.h"
#include "formats/csv_reader.h"
#include "platform/clock.h"
#include "platform/plurals.h"
#include "platform/system_errors.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <cerrno>

bool import_needs_backup(const ImportPreview& preview, bool with_duplicates)
{
    // Duplicates count only when the user chose to import them: with 0 new books and 3 duplicates,
    // a backup is needed only if with_duplicates is true.
    const bool writes = preview.new_books > 0 || (with_duplicates && !preview.duplicates.empty());
    return writes && catalogue_counters().books > 0;
}

namespace {

// What reading a file's rows left to say.
struct RowsRead {
    // Rows the CSV reader handed over, whether or not they made a book; those it refused itself
    // are in `refused`, and preview_import adds the two.
    int rows = 0;
    std::vector<CsvNote> refused, warnings;
    int windows_1252_lines = 0;
    QString error;
};

// Gives each row of the file, read as a book, to `visit` with its line and the bytes read so
// far; `visit` returns false to stop.
RowsRead read_rows(const ImportSource& source, const std::function<bool(ImportRow&, int, qint64)>& visit)
{
    RowsRead read;
    QFile file(source.path);
    if (!file.open(QIODevice::ReadOnly)) {
        read.error = QStringLiteral("Le fichier ne peut pas être lu : %1").arg(file_read_reason(source.path, errno));
        return read;
    }
    CsvStream csv(file);
    ImportReading reading = source.reading;
    // Filled in once before the loop, so that every row of one reading is judged against the same
    // year even if the clock passes midnight on 31 December.
    if (reading.this_year == 0)
        reading.this_year = current_year();
    QStringList cells;
    int line = 0;
    while (csv.next(cells, line)) {
        ++read.rows;
        ImportRow row = read_import_row(source.fields, cells, line, reading);
        // The row is counted before `visit` can stop the loop, so the row that stopped it is
        // included in `rows`.
        if (!visit(row, line, file.pos()))
            break;
    }
    read.error = csv.error;
    read.refused = std::move(csv.refused);
    read.warnings = std::move(csv.warnings);
    read.windows_1252_lines = csv.windows_1252_lines;
    return read;
}

bool on_left_out_shelf(const ImportRow& row, const ImportSource& source)
{
    // A row without a shelf is never left out, even if the list holds an empty name.
    return !row.shelf.isEmpty() && source.left_out_shelves.contains(row.shelf);
}

// The counts of a preview, one book at a time.
struct PreviewCount {
    ImportPreview& preview;
    KnownBooks known;
    QHash<QString, qint64> authors, publishers;
    // Sets of key prints, so a name counts once however many books carry it: five books by one new
    // author add 1 to authors_new.
    QSet<KeyPrint> new_authors, new_publishers, reused_authors, reused_publishers;
    const StoringRule rule = storing_rule(); // the preview shows the books as they will be stored

    explicit PreviewCount(ImportPreview& p) : preview(p)
    {
        preview.state_key = base_state_key();
        // Must be set before the first add(), which reads it to decide whether a borrower counts
        // as a loan.
        preview.loans_skipped = current_base().version < 2;
        // Counts to show: a base that cannot be read shows every book as new here, and the import
        // itself, which reads again under its write lock, says why it stops.
        BaseForImport base = read_base_for_import();
        known = std::move(base.known);
        authors = std::move(base.authors);
        publishers = std::move(base.publishers);
    }

    void count_person(const QString& nom, const QString& prenom)
    {
        // `authors` holds what the base had at the start and is not added to here, so a name first
        // met in this import stays "new" on its later books.
        const QString key = person_key(nom, prenom);
        (authors.contains(key) ? reused_authors : new_authors).insert(print_of(key));
    }

    void add(ImportBook& b)
    {
        // Applied before the duplicate test, so that the book is compared, and its names counted,
        // in the form in which it will be stored.
        rule.apply(b);
        const bool duplicate = known.knows(b);
        // One flag for every book that reaches this point, duplicate or not. Rows skipped earlier
        // get none, and for_each_book has to skip the same rows or the flags would shift onto
        // other books.
        preview.duplicate_at.push_back(duplicate);
        if (duplicate) {
            preview.duplicates.push_back({b.line, b.titre});
            return;
        }
        // Makes a second copy further down the same file a duplicate of this one.
        known.add(b);
        count_person(author_nom(b), b.prenom);
        if (!b.co_nom.isEmpty())
            count_person(b.co_nom, b.co_prenom);
        const QString publisher = filing_key(publisher_name(b));
        (publishers.contains(publisher) ? reused_publishers : new_publishers).insert(print_of(publisher));
        if (!b.borrower.isEmpty() && !preview.loans_skipped)
            ++preview.loans;
        ++preview.new_books;
        // Comes last because the book is moved out: nothing may read `b` after this.
        if (preview.books.size() < previewed_books)
            preview.books.push_back(std::move(b));
    }

    void finish()
    {
        preview.authors_new = int(new_authors.size());
        preview.authors_reused = int(reused_authors.size());
        preview.publishers_new = int(new_publishers.size());
        preview.publishers_reused = int(reused_publishers.size());
    }
};

std::vector<RowRefusal> notes_in_order(std::vector<RowRefusal> notes, const std::vector<CsvNote>& more)
{
    for (const CsvNote& note : more)
        notes.push_back({note.line, note.reason});
    // Stable, so two notes on one line keep their order: the row's own first, then the CSV
    // reader's.
    std::stable_sort(notes.begin(), notes.end(), [](const RowRefusal& a, const RowRefusal& b) { return a.line < b.line; });
    return notes;
}

} // namespace

ImportFile read_import_file(const QString& path)
{
    ImportFile result;
    const QFileInfo info(path);
    // A folder, a device (/dev/zero never ends) or a pipe (it waits for a writer forever) is not
    // opened at all.
    if (info.exists() && !info.isFile()) {
        result.error = info.isDir() ? QStringLiteral("%1 est un dossier, pas un fichier ordinaire : choisissez un fichier de ce dossier.")
                                          .arg(info.fileName())
                                    : QStringLiteral("%1 n'est pas un fichier ordinaire : choisissez un fichier enregistré sur le disque.")
                                          .arg(info.fileName());
        return result;
    }
    // Checked before anything is read. The sizes in the message are whole megabytes, rounded down.
    if (info.size() > largest_import_file) {
        result.error = QStringLiteral("Le fichier est trop gros pour être importé (%1 Mo ; au plus %2 Mo).")
                           .arg(info.size() / (1024 * 1024))
                           .arg(largest_import_file / (1024 * 1024));
        return result;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = QStringLiteral("Le fichier ne peut pas être lu : %1").arg(file_read_reason(path, errno));
        return result;
    }
    // Constructing the stream already reads the header line: its error and header are used below
    // without a call to next().
    const CsvStream csv(file);
    if (!csv.error.isEmpty()) {
        result.error = csv.error;
        return result;
    }
    ImportSource& source = result.source;
    source.path = path;
    // Size and date are kept for for_each_book, which refuses the file if either differs at import
    // time.
    source.size = info.size();
    source.modified = info.lastModified();
    source.format = detect_import_format(csv.header);
    source.fields = default_column_fields(source.format, csv.header);
    source.header = csv.header;
    // The source stays filled in beside this error, with its header and the fields guessed for it.
    if (std::find(source.fields.begin(), source.fields.end(), ImportField::title) == source.fields.end())
        result.error = QStringLiteral("La première ligne du fichier ne nomme aucune colonne de titre (« Titre » ou « Title »).");
    return result;
}

QString windows_lines_text(int lines)
{
    return counted(lines, QStringLiteral("ligne lue en Windows-1252"), QStringLiteral("lignes lues en Windows-1252"));
}

ImportPreview preview_import(const ImportSource& source, const std::function<bool(qint64, qint64)>& progress)
{
    ImportPreview preview;
    preview.source = source;
    PreviewCount count(preview);
    std::vector<RowRefusal> refused, warnings;
    // No position is -1, so the first row is always reported; after that, rows that leave the file
    // position unchanged make no call to `progress`.
    qint64 told = -1;
    const RowsRead read = read_rows(source, [&](ImportRow& row, int line, qint64 position) {
        if (progress && position != told && !progress(told = position, source.size)) {
            preview.cancelled = true;
            return false;
        }
        if (!row.book) {
            refused.push_back({line, row.refusal});
            return true;
        }
        if (!row.shelf.isEmpty()) {
            auto shelf = std::find_if(preview.shelves.begin(), preview.shelves.end(), [&](const auto& s) { return s.first == row.shelf; });
            // Counted before the left-out test, so a shelf the user excludes still appears in the
            // list with its number of books.
            if (shelf == preview.shelves.end())
                preview.shelves.push_back({row.shelf, 1});
            else
                ++shelf->second;
            if (on_left_out_shelf(row, source)) {
                ++preview.left_out;
                return true;
            }
        }
        // Placed after the shelf test: a book left out with its shelf brings no warning.
        if (!row.warning.isEmpty())
            warnings.push_back({line, row.warning});
        count.add(*row.book);
        return true;
    });
    count.finish();
    // 97 rows handed over and 3 refused by the CSV reader give 100.
    preview.rows = read.rows + int(read.refused.size());
    preview.refused = notes_in_order(std::move(refused), read.refused);
    preview.warnings = notes_in_order(std::move(warnings), read.warnings);
    preview.windows_1252_lines = read.windows_1252_lines;
    // A reading that broke off keeps the counts made up to that point, with the error beside them.
    preview.error = read.error;
    return preview;
}

ImportPreview preview_books(std::vector<ImportBook> books)
{
    ImportPreview preview;
    // Copied before counting, which rewrites each book by the storing rule and moves the first new
    // ones into `preview.books`.
    preview.given = books;
    PreviewCount count(preview);
    for (ImportBook& b : books)
        count.add(b);
    count.finish();
    preview.rows = int(preview.given.size());
    return preview;
}

namespace {

// Each book of the preview in order, as the import writes them: the file read again, or the
// books given; `visit` returns false to stop. The reason when the file cannot be read as before.
QString for_each_book(const ImportPreview& preview, const std::function<bool(ImportBook&)>& visit)
{
    const ImportSource& source = preview.source;
    // An empty path means the preview came from preview_books. Each book is copied in the loop
    // because `visit` may change it and the preview is const.
    if (source.path.isEmpty()) {
        for (ImportBook b : preview.given)
            if (!visit(b))
                break;
        return {};
    }
    const QFileInfo info(source.path);
    if (info.size() != source.size || info.lastModified() != source.modified)
        return changed_file_reason();
    return read_rows(source, [&](ImportRow& row, int, qint64) {
               // Refused rows and left-out shelves are passed over with true, which continues the
               // reading; these are the rows for which preview_import recorded no duplicate flag.
               return !row.book || on_left_out_shelf(row, source) || visit(*row.book);
           }).error;
}

} // namespace

ImportOutcome run_import(const ImportPreview& preview, const ImportChoice& choice, const std::function<bool(int, int)>& progress)
{
    // The totals and flags come from the preview as it stands, so it must be the one made with the
    // same source and shelf choices.
    const ImportPlan plan{preview.new_books, int(preview.duplicates.size()), preview.duplicate_at, preview.state_key,
                          preview.source.path.isEmpty() ? QStringLiteral("Ajout par ISBN") : QFileInfo(preview.source.path).fileName()};
    return write_import(plan, [&](const std::function<bool(ImportBook&)>& visit) { return for_each_book(preview, visit); }, choice, progress);
}
