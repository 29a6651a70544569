/*
 * Reads a book from Inventaire's linked entities, where an edition points by URI to its work,
 * authors, series, publisher and language. read_inventaire merges the answers into one
 * ReadEntities, finds the edition by its ISBN, and has named_by collect the URIs that matter. If
 * some of them are unread, it returns the address of one more request instead of a record, and
 * expects to be called again with the same first answer and the new bodies. record_of turns what
 * is known into a BookRecord and leaves the rest blank. No state is kept between the two calls.
 */
#include "lookup/source_parsers.h"

#include "catalogue/isbn.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

using Entities = QHash<QString, QJsonObject>;

// The languages most books are in, by their Wikidata item, so that no request is spent on them.
QString known_language(const QString& uri)
{
    static const QHash<QString, QString> names = {
        {"wd:Q150", "Français"}, {"wd:Q1860", "Anglais"},  {"wd:Q188", "Allemand"}, {"wd:Q1321", "Espagnol"},
        {"wd:Q652", "Italien"},  {"wd:Q5146", "Portugais"}, {"wd:Q7737", "Russe"},  {"wd:Q7411", "Néerlandais"},
        {"wd:Q397", "Latin"},    {"wd:Q35497", "Grec ancien"}, {"wd:Q5287", "Japonais"}, {"wd:Q7850", "Chinois"},
    };
    return names.value(uri);
}

// An absent property, or one with an empty list, yields a value whose toString() is empty, so
// callers need no test of their own.
QJsonValue first_claim(const QJsonObject& entity, const char* property)
{
    const QJsonValue values = entity.value(QStringLiteral("claims")).toObject().value(QString::fromLatin1(property));
    return values.isArray() ? values.toArray().at(0) : QJsonValue();
}

// Keeps the order of the answer, which matters because callers take the first URI or two. The cap
// of ten bounds what one crowded property can add.
QStringList claim_uris(const QJsonObject& entity, const char* property)
{
    QStringList uris;
    for (const QJsonValue& v : entity.value(QStringLiteral("claims")).toObject().value(QString::fromLatin1(property)).toArray())
        if (v.isString() && v.toString().startsWith(u"wd:") && uris.size() < 10)
            uris << v.toString();
    return uris;
}

// The entity's label in French, else in English, else any.
QString label_of(const QJsonObject& entity)
{
    const QJsonObject labels = entity.value(QStringLiteral("labels")).toObject();
    for (const char* language : {"fr", "en", "fromclaims"})
        if (const QString label = labels.value(QString::fromLatin1(language)).toString(); !label.isEmpty())
            return label.simplified();
    for (const QJsonValue& label : labels)
        if (label.isString() && !label.toString().isEmpty())
            return label.toString().simplified();
    return {};
}

// The entities of one answer, and its redirects; false when it has not the shape of one.
bool read_entities(const QByteArray& body, Entities& entities, QHash<QString, QString>& redirects)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    const QJsonValue found = document.object().value(QStringLiteral("entities"));
    // The checks come before any insertion, so a body that is refused leaves both maps as they
    // were.
    if (error.error != QJsonParseError::NoError || !document.isObject() || !found.isObject())
        return false;
    const QJsonObject all = found.toObject();
    // The limit counts the entities of all bodies merged so far, as the map is carried from one
    // call to the next; below it, an entity read again replaces the earlier one.
    for (auto e = all.begin(); e != all.end(); ++e)
        if (e.value().isObject() && entities.size() < 1000)
            entities.insert(e.key(), e.value().toObject());
    const QJsonObject moved = document.object().value(QStringLiteral("redirects")).toObject();
    for (auto r = moved.begin(); r != moved.end(); ++r)
        if (r.value().isString())
            redirects.insert(r.key(), r.value().toString());
    return true;
}

QString pages_of(const QJsonValue& value)
{
    // Text that is no number becomes 0 and other types become -1, both refused by the range below;
    // a fraction is cut, 245.5 giving 245.
    const double number = value.isString() ? value.toString().toDouble() : value.toDouble(-1);
    return number >= 1 && number <= 100000 ? QString::number(qint64(number)) : QString();
}

} // namespace

QUrl inventaire_entities_url(const QString& base, const QStringList& uris, const QString& relatives)
{
    QString address = base;
    while (address.endsWith(u'/'))
        address.chop(1);
    QString query = QStringLiteral("action=by-uris&uris=") + uris.join(u'|');
    if (!relatives.isEmpty())
        query += QStringLiteral("&relatives=") + relatives;
    QUrl url(address + QStringLiteral("/api/entities"));
    url.setQuery(query);
    return url;
}

namespace {

// The entities read, each reached through the redirections.
struct ReadEntities {
    Entities entities;
    QHash<QString, QString> redirects;
    // Follows a single redirection; a URI without one stands for itself. An unread entity comes
    // back as an empty object, whose claims and labels read as empty, so known() is needed to tell
    // it from a bare one.
    QJsonObject entity(const QString& uri) const { return entities.value(redirects.value(uri, uri)); }
    bool known(const QString& uri) const { return entities.contains(redirects.value(uri, uri)); }
};

// What the edition names: its work, the authors (the edition's own, else the work's), the work's
// series and its number in it, the publisher and the language.
struct Named {
    QStringList works, authors, series, publishers, languages;
    QString number;
};

// The edition's own claims win over those of its first work. While that work is unread it is an
// empty object here, so its authors and series are simply absent, which is why read_inventaire may
// ask for the work itself.
Named named_by(const QJsonObject& edition, const ReadEntities& read)
{
    Named named;
    named.works = claim_uris(edition, "wdt:P629");
    const QJsonObject work = named.works.isEmpty() ? QJsonObject() : read.entity(named.works.first());
    named.authors = claim_uris(edition, "wdt:P50");
    if (named.authors.isEmpty())
        named.authors = claim_uris(work, "wdt:P50");
    named.series = claim_uris(edition, "wdt:P179");
    if (named.series.isEmpty())
        named.series = claim_uris(work, "wdt:P179");
    // The edition is tried first, and once a number is found the emptiness test keeps the work's
    // from replacing it.
    for (const QJsonObject* entity : {&edition, &work})
        if (const QJsonValue number = first_claim(*entity, "wdt:P1545"); named.number.isEmpty() && (number.isString() || number.isDouble()))
            named.number = number.isString() ? number.toString().simplified() : QString::number(number.toInteger());
    named.publishers = claim_uris(edition, "wdt:P123");
    named.languages = claim_uris(edition, "wdt:P407");
    return named;
}

// A person (an instance of human, wd:Q5) cut into surname and first name; anything else
// (a collective, a company) whole as the surname.
PersonName author_of(const QJsonObject& entity)
{
    const QString label = label_of(entity);
    const QStringList kinds = claim_uris(entity, "wdt:P31");
    // An entity with no kind given is treated as a person, though person_or_body still keeps it
    // whole if its label reads like an organisation.
    if (kinds.isEmpty() || kinds.contains(QStringLiteral("wd:Q5")))
        return person_or_body(label);
    return {label, {}};
}

// The book of an edition, its authors, series, publisher and language named by the entities read.
BookRecord record_of(const QJsonObject& edition, const Named& named, const ReadEntities& read, const QUrl& base)
{
    const auto entity = [&](const QString& uri) { return read.entity(uri); };
    const auto known = [&](const QString& uri) { return read.known(uri); };
    BookRecord book;
    book.sources = QStringList{QStringLiteral("Inventaire")};
    book.isbn = first_claim(edition, "wdt:P212").toString();
    book.title = first_claim(edition, "wdt:P1476").toString().simplified();
    if (book.title.isEmpty())
        book.title = label_of(edition);
    book.subtitle = first_claim(edition, "wdt:P1680").toString().simplified();
    PersonName* names[] = {&book.author, &book.co_author};
    // Each author keeps their place: if the first is unread, the second still goes to co_author
    // and author stays empty.
    for (qsizetype i = 0; i < 2 && i < named.authors.size(); ++i)
        if (known(named.authors.at(i)))
            *names[i] = author_of(entity(named.authors.at(i)));
    if (!named.series.isEmpty() && known(named.series.first())) {
        const QJsonObject series = entity(named.series.first());
        book.series = first_claim(series, "wdt:P1476").toString().simplified();
        if (book.series.isEmpty())
            book.series = label_of(series);
        book.series_number = named.number;
    }
    if (!named.publishers.isEmpty() && known(named.publishers.first()))
        book.publisher = label_of(entity(named.publishers.first()));
    book.year = year_of_date(first_claim(edition, "wdt:P577").toString());
    book.pages = pages_of(first_claim(edition, "wdt:P1104"));
    if (!named.languages.isEmpty()) {
        book.language = known_language(named.languages.first());
        if (book.language.isEmpty() && known(named.languages.first())) {
            book.language = label_of(entity(named.languages.first()));
            // A fetched label such as "suédois" is capitalised to match the built-in names; the
            // test protects the access to its first letter.
            if (!book.language.isEmpty())
                book.language[0] = book.language.at(0).toUpper();
        }
    }
    const QString image = edition.value(QStringLiteral("image")).toObject().value(QStringLiteral("url")).toString();
    if (!image.isEmpty())
        book.cover_url = base.resolved(QUrl(image)).toString();
    return book;
}

} // namespace

// Called first with more null, then, if the result holds an address in reading.more, once again
// with the bodies fetched. Only the first pass may ask for more, so there are at most two rounds.
SourceReading read_inventaire(const QByteArray& first, const std::vector<QByteArray>* more, const QString& isbn13, const QUrl& base)
{
    SourceReading reading;
    ReadEntities read;
    if (!read_entities(first, read.entities, read.redirects)) {
        reading.answer.dropped = QStringLiteral("Inventaire : la réponse n'a pas la forme attendue");
        return reading;
    }
    if (more)
        for (const QByteArray& body : *more)
            read_entities(body, read.entities, read.redirects); // what could not be read is left out
    const auto known = [&](const QString& uri) { return read.known(uri); };
    const QString edition_uri = QStringLiteral("isbn:") + isbn13;
    if (!known(edition_uri)) {
        if (!read.entities.isEmpty())
            reading.answer.dropped = QStringLiteral("Inventaire : la réponse ne porte pas sur isbn:%1").arg(isbn13);
        return reading; // an empty answer: the book is not known
    }
    const QJsonObject edition = read.entity(edition_uri);
    if (!edition.value(QStringLiteral("claims")).isObject() || edition.value(QStringLiteral("claims")).toObject().isEmpty()) {
        reading.answer.dropped = QStringLiteral("Inventaire : la notice n'a aucune donnée");
        return reading;
    }
    // Both sides are compared as plain ISBN-13, since the claim may be hyphenated; an edition
    // without the claim is accepted on its URI alone.
    if (const QString isbn = first_claim(edition, "wdt:P212").toString(); !isbn.isEmpty() && isbn13_form(isbn) != isbn13) {
        reading.answer.dropped = QStringLiteral("Inventaire : la notice est celle d'un autre ISBN que %1").arg(isbn13);
        return reading;
    }

    // The service gives as relatives only what its allowlist names (the work and the authors):
    // the work's authors and series, the publisher and an uncommon language come in one more
    // request, which brings in turn the authors and series of a work it names.
    const Named named = named_by(edition, read);
    QStringList missing;
    // The work is requested only for authors the edition lacks. With none of its own and the work
    // unread, named.authors is empty, so the loop below has no author to ask for and the work must
    // be listed instead.
    if (!named.works.isEmpty() && !known(named.works.first()) && claim_uris(edition, "wdt:P50").isEmpty())
        missing << named.works.first();
    // Asks for no more than record_of can use: two authors, one series, one publisher.
    for (const QString& uri : named.authors.mid(0, 2) + named.series.mid(0, 1) + named.publishers.mid(0, 1))
        if (!known(uri))
            missing << uri;
    if (!named.languages.isEmpty() && known_language(named.languages.first()).isEmpty() && !known(named.languages.first()))
        missing << named.languages.first();
    // On the second pass whatever is still missing leaves its field blank, rather than costing the
    // whole book.
    if (!missing.isEmpty() && !more) {
        reading.more.push_back(inventaire_entities_url(base.toString(), missing, inventaire_second_relatives));
        return reading;
    }

    const BookRecord book = record_of(edition, named_by(edition, read), read, base);
    if (book.title.isEmpty()) {
        reading.answer.dropped = QStringLiteral("Inventaire : notice sans titre");
        return reading;
    }
    reading.answer.records.push_back(book);
    return reading;
}
