/*
 * Merges the records of several sources into one, then gives it the shapes used elsewhere: a full
 * title, lines of notes, an ImportBook, labelled fields. merge_records works on plain-text copies,
 * lines them up by source_order, and takes each field or group of fields from the first record
 * that has it, writing in `origin` which source gave it. The keys of `origin` are the labels
 * labelled_fields shows, plus one for the cover, so a shown field can be traced to its source by
 * its label. The other functions only read the record.
 */
#include "lookup/merge_records.h"

#include "catalogue/isbn.h"
#include "lookup/lookup_sources.h"
#include "lookup/source_text.h"

namespace {

// The comma appears only when both parts are there; an empty person gives an empty text, which
// labelled_fields leaves out.
QString person_text(const PersonName& p)
{
    return p.prenom.isEmpty() ? p.nom : p.nom.isEmpty() ? p.prenom : p.nom + QStringLiteral(", ") + p.prenom;
}

// A hyphenated ISBN of the book, in its 13 form: "2-07-036002-4" becomes "978-2-07-036002-5".
QString hyphenated_isbn13(const QString& written, const QString& isbn13)
{
    // Without hyphens there is no grouping to keep, and an ISBN of another book must not replace
    // the one asked: both give an empty text.
    if (!written.contains(u'-') || isbn13_form(written) != isbn13)
        return {};
    const QString characters = isbn_characters(written);
    if (characters.size() == 13)
        return written.trimmed();
    // Ten-digit ISBNs correspond to the 978 prefix only, and the check digit differs between the
    // two forms, so it is taken from isbn13. "0-306-40615-2" becomes "978-0-306-40615-2", loses
    // its last character, then gains the 7 of 9780306406157.
    QString form = QStringLiteral("978-") + written.trimmed();
    form.chop(1);
    return form + isbn13.right(1);
}

} // namespace

BookRecord merge_records(const QString& isbn13, const std::vector<BookRecord>& given)
{
    // Sources send markup and entities in their texts; the catalogue keeps plain text.
    std::vector<BookRecord> answers = given;
    // Done before any field is chosen, so that whether a field is empty is judged on its plain
    // text.
    for (BookRecord& answer : answers)
        make_record_plain(answer);
    // These point into `answers`, which must not grow or shrink from here on.
    std::vector<const BookRecord*> ordered;
    // A record whose first source is not in the table is left out. Two records of one source keep
    // the order they were given in.
    for (const QString& source : source_order(isbn13))
        for (const BookRecord& answer : answers)
            if (answer.sources.value(0) == source)
                ordered.push_back(&answer);
    BookRecord merged;
    for (const BookRecord* answer : ordered)
        merged.sources << answer->sources.value(0);
    // The first answer, in the order believed, that `has` the field; it gives the field whole
    // (a title with its subtitle, an author with the co-author of the same card).
    auto take = [&](const QString& label, auto has, auto copy) {
        // When no record has the field, `merged` keeps its empty value and `origin` gets no entry
        // for the label.
        for (const BookRecord* answer : ordered)
            if (has(*answer)) {
                copy(*answer);
                merged.origin[label] = answer->sources.value(0);
                return;
            }
    };
    auto text = [&](QString BookRecord::*member, const QString& label) {
        take(label, [member](const BookRecord& r) { return !(r.*member).isEmpty(); },
             [&, member](const BookRecord& r) { merged.*member = r.*member; });
    };
    // The ISBN asked is the fallback, with no origin; the next step replaces it only if a source
    // wrote it with hyphens.
    merged.isbn = isbn13;
    take(QStringLiteral("ISBN"), [&](const BookRecord& r) { return !hyphenated_isbn13(r.isbn, isbn13).isEmpty(); },
         [&](const BookRecord& r) { merged.isbn = hyphenated_isbn13(r.isbn, isbn13); });
    take(QStringLiteral("Titre"), [](const BookRecord& r) { return !r.title.isEmpty(); }, [&](const BookRecord& r) {
        merged.title = r.title;
        merged.subtitle = r.subtitle;
    });
    take(QStringLiteral("Auteur"), [](const BookRecord& r) { return !r.author.empty(); }, [&](const BookRecord& r) {
        // The co-author is copied even when empty: a co-author known only to a later source is not
        // added to this author.
        merged.author = r.author;
        merged.co_author = r.co_author;
    });
    take(QStringLiteral("Traduction"), [](const BookRecord& r) { return !r.translator.empty(); },
         [&](const BookRecord& r) { merged.translator = r.translator; });
    text(&BookRecord::publisher, QStringLiteral("Éditeur"));
    text(&BookRecord::year, QStringLiteral("Année"));
    text(&BookRecord::language, QStringLiteral("Langue"));
    text(&BookRecord::pages, QStringLiteral("Pages"));
    text(&BookRecord::format, QStringLiteral("Format"));
    take(QStringLiteral("Série"), [](const BookRecord& r) { return !r.series.isEmpty(); }, [&](const BookRecord& r) {
        // The number goes with its series, since another source may number the same book in a
        // different series.
        merged.series = r.series;
        merged.series_number = r.series_number;
    });
    text(&BookRecord::summary, QStringLiteral("Résumé"));
    text(&BookRecord::cover_url, QStringLiteral("Vignette"));
    // co_author is set only along with the author, so the "Auteur" entry exists whenever this is
    // reached.
    if (!merged.co_author.empty())
        merged.origin[QStringLiteral("Co-auteur")] = merged.origin[QStringLiteral("Auteur")];
    return merged;
}

QString full_title(const BookRecord& book)
{
    return book.subtitle.isEmpty() ? book.title : book.title + QStringLiteral(" : ") + book.subtitle;
}

QString notes_of(const BookRecord& book)
{
    // Only fields with a value add a line, so an empty record gives an empty text and no blank
    // lines.
    QStringList lines;
    if (!book.pages.isEmpty())
        lines << QStringLiteral("Pages : ") + book.pages;
    if (!book.series.isEmpty())
        lines << QStringLiteral("Série : ") + book.series
                + (book.series_number.isEmpty() ? QString() : QStringLiteral(", ") + book.series_number);
    // trimmed() removes the space left over when the translator has only one of the two names.
    if (!book.translator.empty())
        lines << QStringLiteral("Traduction : ") + (book.translator.prenom + u' ' + book.translator.nom).trimmed();
    if (!book.sources.isEmpty())
        lines << QStringLiteral("Notice : ") + book.sources.join(QStringLiteral(", "));
    return lines.join(u'\n');
}

ImportBook import_book_of(const BookRecord& book, const QByteArray& cover)
{
    // Pages, series and translator reach the ImportBook only through the text of `note`; the
    // format and the cover's address are not carried over.
    ImportBook b;
    b.titre = full_title(book);
    b.nom = book.author.nom;
    b.prenom = book.author.prenom;
    b.co_nom = book.co_author.nom;
    b.co_prenom = book.co_author.prenom;
    b.editeur = book.publisher;
    b.annee = book.year;
    b.isbn = book.isbn;
    b.langue = book.language;
    b.resume = book.summary;
    b.note = notes_of(book);
    b.cover = cover;
    return b;
}

std::vector<std::pair<QString, QString>> labelled_fields(const BookRecord& book)
{
    // The number is added only to a named series, as in "Fondation, 2"; a number alone shows
    // nothing.
    const QString series =
        book.series.isEmpty() || book.series_number.isEmpty() ? book.series : book.series + QStringLiteral(", ") + book.series_number;
    // The order of this array is the order of display, as the loop below only drops the empty
    // fields.
    const std::pair<QString, QString> all[] = {
        {QStringLiteral("ISBN"), book.isbn},
        {QStringLiteral("Titre"), full_title(book)},
        {QStringLiteral("Auteur"), person_text(book.author)},
        {QStringLiteral("Co-auteur"), person_text(book.co_author)},
        {QStringLiteral("Traduction"), (book.translator.prenom + u' ' + book.translator.nom).trimmed()},
        {QStringLiteral("Éditeur"), book.publisher},
        {QStringLiteral("Année"), book.year},
        {QStringLiteral("Langue"), book.language},
        {QStringLiteral("Pages"), book.pages},
        {QStringLiteral("Format"), book.format},
        {QStringLiteral("Série"), series},
        {QStringLiteral("Résumé"), book.summary},
    };
    std::vector<std::pair<QString, QString>> shown;
    for (const auto& field : all)
        if (!field.second.isEmpty())
            shown.push_back(field);
    return shown;
}
