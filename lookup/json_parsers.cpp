/*
 * Turns the JSON answers of Open Library and Google Books into a ParsedAnswer that holds at most
 * one BookRecord. Both parsers pass the body through object_of, which puts a French reason in
 * `dropped` when the body is not a JSON object, so `dropped` is tested before the object is read.
 * They then compare the ISBNs the source lists with the one asked, and refuse a record without a
 * title. A missing or wrongly typed JSON value reads as an empty string, array or object, so an
 * absent field does not stop the parsing.
 */
#include "lookup/reader_errors.h"
#include "lookup/source_parsers.h"

#include "catalogue/isbn.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace {

// A JSON object, or why the body is not one.
QJsonObject object_of(const QByteArray& body, const QString& source, QString& dropped)
{
    QJsonParseError error;
    // A byte order mark (an editor's, a proxy's) is no part of the JSON.
    const QJsonDocument document = QJsonDocument::fromJson(body.startsWith("\xEF\xBB\xBF") ? body.mid(3) : body, &error);
    if (error.error != QJsonParseError::NoError)
        dropped = QStringLiteral("%1 : réponse JSON illisible (%2)").arg(source, json_error_in_french(error, body.size()));
    else if (!document.isObject())
        dropped = QStringLiteral("%1 : la réponse n'est pas un objet JSON").arg(source);
    // After either failure this is an empty object, the same as for a valid `{}`: only `dropped`
    // tells the two apart.
    return document.object();
}

PersonName person_of(const QString& written) { return person_or_body(written); }

// A count of pages as a book may have: a whole number from 1 to 100,000 (1e308 turned into a
// qint64 is undefined, and was printed as "-9223372036854775808").
QString number_text(const QJsonValue& value)
{
    // Anything but a JSON number, "320" in quotes included, becomes -1 and falls outside the
    // range.
    const double number = value.toDouble(-1);
    // The range is written as a negation so that a NaN, which fails every comparison, would be
    // refused too.
    if (!value.isDouble() || !(number >= 1 && number <= 100000))
        return {};
    return QString::number(qint64(number));
}

// The first ISBN whose 13 form is the one asked, or empty when none is. One of 13 characters comes
// back as the source wrote it, a shorter one as isbn13. Both parsers only test whether the result
// is empty.
QString isbn_of(const QStringList& isbns, const QString& isbn13)
{
    for (const QString& isbn : isbns)
        if (isbn13_form(isbn) == isbn13)
            return isbn_characters(isbn).size() == 13 ? isbn : isbn13;
    return {};
}

} // namespace

ParsedAnswer parse_openlibrary_answer(const QByteArray& body, const QString& isbn13)
{
    ParsedAnswer answer;
    const QJsonObject root = object_of(body, QStringLiteral("Open Library"), answer.dropped);
    // A valid but empty object leaves with neither record nor reason, where an unreadable body
    // leaves with a reason.
    if (!answer.dropped.isEmpty() || root.isEmpty())
        return answer;
    // The service keys its answer by the bibkey it was sent, so this text must match the one
    // openlibrary_query_url puts in the address.
    const QJsonValue entry = root.value(QStringLiteral("ISBN:") + isbn13);
    if (!entry.isObject()) {
        answer.dropped = QStringLiteral("Open Library : la réponse ne porte pas sur ISBN:%1").arg(isbn13);
        return answer;
    }
    const QJsonObject data = entry.toObject();
    QStringList isbns;
    const QJsonObject identifiers = data.value(QStringLiteral("identifiers")).toObject();
    for (const char* kind : {"isbn_13", "isbn_10"})
        for (const QJsonValue& v : identifiers.value(QString::fromLatin1(kind)).toArray())
            isbns << v.toString();
    // A record that lists no ISBN is accepted, since its key already matched. One that lists some
    // must have the ISBN asked among them, in its 10 or 13 form.
    if (!isbns.isEmpty() && isbn_of(isbns, isbn13).isEmpty()) {
        answer.dropped = QStringLiteral("Open Library : la notice est celle d'un autre ISBN que %1").arg(isbn13);
        return answer;
    }
    BookRecord book;
    book.sources = QStringList{QStringLiteral("Open Library")};
    book.isbn = isbn13;
    book.title = data.value(QStringLiteral("title")).toString().simplified();
    book.subtitle = data.value(QStringLiteral("subtitle")).toString().simplified();
    // Only the first two authors are read, as author and co-author. Here each is an object with a
    // name; Google Books gives plain strings.
    const QJsonArray authors = data.value(QStringLiteral("authors")).toArray();
    if (!authors.isEmpty())
        book.author = person_of(authors.at(0).toObject().value(QStringLiteral("name")).toString());
    if (authors.size() > 1)
        book.co_author = person_of(authors.at(1).toObject().value(QStringLiteral("name")).toString());
    const QJsonArray publishers = data.value(QStringLiteral("publishers")).toArray();
    if (!publishers.isEmpty())
        book.publisher = publishers.at(0).toObject().value(QStringLiteral("name")).toString().simplified();
    book.year = year_of_date(data.value(QStringLiteral("publish_date")).toString());
    book.pages = number_text(data.value(QStringLiteral("number_of_pages")));
    if (book.title.isEmpty()) {
        answer.dropped = QStringLiteral("Open Library : notice sans titre");
        return answer;
    }
    answer.records.push_back(book);
    return answer;
}

// Returns the first volume that has both the ISBN asked and a title, and looks at none after it. A
// body without `items` gives neither record nor reason.
ParsedAnswer parse_googlebooks_answer(const QByteArray& body, const QString& isbn13)
{
    ParsedAnswer answer;
    const QJsonObject root = object_of(body, QStringLiteral("Google Books"), answer.dropped);
    if (!answer.dropped.isEmpty())
        return answer;
    const QJsonArray items = root.value(QStringLiteral("items")).toArray();
    for (const QJsonValue& item : items) {
        const QJsonObject volume = item.toObject().value(QStringLiteral("volumeInfo")).toObject();
        // Unlike for Open Library, a volume that lists no ISBN is skipped: nothing else ties it to
        // the book asked.
        QStringList isbns;
        for (const QJsonValue& id : volume.value(QStringLiteral("industryIdentifiers")).toArray())
            if (id.toObject().value(QStringLiteral("type")).toString().startsWith(u"ISBN"))
                isbns << id.toObject().value(QStringLiteral("identifier")).toString();
        // Google sometimes answers with another book than the one asked.
        if (isbn_of(isbns, isbn13).isEmpty())
            continue;
        BookRecord book;
        book.sources = QStringList{QStringLiteral("Google Books")};
        book.isbn = isbn13;
        book.title = volume.value(QStringLiteral("title")).toString().simplified();
        book.subtitle = volume.value(QStringLiteral("subtitle")).toString().simplified();
        const QJsonArray authors = volume.value(QStringLiteral("authors")).toArray();
        if (!authors.isEmpty())
            book.author = person_of(authors.at(0).toString());
        if (authors.size() > 1)
            book.co_author = person_of(authors.at(1).toString());
        book.publisher = volume.value(QStringLiteral("publisher")).toString().simplified();
        book.year = year_of_date(volume.value(QStringLiteral("publishedDate")).toString());
        book.pages = number_text(volume.value(QStringLiteral("pageCount")));
        const QString language = volume.value(QStringLiteral("language")).toString();
        book.language = language.isEmpty() ? QString() : language_in_french(language);
        // Trimmed, not simplified as the title is, so that line breaks inside the summary survive.
        book.summary = volume.value(QStringLiteral("description")).toString().trimmed();
        // Without a thumbnail this address is empty, its scheme matches nothing below, and
        // cover_url stays empty. The change to https matters later: is_google_thumbnail refuses
        // Google's hosts in http.
        QUrl thumbnail(volume.value(QStringLiteral("imageLinks")).toObject().value(QStringLiteral("thumbnail")).toString());
        // Google writes its own thumbnails' addresses in http; they answer in https too.
        if (thumbnail.scheme() == u"http"
            && (thumbnail.host() == u"books.google.com" || thumbnail.host().endsWith(u".google.com")
                || thumbnail.host().endsWith(u".googleusercontent.com")))
            thumbnail.setScheme(QStringLiteral("https"));
        book.cover_url = thumbnail.toString();
        if (book.title.isEmpty())
            continue;
        answer.records.push_back(book);
        return answer;
    }
    // Reached when no volume was kept; the count is of all the volumes in the answer.
    if (!items.isEmpty())
        answer.dropped = QStringLiteral("Google Books : %1 réponse(s) pour un autre livre que %2").arg(items.size()).arg(isbn13);
    return answer;
}
