#include "catalogue/search_index.h"

#include "catalogue/base.h"
#include "catalogue/cards.h"
#include "catalogue/isbn.h"
#include "catalogue/kept_search_index.h"
#include "catalogue/query.h"
#include "catalogue/search_index_books.h"
#include "platform/background.h"
#include "platform/text_folding.h"

#include <QSqlError>
#include <algorithm>
#include <array>
#include <atomic>
#include <string_view>

namespace {

SearchIndex cached;

// A book's shared values, read among `read`, placed among `values`.
SharedFields placed(const SharedFields& fields, const SharedValues& read, SharedValues& values)
{
    SharedFields places{};
    for (size_t i = 0; i < fields.size(); ++i)
        places[i] = values.place_of(read.value(fields[i]));
    return places;
}

// A book read again after a save, its folded text a slice of the texts read with it.
struct Book {
    qint64 id;
    QString title;
    QString author; // as shown
    std::pair<qint64, qint64> reference;
    int start, length;
    SharedFields shared; // places in the shared values read with it
};
struct ReadBooks {
    std::vector<Book> books;
    SharedValues shared;
    QByteArray texts; // one buffer for all
};

const char* find_in(const char* from, const char* to, const QByteArray& word)
{
    const std::string_view text(from, size_t(to - from));
    const size_t at = text.find(std::string_view(word.constData(), size_t(word.size())));
    return at == std::string_view::npos ? nullptr : from + at;
}

void read_book(const QSqlQuery& q, ReadBooks& read)
{
    Book book;
    book.id = q.value(0).toLongLong();
    book.title = q.value(1).toString();
    const QString nom = q.value(7).toString();
    const QString prenom = q.value(8).toString();
    book.author = prenom.isEmpty() ? nom : nom + u' ' + prenom;
    book.reference = {q.value(15).toLongLong(), q.value(16).toLongLong()};
    // What many books share is kept once; the book names its values.
    book.shared = {read.shared.place_of(folded_fields({nom, prenom})),
                   read.shared.place_of(folded_fields({q.value(9).toString(), q.value(10).toString()})),
                   read.shared.place_of(folded_fields({q.value(11).toString()})), read.shared.place_of(filing_value(q))};
    book.start = int(read.texts.size());
    book.length = append_book_text(read.texts, q, book.title, book.reference);
    read.books.push_back(std::move(book));
}

// Adds a book after the last row, its text after the last text.
void append(SearchIndex& index, qint64 id, QByteArrayView title, int author, std::pair<qint64, qint64> reference,
            const char* text, qsizetype length, const SharedFields& shared)
{
    index.row_of_text.push_back(int(index.ids.size()));
    index.shared_of_text.push_back(shared);
    index.ids.push_back(id);
    index.starts.push_back(int(index.texts.size()));
    index.texts.append(text, length);
    index.title_texts.append(title);
    index.title_starts.push_back(int(index.title_texts.size()));
    index.author_of_row.push_back(author);
    index.references.push_back(reference);
}

QByteArrayView title_bytes(const SearchIndex& index, size_t row)
{
    return QByteArrayView(index.title_texts).sliced(index.title_starts[row], index.title_starts[row + 1] - index.title_starts[row]);
}

int author_count(const SearchIndex& index) { return int(index.author_starts.size()) - 1; }

QByteArray author_bytes(const SearchIndex& index, int author)
{
    const int start = index.author_starts[size_t(author)];
    return QByteArray(index.author_texts.constData() + start, index.author_starts[size_t(author) + 1] - start);
}

// The place of `name` in the index's authors, added when new; `known` is filled at the first call.
int author_slot(SearchIndex& index, const QString& name, QHash<QByteArray, int>& known)
{
    if (known.isEmpty())
        for (int i = 0; i < author_count(index); ++i)
            known.insert(author_bytes(index, i), i);
    const QByteArray bytes = name.toUtf8();
    const auto found = known.constFind(bytes);
    if (found != known.cend())
        return *found;
    index.author_texts += bytes;
    index.author_starts.push_back(int(index.author_texts.size()));
    known.insert(bytes, author_count(index) - 1);
    return author_count(index) - 1;
}

void sort_by_title(std::vector<Book>& books)
{
    std::sort(books.begin(), books.end(), [](const Book& a, const Book& b) { return title_before(a.title, a.id, b.title, b.id); });
}

// Where the text of one row is.
size_t text_of_row(const SearchIndex& index, int row)
{
    return size_t(std::find(index.row_of_text.begin(), index.row_of_text.end(), row) - index.row_of_text.begin());
}

// Where each row's text is: the inverse of row_of_text.
std::vector<int> text_of_rows(const SearchIndex& index)
{
    std::vector<int> texts(index.row_of_text.size());
    for (size_t text = 0; text < texts.size(); ++text)
        texts[size_t(index.row_of_text[text])] = int(text);
    return texts;
}

// `progress`, when given, may end the reading early (the index is then of no use). The index is
// stamped with the base's `state` only when every book was read: one read in part (the base held
// by another program, a damaged page) is never taken for up to date, and is read again at the next search.
SearchIndex read_index(int version, const QString& state, const WorkProgress* progress = nullptr)
{
    bool whole = false;
    SearchIndex index = read_whole_index(version, progress, whole);
    if (whole)
        index.state = state;
    return index;
}
int full_reads = 0;

// Adds the ids `statement` reads, its "%rows" standing for the rowids of `rows`, bound.
void add_ids(QSet<qint64>& ids, const QString& statement, const QSet<qint64>& rows)
{
    if (rows.isEmpty())
        return;
    QStringList marks;
    QVariantList values;
    for (const qint64 row : rows) {
        marks << QStringLiteral("?");
        values << row;
    }
    QString text = statement;
    text.replace(QStringLiteral("%rows"), marks.join(u','));
    QVariantList all;
    for (int i = 0; i < statement.count(QStringLiteral("%rows")); ++i)
        all += values;
    QSqlQuery q;
    if (run_query(q, text, all))
        while (q.next())
            ids.insert(q.value(0).toLongLong());
}

// The books whose shown text the changes may have moved: changed themselves, or showing a name,
// a category or a loan that changed.
QSet<qint64> touched_books(const RowChanges& c)
{
    QSet<qint64> ids = c.books;
    add_ids(ids, QStringLiteral("SELECT id FROM livres WHERE auteur IN (SELECT id FROM auteur WHERE rowid IN (%rows)) "
                                "UNION SELECT id FROM livres WHERE coauteur IN (SELECT id FROM auteur WHERE rowid IN (%rows))"),
            c.authors);
    add_ids(ids, QStringLiteral("SELECT id FROM livres WHERE edition IN (SELECT id FROM editeur WHERE rowid IN (%rows))"), c.publishers);
    add_ids(ids, QStringLiteral("SELECT id FROM livres WHERE categorie IN (SELECT idc FROM categories WHERE rowid IN (%rows))"),
            c.categories);
    add_ids(ids, QStringLiteral("SELECT id FROM livres WHERE souscategorie IN (SELECT idsc FROM souscategorie WHERE rowid IN (%rows))"),
            c.sub_categories);
    add_ids(ids, QStringLiteral("SELECT id FROM livres WHERE rangement IN (SELECT id FROM rangement WHERE rowid IN (%rows))"), c.places);
    add_ids(ids, QStringLiteral("SELECT pretidlivre FROM pret WHERE rowid IN (%rows)"), c.loans);
    return ids;
}

// The common case of a save: a few books still there under the same title keep their row; their
// text is replaced where it stands. False (nothing changed) when a book came, went or moved.
bool replace_in_place(SearchIndex& index, const QSet<qint64>& touched, const ReadBooks& read)
{
    if (read.books.size() != size_t(touched.size()) || touched.size() > 50)
        return false;
    std::vector<size_t> rows;
    for (const Book& b : read.books) {
        const auto found = std::find(index.ids.begin(), index.ids.end(), b.id);
        if (found == index.ids.end() || title_of(index, int(found - index.ids.begin())) != b.title)
            return false;
        rows.push_back(size_t(found - index.ids.begin()));
    }
    QHash<QByteArray, int> authors_known;
    SharedValues values = SharedValues::of(index);
    for (size_t i = 0; i < rows.size(); ++i) {
        const size_t row = rows[i];
        const Book& b = read.books[i];
        const size_t text = text_of_row(index, int(row));
        index.shared_of_text[text] = placed(b.shared, read.shared, values);
        const int old_length = index.starts[text + 1] - index.starts[text];
        index.texts.replace(index.starts[text], old_length, read.texts.constData() + b.start, b.length);
        const int shift = b.length - old_length;
        if (shift != 0)
            for (size_t later = text + 1; later < index.starts.size(); ++later)
                index.starts[later] += shift;
        index.author_of_row[row] = author_slot(index, b.author, authors_known);
        index.references[row] = b.reference;
    }
    index.shared_texts = std::move(values.texts);
    index.shared_starts = std::move(values.starts);
    return true;
}

// The index with the touched books read again: the others are kept as they were, in order.
void patch(SearchIndex& index, const QSet<qint64>& touched)
{
    if (touched.isEmpty())
        return;
    ReadBooks read;
    const std::vector<qint64> ids(touched.begin(), touched.end());
    for (size_t from = 0; from < ids.size(); from += 500) {
        QStringList marks;
        QVariantList values;
        for (size_t i = from; i < std::min(ids.size(), from + 500); ++i) {
            marks << QStringLiteral("?");
            values << ids[i];
        }
        QSqlQuery q;
        if (run_query(q, books_statement(current_base().version, QStringLiteral(" WHERE livres.id IN (%1)").arg(marks.join(u','))), values))
            while (q.next())
                read_book(q, read);
    }
    std::vector<Book>& fresh = read.books;
    if (replace_in_place(index, touched, read))
        return;
    sort_by_title(fresh);
    // Where each new book goes among the rows, in title order: a few titles read, not all.
    std::vector<size_t> places;
    for (const Book& b : fresh) {
        size_t low = 0, high = index.ids.size();
        while (low < high) {
            const size_t middle = (low + high) / 2;
            if (title_before(title_of(index, int(middle)), index.ids[middle], b.title, b.id))
                low = middle + 1;
            else
                high = middle;
        }
        places.push_back(low);
    }
    // Rebuilt in title order, its texts with it.
    const std::vector<int> old_texts = text_of_rows(index);
    SearchIndex patched;
    patched.state = index.state;
    patched.author_texts = index.author_texts;
    patched.author_starts = index.author_starts;
    SharedValues values = SharedValues::of(index);
    patched.shared_of_text.reserve(index.ids.size() + fresh.size());
    QHash<QByteArray, int> authors_known;
    patched.ids.reserve(index.ids.size() + fresh.size());
    patched.row_of_text.reserve(index.ids.size() + fresh.size());
    patched.starts.reserve(index.ids.size() + fresh.size() + 1);
    patched.texts.reserve(index.texts.size() + read.texts.size());
    patched.title_starts.reserve(index.ids.size() + fresh.size() + 1);
    patched.title_starts.push_back(0);
    patched.title_texts.reserve(index.title_texts.size() + qsizetype(fresh.size()) * 64);
    const char* texts = index.texts.constData();
    size_t next_fresh = 0;
    for (size_t row = 0; row <= index.ids.size(); ++row) {
        for (; next_fresh < fresh.size() && places[next_fresh] == row; ++next_fresh) {
            const Book& b = fresh[next_fresh];
            append(patched, b.id, b.title.toUtf8(), author_slot(patched, b.author, authors_known), b.reference,
                   read.texts.constData() + b.start, b.length, placed(b.shared, read.shared, values));
        }
        if (row == index.ids.size())
            break;
        if (touched.contains(index.ids[row]))
            continue;
        const size_t text = size_t(old_texts[row]);
        append(patched, index.ids[row], title_bytes(index, row), index.author_of_row[row], index.references[row],
               texts + index.starts[text], index.starts[text + 1] - index.starts[text], index.shared_of_text[text]);
    }
    patched.starts.push_back(int(patched.texts.size()));
    patched.shared_texts = std::move(values.texts);
    patched.shared_starts = std::move(values.starts);
    index = std::move(patched);
}

// The read under way on the worker thread, and the index it gives.
struct Building {
    std::shared_ptr<BackgroundJob> job;
    std::shared_ptr<SearchIndex> result;
    std::shared_ptr<bool> taken_as_kept = std::make_shared<bool>(false);
    QString opening; // the opening of the base it reads
};
Building building;
std::atomic<int> kept_loads{0};
// The base file's key for which the index is kept on disk, as far as this process knows.
QByteArray kept_key;

// Whether the index holds as many books as the base, the last one the same: a kept index is
// never taken on its key alone.
bool matches_base(const SearchIndex& index)
{
    QSqlQuery q;
    if (!run_query(q, QStringLiteral("SELECT count(*), max(id) FROM livres")) || !q.next())
        return false;
    const qint64 last = index.ids.empty() ? 0 : *std::max_element(index.ids.begin(), index.ids.end());
    return q.value(0).toLongLong() == qint64(index.ids.size()) && q.value(1).toLongLong() == last;
}

// The base file's key, read while nothing can be committed to it; empty when it cannot be read.
QByteArray locked_file_key(const QString& path)
{
    const BaseReading reading;
    return reading.busy ? QByteArray() : base_file_key(path);
}

// On the worker thread: the index kept at the last run when the base is as it was then (`taken`),
// else every book read, marked as matching the file when nothing was committed meanwhile. It is
// written for the next start when the base is left (keep_search_index_for_next_start), not now:
// 27 MB written at 100,000 books kept the start busy 0.1 s longer.
SearchIndex read_or_take_kept(const QString& path, int version, const QString& state, bool keep, const WorkProgress& progress,
                              bool& taken)
{
    // A change after this point, by this program or another, is seen against `state` as usual.
    const QByteArray key = keep ? locked_file_key(path) : QByteArray();
    if (keep) {
        std::optional<SearchIndex> kept = kept_search_index(path, key);
        if (kept && matches_base(*kept)) {
            ++kept_loads;
            kept->state = state;
            kept->file_key = key;
            taken = true;
            return std::move(*kept);
        }
    }
    SearchIndex index = read_index(version, state, &progress);
    if (keep && !index.state.isEmpty() && !key.isEmpty() && locked_file_key(path) == key)
        index.file_key = key;
    return index;
}

} // namespace

SearchIndex read_search_index()
{
    return read_index(current_base().version, base_state_key());
}

void start_search_index_build()
{
    // Its reading needs the indexes under way: it starts when they are made.
    if (base_preparation_underway())
        return;
    const QString state = base_state_key();
    if (building.job || state.isEmpty() || state == cached.state)
        return;
    // The base opened again as it was when its index was last up to date: no reading at all.
    if (!cached.file_key.isEmpty() && !current_base().damaged && locked_file_key(current_base().path) == cached.file_key) {
        static_cast<void>(take_row_changes());
        cached.state = state;
        return;
    }
    // What changed before this point is in the read; what changes after is followed from here.
    static_cast<void>(take_row_changes());
    ++full_reads;
    building.opening = base_opening_key();
    building.result = std::make_shared<SearchIndex>();
    building.taken_as_kept = std::make_shared<bool>(false);
    // A damaged base is read as it can be, never kept.
    building.job = run_in_worker([path = current_base().path, version = current_base().version, state, keep = !current_base().damaged,
                                  result = building.result, taken = building.taken_as_kept](const WorkProgress& progress) {
        const WorkerReading connection(path);
        *result = read_or_take_kept(path, version, state, keep, progress, *taken);
    });
}

void refresh_search_index_in_background()
{
    const QString state = base_state_key();
    // Another base, or a change by another program: read again, on the worker thread.
    if (!state.isEmpty() && !building.job
        && (cached.state.isEmpty() || state.section(u'|', 0, -3) != cached.state.section(u'|', 0, -3)
            || others_part_of(state) != others_part_of(cached.state)))
        start_search_index_build();
}

void finish_search_index_build()
{
    if (!building.job)
        return;
    wait_for_job(*building.job);
    const Building built = std::exchange(building, {});
    if (built.opening == base_opening_key() && !built.job->cancelled) {
        cached = std::move(*built.result);
        // Read whole: what is on disk, if anything, is not this index.
        kept_key = *built.taken_as_kept ? cached.file_key : QByteArray();
    } else
        cached.state.clear(); // the changes taken when it began are in no index: read all again
}

void stop_search_index_build()
{
    if (building.job)
        building.job->cancelled = true;
    finish_search_index_build();
}

bool search_index_build_ended()
{
    return !building.job || building.job->finished;
}

namespace {

// Up to date already, or brought up to date by reading again the books this program touched;
// false when it must be read whole.
bool patched_to_date()
{
    const QString state = base_state_key();
    if (!state.isEmpty() && state == cached.state)
        return true;
    // Changed by this program alone since the index was read: only the books it touched are read again.
    const bool ours_only = !state.isEmpty() && !cached.state.isEmpty()
        && state.section(u'|', 0, -3) == cached.state.section(u'|', 0, -3) && others_part_of(state) == others_part_of(cached.state);
    // Rows changed but none told (SQLite deletes a whole table without telling each row): all again.
    const RowChanges changes = take_row_changes();
    cached.file_key.clear();
    if (ours_only && !changes.unknown && !changes.empty()) {
        patch(cached, touched_books(changes));
        cached.state = state;
        return true;
    }
    return false;
}

// Reads again what changed; `wait` false: a whole read starts on the worker thread instead, the
// index as it was answering meanwhile (false given back).
bool bring_up_to_date(bool wait)
{
    if (patched_to_date())
        return true;
    const QString state = base_state_key();
    // Only an index of this very opening of the base may answer meanwhile.
    const bool same_opening = !state.isEmpty() && !cached.state.isEmpty() && state.section(u'|', 0, -3) == cached.state.section(u'|', 0, -3);
    if (!wait && same_opening && !cached.ids.empty()) {
        cached.state.clear(); // what changed is in the read that starts now, not in this index
        start_search_index_build();
        return false;
    }
    // Nothing to answer with meanwhile: the index is taken as kept at the last run when it can be,
    // else read whole, and waited for.
    start_search_index_build();
    finish_search_index_build();
    if (cached.state.isEmpty() || cached.state != base_state_key()) {
        ++full_reads;
        cached = read_search_index();
    }
    return true;
}

} // namespace

const SearchIndex& current_search_index()
{
    finish_search_index_build(); // a search typed before the index is ready waits for it
    static_cast<void>(bring_up_to_date(true));
    return cached;
}

const SearchIndex& search_index_at_once(bool& fresh)
{
    if (!search_index_build_ended()) {
        fresh = false;
        return cached;
    }
    finish_search_index_build();
    fresh = bring_up_to_date(false);
    return cached;
}

int search_index_full_reads_for_tests() { return full_reads; }
int search_index_kept_loads_for_tests() { return kept_loads; }

void hold_search_index_over_reopening()
{
    stop_search_index_build();
    const CurrentBase& base = current_base();
    if (base.path.isEmpty() || base.damaged || cached.state.isEmpty())
        return;
    const BaseReading reading;
    if (!reading.busy && patched_to_date())
        cached.file_key = base_file_key(base.path);
}

void keep_search_index_for_next_start()
{
    hold_search_index_over_reopening();
    if (!cached.file_key.isEmpty() && cached.file_key != kept_key && keep_search_index(cached, current_base().path, cached.file_key))
        kept_key = cached.file_key;
}

int book_count(const SearchIndex& index) { return int(index.ids.size()); }

QString title_of(const SearchIndex& index, int row)
{
    const QByteArrayView title = title_bytes(index, size_t(row));
    return QString::fromUtf8(title.data(), title.size());
}

QString author_of(const SearchIndex& index, int row)
{
    const int author = index.author_of_row[size_t(row)];
    const int start = index.author_starts[size_t(author)];
    return QString::fromUtf8(index.author_texts.constData() + start, index.author_starts[size_t(author) + 1] - start);
}

QString reference_of(const SearchIndex& index, int row)
{
    const auto [sub_category, filing] = index.references[size_t(row)];
    return book_reference(sub_category, filing);
}

QByteArray searched_text(const SearchIndex& index, int row)
{
    const size_t text = text_of_row(index, row);
    QByteArray searched = index.texts.mid(index.starts[text], index.starts[text + 1] - index.starts[text]);
    for (const int value : index.shared_of_text[text])
        searched += index.shared_texts.mid(index.shared_starts[size_t(value)], index.shared_starts[size_t(value) + 1] - index.shared_starts[size_t(value)]);
    return searched;
}

QStringList search_words(const QString& query)
{
    // A whole query that is an ISBN, however it is spaced, is looked for in its ISBN-13 form.
    QString compact = query;
    compact.remove(u' ').remove(u'-');
    const QString isbn = isbn13_form(compact);
    if (!isbn.isEmpty() && isbn_characters(compact).size() == compact.size())
        return {isbn};
    return folded(query).split(u' ', Qt::SkipEmptyParts);
}

namespace {

// For each shared value, whether it holds `word`: one scan of them all.
std::vector<bool> shared_values_with(const SearchIndex& index, const QByteArray& word)
{
    std::vector<bool> holds(index.shared_starts.size() - 1);
    const char* begin = index.shared_texts.constData();
    const char* end = begin + index.shared_texts.size();
    size_t value = 0;
    for (const char* at = begin; (at = find_in(at, end, word)) != nullptr;) {
        const int offset = int(at - begin);
        while (index.shared_starts[value + 1] <= offset)
            ++value;
        holds[value] = true;
        at = begin + index.shared_starts[value + 1];
    }
    return holds;
}

} // namespace

std::vector<int> search_books(const SearchIndex& index, const QString& query)
{
    std::vector<QByteArray> words;
    for (const QString& word : search_words(query))
        words.push_back(word.toUtf8());
    std::vector<int> rows;
    if (words.empty() || index.ids.empty())
        return rows;
    // The longest word is the rarest: it is sought through the whole text at once, the others
    // only in the books where it was found.
    std::sort(words.begin(), words.end(), [](const QByteArray& a, const QByteArray& b) { return a.size() > b.size(); });
    std::vector<std::vector<bool>> in_shared;
    for (const QByteArray& word : words)
        in_shared.push_back(shared_values_with(index, word));
    const auto shared_holds = [&](size_t text, size_t w) {
        for (const int value : index.shared_of_text[text])
            if (in_shared[w][size_t(value)])
                return true;
        return false;
    };
    const char* begin = index.texts.constData();
    const auto own_holds = [&](size_t text, size_t w) {
        return find_in(begin + index.starts[text], begin + index.starts[text + 1], words[w]) != nullptr;
    };
    // The books whose own text holds the first word, found in one scan of all the texts.
    std::vector<bool> first(index.starts.size() - 1);
    const char* end = begin + index.texts.size();
    size_t text = 0;
    for (const char* at = begin; (at = find_in(at, end, words.front())) != nullptr;) {
        // Hits come in the order of the texts: the text moves forward only.
        const int offset = int(at - begin);
        while (index.starts[text + 1] <= offset)
            ++text;
        first[text] = true;
        at = begin + index.starts[text + 1];
    }
    // Marked by row, then read out in order: no sort of thousands of results.
    std::vector<bool> found(index.ids.size());
    for (text = 0; text < first.size(); ++text) {
        if (!first[text] && !shared_holds(text, 0))
            continue;
        bool all = true;
        for (size_t w = 1; w < words.size() && all; ++w)
            all = shared_holds(text, w) || own_holds(text, w);
        if (all)
            found[size_t(index.row_of_text[text])] = true;
    }
    for (size_t row = 0; row < found.size(); ++row)
        if (found[row])
            rows.push_back(int(row));
    return rows;
}
