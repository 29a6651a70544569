/*
 * Writes previewed books into the base in one transaction, and answers the lookups made around an
 * import: which books, names and ISBNs the base already has. Names are compared by folded keys, so
 * lookups and writes must build them with the same functions. `write_import` takes the write lock,
 * checks the plan against the base and the file, then passes each book to an `ImportWriter`, which
 * finds or creates the names before the book that refers to them. Inside, a failed statement
 * throws `WriteFailed`; the public functions catch it and turn it into an outcome or an empty
 * answer.
 */
#include "catalogue/import_writing.h"

#include "catalogue/arrivals.h"
#include "catalogue/base.h"
#include "catalogue/cards.h"
#include "catalogue/categories.h"
#include "catalogue/isbn.h"
#include "catalogue/query.h"
#include "catalogue/storing_rule.h"
#include "platform/clock.h"
#include "platform/text_folding.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

QString filing_key(const QString& name) { return folded(name.simplified()); }

QString person_key(const QString& nom, const QString& prenom)
{
    // `simplified()` turns a tab inside a name into a space, so the tab here can only be the
    // separator: ("Le Roy", "") and ("Le", "Roy") keep different keys.
    return folded(nom.simplified()) + u'\t' + folded(prenom.simplified());
}

QString author_nom(const ImportBook& b) { return b.nom.isEmpty() ? unknown_name : b.nom; }
QString publisher_name(const ImportBook& b) { return b.editeur.isEmpty() ? unknown_name : b.editeur; }

size_t qHash(const KeyPrint& key, size_t seed) { return qHashMulti(seed, key.a); }
KeyPrint print_of(const QString& key)
{
    // Two hashes of the same text under different seeds stand in for the key, so the set of known
    // titles need not hold the texts. The seeds must stay the same for `add` and `knows` to agree.
    return {::qHash(key, size_t(0x9E3779B97F4A7C15ull)), ::qHash(key, size_t(0xC2B2AE3D27D4EB4Full))};
}

bool KnownBooks::knows(const ImportBook& b) const
{
    const QString isbn = isbn13_form(b.isbn);
    // The ISBN decides alone when it has a 13-digit form; title and author count only without one.
    // Two editions with the same title but different ISBNs are therefore two books.
    return isbn.isEmpty() ? titles.contains(print_of(same_book_key(b.titre, author_nom(b), b.prenom))) : isbns.contains(isbn.toLongLong());
}

void KnownBooks::add(const QString& isbn, const QString& titre, const QString& nom, const QString& prenom)
{
    const QString isbn13 = isbn13_form(isbn);
    if (!isbn13.isEmpty())
        isbns.insert(isbn13.toLongLong());
    // The title is recorded even when the ISBN was, so that a later row without an ISBN still
    // finds this book.
    titles.insert(print_of(same_book_key(titre, nom, prenom)));
}

void KnownBooks::add(const ImportBook& b) { add(b.isbn, b.titre, author_nom(b), b.prenom); }

QString changed_file_reason()
{
    return QStringLiteral("le fichier a changé depuis son aperçu : ouvrez-le de nouveau pour l'importer.");
}

namespace {

// A statement of the import failed: the reason, in French; `held`: by another program.
struct WriteFailed {
    QString reason;
    bool held = false;
};

// Must be called before the failed query is reused, while its `lastError()` still tells of that
// failure.
WriteFailed failure_of(const QSqlError& error) { return {reason_of(error), held_by_another_program(error)}; }

KnownBooks known_books()
{
    KnownBooks known;
    QSqlQuery query;
    // A LEFT JOIN keeps books whose author row is missing; an inner join would drop them and let
    // them be imported again.
    if (!run_query(query, QStringLiteral("SELECT livres.isbn, livres.titre, auteur.nom, auteur.prenom FROM livres "
                                         "LEFT JOIN auteur ON auteur.id = livres.auteur")))
        throw failure_of(query.lastError());
    while (query.next())
        known.add(query.value(0).toString(), query.value(1).toString(), query.value(2).toString(), query.value(3).toString());
    return known;
}

// Ids by folded key, read from a two- or three-column statement (id, then the key's texts).
QHash<QString, qint64> ids_by_key(const QString& statement, bool person)
{
    QHash<QString, qint64> ids;
    QSqlQuery query;
    if (!run_query(query, statement))
        throw failure_of(query.lastError());
    while (query.next()) {
        const QString key = person ? person_key(query.value(1).toString(), query.value(2).toString())
                                   : filing_key(query.value(1).toString());
        // The first id read for a key is kept. With the statements' ORDER BY on the id, two
        // authors 4 and 9 whose names fold alike both lead to 4.
        if (!ids.contains(key))
            ids.insert(key, query.value(0).toLongLong());
    }
    return ids;
}

QHash<QString, qint64> author_ids() { return ids_by_key(QStringLiteral("SELECT id, nom, prenom FROM auteur ORDER BY id"), true); }
QHash<QString, qint64> publisher_ids() { return ids_by_key(QStringLiteral("SELECT id, nomediteur FROM editeur ORDER BY id"), false); }

// The writes of one import, on statements prepared once.
class ImportWriter {
public:
    // Built inside the transaction of `write_import`: the names read here cannot be changed by
    // another program before the commit, so the maps need no second reading. A failure throws
    // before a book is written.
    ImportWriter()
        : authors_(author_ids()), publishers_(publisher_ids()),
          categories_(ids_by_key(QStringLiteral("SELECT idc, nomcate FROM categories ORDER BY idc"), false)),
          places_(ids_by_key(QStringLiteral("SELECT id, nom FROM rangement ORDER BY id"), false))
    {
        QSqlQuery subs;
        if (!run_query(subs, QStringLiteral("SELECT idsc, nomsouscat, refmere FROM souscategorie ORDER BY idsc")))
            throw failure_of(subs.lastError());
        while (subs.next())
            sub_categories_.insert(sub_key(subs.value(2).toLongLong(), subs.value(1).toString()), subs.value(0).toLongLong());
        prepare(insert_author_, "INSERT INTO auteur (nom, prenom, naissance, mort, notes, lieudenaissance, nationalite, "
                                "biographie) VALUES (?, ?, '', '', '', '', '', '')");
        prepare(insert_publisher_, "INSERT INTO editeur (nomediteur, adresse1, adresse2, codepostal, ville, annefondation, "
                                   "editeurnotes, fondateur, pays) VALUES (?, '', '', '', '', '', '', '', '')");
        prepare(insert_book_, "INSERT INTO livres (titre, auteur, edition, sortie, isbn, note, resume, rangement, type, "
                              "langue, categorie, souscategorie, coauteur, classement, image) "
                              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        prepare(insert_loan_, "INSERT INTO pret (pretidlivre, pretnom, pretdateA, pretdateB, pretdateC) VALUES (?, ?, ?, ?, ?)");
    }

    qint64 write_book(const ImportBook& b, const ImportChoice& choice)
    {
        const qint64 author = author_id(author_nom(b), b.prenom);
        const qint64 co_author = b.co_nom.isEmpty() ? 0 : author_id(b.co_nom, b.co_prenom);
        const qint64 publisher = publisher_id(publisher_name(b));
        // A reference from our own export ("1010-0007") is kept where the base lets it be.
        static const QRegularExpression reference(QStringLiteral("^(\\d{2})(\\d{2})-(\\d+)$"));
        // "1010-0007" gives category 10, sub-category 10 and number 7. A text of another shape
        // does not match, and the book is numbered as one without a reference.
        const QRegularExpressionMatch wanted = reference.match(b.reference.trimmed());
        // The number from the reference only matters if the category has to be created; a category
        // found by name keeps its own id. 0 asks for no particular number.
        const qint64 category = category_id(b.categorie.isEmpty() ? choice.categorie : b.categorie,
                                            wanted.hasMatch() ? wanted.captured(1).toLongLong() : 0);
        const qint64 sub_category = sub_category_id(category, b.souscategorie.isEmpty() ? choice.souscategorie : b.souscategorie,
                                                    wanted.hasMatch() ? wanted.captured(2).toLongLong() : 0);
        // For "1010-0007" the sub-category found by name must have the id 10 * 100 + 10 = 1010,
        // and number 7 must be free in it. `take_classement` reserves the number when it succeeds,
        // so it comes last: called earlier, it could reserve one for a book that then goes
        // elsewhere.
        const bool keeps_reference = wanted.hasMatch()
            && sub_category == wanted.captured(1).toLongLong() * 100 + wanted.captured(2).toLongLong()
            && take_classement(sub_category, wanted.captured(3).toLongLong());
        if (wanted.hasMatch() && !keeps_reference)
            ++renumbered;
        const qint64 place = place_id(b.rangement.isEmpty() ? choice.rangement : b.rangement);
        // The year is bound as a number when there is one; the null text used otherwise becomes
        // empty text in `run`.
        const QVariant year = b.annee.isEmpty() ? QVariant(QString()) : QVariant(b.annee.toLongLong());
        // The values follow the order of the columns in `insert_book_`. `next_classement` is
        // called only when the reference is not kept, since each call uses up a number. A missing
        // cover is a null byte array, which `run` leaves as NULL because it only changes null
        // texts.
        run(insert_book_, {rule_.applied(b.titre), author, publisher, year, b.isbn, b.note, b.resume, place,
                           rule_.applied(b.type), rule_.applied(b.langue), category,
                           sub_category, co_author,
                           keeps_reference ? wanted.captured(3).toLongLong() : next_classement(sub_category),
                           b.cover.isEmpty() ? QVariant(QMetaType(QMetaType::QByteArray)) : QVariant(b.cover)});
        return insert_book_.lastInsertId().toLongLong();
    }

    void write_loan(qint64 book, const ImportBook& b)
    {
        // A `loan_end` of 0 means no end date and is stored as NULL, not as the date number 0.
        run(insert_loan_, {book, b.borrower, b.loan_start, b.loan_end ? QVariant(b.loan_end) : QVariant(),
                           date_number_now()});
    }

private:
    // The parent's id is part of the key, so "Divers" under category 10 and "Divers" under
    // category 12 remain two sub-categories.
    static QString sub_key(qint64 category, const QString& name) { return QString::number(category) + u'\t' + filing_key(name); }

    static void prepare(QSqlQuery& query, const char* text)
    {
        // The members are made without a connection being named; each is replaced by a query on
        // the current one before it is prepared, so it shares the connection of the import's
        // transaction.
        query = QSqlQuery(current_connection());
        if (!query.prepare(QString::fromUtf8(text)))
            throw failure_of(query.lastError());
    }

    static void run(QSqlQuery& query, const QVariantList& values)
    {
        // An empty field is stored as empty text, never as NULL, as the entry window stores it.
        for (int i = 0; i < values.size(); ++i) {
            const QVariant& value = values.at(i);
            // The test is for a null text, not an empty one: Qt binds a null QString as NULL,
            // while an empty one already goes in as ''.
            const bool null_text = value.typeId() == QMetaType::QString && value.toString().isNull();
            query.bindValue(i, null_text ? QVariant(QStringLiteral("")) : value);
        }
        // When `simulated_failure` answers true the statement is not run and the import takes the
        // path of a real failure.
        if (simulated_failure(query) || !query.exec())
            throw failure_of(query.lastError());
    }

    static qint64 run_statement(const QString& text, const QVariantList& values)
    {
        QSqlQuery query(current_connection());
        if (!run_query(query, text, values))
            throw failure_of(query.lastError());
        return query.lastInsertId().toLongLong();
    }

    qint64 author_id(const QString& nom, const QString& prenom)
    {
        // The lookup uses the folded key but the row is written with the name as given. The new id
        // goes into the map, so a second book by the same author in this import reuses it instead
        // of adding another row.
        const QString key = person_key(nom, prenom);
        if (const auto found = authors_.constFind(key); found != authors_.cend())
            return *found;
        run(insert_author_, {nom, prenom});
        return *authors_.insert(key, insert_author_.lastInsertId().toLongLong());
    }

    qint64 publisher_id(const QString& name)
    {
        const QString key = filing_key(name);
        if (const auto found = publishers_.constFind(key); found != publishers_.cend())
            return *found;
        run(insert_publisher_, {name});
        return *publishers_.insert(key, insert_publisher_.lastInsertId().toLongLong());
    }

    // Numbered and written in their case as the Options tab does.
    qint64 category_id(const QString& name, qint64 wanted)
    {
        const QString key = filing_key(name);
        if (const auto found = categories_.constFind(key); found != categories_.cend())
            return *found;
        // `wanted` is passed on only here, after the lookup by name has failed. A full list gets
        // its own message; other failures keep their reason, and `busy` is reported as a base held
        // by another program.
        const NewCategoryRow made = add_category_row(name, wanted);
        if (made.outcome == CategoryOutcome::limit_reached)
            throw WriteFailed{QStringLiteral("la base a déjà 99 catégories, la catégorie « %1 » ne peut pas être créée.").arg(name)};
        if (made.outcome != CategoryOutcome::done)
            throw WriteFailed{made.reason, made.outcome == CategoryOutcome::busy};
        return *categories_.insert(key, made.id);
    }

    qint64 sub_category_id(qint64 category, const QString& name, qint64 wanted)
    {
        // `category` must be the id returned by `category_id`, as it is both part of the key and
        // the parent of a new row.
        const QString key = sub_key(category, name);
        if (const auto found = sub_categories_.constFind(key); found != sub_categories_.cend())
            return *found;
        const NewCategoryRow made = add_sub_category_row(category, name, wanted);
        if (made.outcome == CategoryOutcome::limit_reached)
            throw WriteFailed{QStringLiteral("la catégorie a déjà 90 sous-catégories, « %1 » ne peut pas être créée.").arg(name)};
        if (made.outcome != CategoryOutcome::done)
            throw WriteFailed{made.reason, made.outcome == CategoryOutcome::busy};
        return *sub_categories_.insert(key, made.id);
    }

    qint64 place_id(const QString& name)
    {
        const QString key = filing_key(name);
        if (const auto found = places_.constFind(key); found != places_.cend())
            return *found;
        return *places_.insert(key, run_statement(QStringLiteral("INSERT INTO rangement (nom) VALUES (?)"), {name}));
    }

    // Each new book takes the next number of its sub-category: its reference on the spine.
    qint64 next_classement(qint64 sub_category)
    {
        Numbers& numbers = numbers_of(sub_category);
        // One above the highest number, so gaps are not filled: with 1, 2 and 7 used, the next is
        // 8. An empty sub-category starts at 1.
        numbers.used.insert(++numbers.highest);
        return numbers.highest;
    }

    // A number asked for, when no book of the sub-category has it yet.
    bool take_classement(qint64 sub_category, qint64 number)
    {
        Numbers& numbers = numbers_of(sub_category);
        // 0 and below are refused, so "1010-0000" matches the pattern but the book gets a new
        // number.
        if (number <= 0 || numbers.used.contains(number))
            return false;
        numbers.used.insert(number);
        // `highest` must stay at or above each used number, or `next_classement` could give one
        // twice: after taking 7 where 3 was the highest, the next is 8.
        numbers.highest = std::max(numbers.highest, number);
        return true;
    }

public:
    int renumbered = 0; // books whose reference could not be kept

private:
    struct Numbers {
        qint64 highest = 0;
        QSet<qint64> used;
    };
    // Reads a sub-category's numbers from the base on first use, then keeps them up to date in
    // memory. The reference points into a hash: use it before asking for another sub-category,
    // whose insertion may move it.
    Numbers& numbers_of(qint64 sub_category)
    {
        auto found = classements_.find(sub_category);
        if (found == classements_.end()) {
            QSqlQuery query;
            if (!run_query(query, QStringLiteral("SELECT classement FROM livres WHERE souscategorie=?"), {sub_category}))
                throw failure_of(query.lastError());
            Numbers numbers;
            while (query.next()) {
                numbers.used.insert(query.value(0).toLongLong());
                numbers.highest = std::max(numbers.highest, query.value(0).toLongLong());
            }
            found = classements_.insert(sub_category, numbers);
        }
        return *found;
    }

    QHash<QString, qint64> authors_, publishers_, categories_, places_, sub_categories_;
    QHash<qint64, Numbers> classements_;
    const StoringRule rule_ = storing_rule();
    QSqlQuery insert_author_, insert_publisher_, insert_book_, insert_loan_;
};

} // namespace

BaseForImport read_base_for_import()
{
    BaseForImport base;
    try {
        base.known = known_books();
        base.authors = author_ids();
        base.publishers = publisher_ids();
    } catch (const WriteFailed&) {
        // A fresh, empty result is returned rather than one holding only the parts read before the
        // failure.
        return {};
    }
    return base;
}

// Nothing as well when the names cannot be read: the book then shows a new name.
std::optional<qint64> author_named(const QString& nom, const QString& prenom)
{
    QHash<QString, qint64> ids;
    try {
        ids = author_ids();
    } catch (const WriteFailed&) {
    }
    // A failed reading leaves the map empty, so the search ends as it does for an unknown name.
    // The key must be built as in `author_ids`.
    const auto found = ids.constFind(person_key(nom, prenom));
    return found == ids.cend() ? std::nullopt : std::optional<qint64>(*found);
}

std::optional<qint64> publisher_named(const QString& name)
{
    QHash<QString, qint64> ids;
    try {
        ids = publisher_ids();
    } catch (const WriteFailed&) {
    }
    const auto found = ids.constFind(filing_key(name));
    return found == ids.cend() ? std::nullopt : std::optional<qint64>(*found);
}

namespace {

// Every ISBN-13 of the base with its book, sorted, read once for each state of the base: a
// shelf scanned book after book asks the base for one ISBN at a time.
struct IsbnsOfBase {
    // The state key of the base when `books` was read; empty when there is no usable reading.
    QString state;
    std::vector<std::pair<qint64, qint64>> books; // ISBN-13 as a number, book id
};

const IsbnsOfBase& isbns_of_base()
{
    // Kept between calls. The reference returned is to this object, which a later call may clear
    // and refill.
    static IsbnsOfBase known;
    const QString state = base_state_key();
    // An empty key must not count as a match: `known.state` is empty too before the first reading,
    // and the empty list would pass for a current one.
    if (!state.isEmpty() && state == known.state)
        return known;
    known = {};
    // The ISBNs from their index, never the covers' pages.
    QSqlQuery query;
    // SQLite refuses an INDEXED BY whose index is missing or cannot be used. The list then stays
    // empty with no state, so the next call tries again. The condition leaves out NULL and empty
    // ISBNs.
    if (!run_query(query, QStringLiteral("SELECT isbn, id FROM livres INDEXED BY folian_livres_isbn WHERE isbn > ''")))
        return known;
    while (query.next()) {
        const QString isbn = isbn13_form(query.value(0).toString());
        if (!isbn.isEmpty())
            known.books.push_back({isbn.toLongLong(), query.value(1).toLongLong()});
    }
    // Sorted by ISBN, then by book id: the binary search in `references_by_isbn` depends on it.
    std::sort(known.books.begin(), known.books.end());
    known.books.shrink_to_fit();
    known.state = state;
    return known;
}

} // namespace

QHash<QString, QString> references_by_isbn(const QSet<QString>& isbn13s)
{
    const IsbnsOfBase& known = isbns_of_base(); // read even for none: the next scan finds it ready
    QHash<QString, QString> references;
    for (const QString& isbn : isbn13s) {
        // A pair with id 0 sorts before the books of the same ISBN, so the search lands on the
        // lowest id: with books 12 and 40 sharing an ISBN, it finds 12. When the ISBN is absent it
        // lands on a greater one or the end, hence the test below.
        const auto found = std::lower_bound(known.books.begin(), known.books.end(), std::pair<qint64, qint64>{isbn.toLongLong(), 0});
        if (found == known.books.end() || found->first != isbn.toLongLong())
            continue;
        QSqlQuery book;
        // An ISBN whose book can no longer be read is left out of the answer, like one the base
        // does not have.
        if (run_query(book, QStringLiteral("SELECT souscategorie, classement FROM livres INDEXED BY folian_livres_suite WHERE id = ?"),
                      {found->second})
            && book.next())
            references.insert(isbn, book_reference(book.value(0).toLongLong(), book.value(1).toLongLong()));
    }
    return references;
}

QString renumbered_text(const ImportOutcome& outcome)
{
    if (outcome.references_renumbered == 0)
        return {};
    return outcome.references_renumbered == 1
        ? QStringLiteral("1 référence était déjà prise : ce livre a reçu un nouveau numéro.")
        : QStringLiteral("%1 références étaient déjà prises : ces livres ont reçu un nouveau numéro.").arg(outcome.references_renumbered);
}

ImportOutcome write_import(const ImportPlan& plan, const ImportedBooks& books, const ImportChoice& choice,
                           const std::function<bool(int, int)>& progress)
{
    ImportOutcome outcome;
    const int duplicates = plan.duplicates;
    // Decided from the plan alone, before the write lock is taken. Duplicates count as work only
    // when the choice includes them.
    if (plan.new_books == 0 && (!choice.with_duplicates || duplicates == 0)) {
        outcome.kind = ImportOutcome::nothing_to_import;
        outcome.duplicates_skipped = duplicates;
        return outcome;
    }
    QString reason;
    bool held = false;
    // IMMEDIATE takes the write lock now instead of at the first insert, so what is read below
    // stays true until the commit. Nothing has begun if it fails, hence no rollback.
    if (!execute(QStringLiteral("BEGIN IMMEDIATE"), {}, &reason, &held))
        return {ImportOutcome::failed, 0, 0, choice.with_duplicates ? 0 : duplicates, reason, held};
    const bool with_loans = current_base().version >= 2;
    try {
        // Checked again under the write lock when the base changed since the preview: another
        // program may have brought the same books in; they are duplicates now.
        const QString state_now = base_state_key();
        if (state_now.isEmpty())
            throw WriteFailed{QStringLiteral("La base ne peut pas être lue.")};
        const bool changed = state_now != plan.state_key;
        // Reading the known books costs a pass over the table, so it is done only when the state
        // differs from the preview's.
        KnownBooks known = changed ? known_books() : KnownBooks{};
        const int total = plan.new_books + (choice.with_duplicates ? duplicates : 0);
        ImportWriter writer;
        size_t at = 0;
        bool cancelled = false;
        // `books` hands over the books one by one; the function given to it returns true to go on
        // and false to stop. The text that comes back is the reason the source could not be read,
        // empty if it could.
        const QString unread = books([&](ImportBook& b) {
            // `duplicate_at` has one mark for each previewed book, matched by position. One book
            // more than the marks means the file is no longer the one previewed.
            if (at >= plan.duplicate_at.size())
                throw WriteFailed{changed_file_reason()};
            bool duplicate = plan.duplicate_at[at++];
            if (changed && !duplicate) {
                // Looked up before it is added, or the book would find itself. Adding it lets a
                // later row for the same book be seen as a duplicate.
                duplicate = known.knows(b);
                known.add(b);
            }
            if (duplicate && !choice.with_duplicates) {
                ++outcome.duplicates_skipped;
                return true;
            }
            // Asked before books 0, 100, 200 and so on are written. The test comes after skipped
            // duplicates have returned, so a run of them does not ask again at the same count.
            if (progress && outcome.books % 100 == 0 && !progress(outcome.books, total)) {
                cancelled = true;
                return false;
            }
            const qint64 book = writer.write_book(b, choice);
            // 0 stands for no book written yet; the first and last ids are kept for the arrival
            // remembered after the commit.
            if (outcome.first_book == 0)
                outcome.first_book = book;
            outcome.last_book = book;
            ++outcome.books;
            if (with_loans && !b.borrower.isEmpty()) {
                writer.write_loan(book, b);
                ++outcome.loans;
            }
            return true;
        });
        if (!unread.isEmpty())
            throw WriteFailed{unread};
        // Tested before the count of books below: a cancelled import stops early, and would
        // otherwise be reported as a changed file.
        if (cancelled) {
            execute(QStringLiteral("ROLLBACK"));
            return {ImportOutcome::cancelled, 0, 0, outcome.duplicates_skipped, {}};
        }
        // Fewer books than marks: the file has become shorter since the preview, so what was
        // written is undone.
        if (at != plan.duplicate_at.size())
            throw WriteFailed{changed_file_reason()};
        // Possible when the second check found that the remaining books had arrived meanwhile. The
        // rollback ends the transaction and releases the lock; the count of skipped duplicates is
        // kept.
        if (outcome.books == 0) {
            execute(QStringLiteral("ROLLBACK"));
            outcome.kind = ImportOutcome::nothing_to_import;
            return outcome;
        }
        // A refused commit leaves through the same handler as a failed write, which rolls back and
        // passes on `held`.
        if (!execute(QStringLiteral("COMMIT"), {}, &reason, &held))
            throw WriteFailed{reason, held};
        outcome.references_renumbered = writer.renumbered;
        // Only after the commit, so that an import that was undone is not remembered as an
        // arrival.
        remember_arrival({QDateTime::currentDateTime(), plan.arrival_name, outcome.first_book, outcome.last_book, outcome.books});
        // The last call reports the final count; its answer is ignored, as a committed import can
        // no longer be cancelled.
        if (progress)
            progress(outcome.books, total);
        return outcome;
    } catch (const WriteFailed& failure) {
        // The books and loans counted so far are undone with the transaction, so the outcome gives
        // 0 for both.
        execute(QStringLiteral("ROLLBACK"));
        return {ImportOutcome::failed, 0, 0, outcome.duplicates_skipped, failure.reason, failure.held};
    }
}
