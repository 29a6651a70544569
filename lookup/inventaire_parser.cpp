#include "lookup/source_parsers.h"

#include "catalogue/isbn.h"
#include "formats/import_formats.h"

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

QJsonValue first_claim(const QJsonObject& entity, const char* property)
{
    const QJsonValue values = entity.value(QStringLiteral("claims")).toObject().value(QString::fromLatin1(property));
    return values.isArray() ? values.toArray().at(0) : QJsonValue();
}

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
    if (error.error != QJsonParseError::NoError || !document.isObject() || !found.isObject())
        return false;
    const QJsonObject all = found.toObject();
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
    const double number = value.isString() ? value.toString().toDouble() : value.toDouble(-1);
    return number >= 1 && number <= 100000 ? QString::number(qint64(number)) : QString();
}

} // namespace

QUrl inventaire_entities_url(const QString& base, const QStringList& uris, bool with_relatives)
{
    QString address = base;
    while (address.endsWith(u'/'))
        address.chop(1);
    QString query = QStringLiteral("action=by-uris&uris=") + uris.join(u'|');
    if (with_relatives)
        query += QStringLiteral("&relatives=wdt:P629|wdt:P50|wdt:P123");
    QUrl url(address + QStringLiteral("/api/entities"));
    url.setQuery(query);
    return url;
}

namespace {

// The entities read, each reached through the redirections.
struct ReadEntities {
    Entities entities;
    QHash<QString, QString> redirects;
    QJsonObject entity(const QString& uri) const { return entities.value(redirects.value(uri, uri)); }
    bool known(const QString& uri) const { return entities.contains(redirects.value(uri, uri)); }
};

// The book of an edition, its authors, publisher and language named by the entities read.
BookRecord record_of(const QJsonObject& edition, const QStringList& authors, const QStringList& publishers,
                     const QStringList& languages, const ReadEntities& read, const QUrl& base)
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
    for (qsizetype i = 0; i < 2 && i < authors.size(); ++i)
        if (known(authors.at(i)))
            split_person_name(label_of(entity(authors.at(i))), names[i]->nom, names[i]->prenom);
    if (!publishers.isEmpty() && known(publishers.first()))
        book.publisher = label_of(entity(publishers.first()));
    book.year = year_of_date(first_claim(edition, "wdt:P577").toString());
    book.pages = pages_of(first_claim(edition, "wdt:P1104"));
    if (!languages.isEmpty()) {
        book.language = known_language(languages.first());
        if (book.language.isEmpty() && known(languages.first())) {
            book.language = label_of(entity(languages.first()));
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
    const auto entity = [&](const QString& uri) { return read.entity(uri); };
    const auto known = [&](const QString& uri) { return read.known(uri); };
    const QString edition_uri = QStringLiteral("isbn:") + isbn13;
    if (!known(edition_uri)) {
        if (!read.entities.isEmpty())
            reading.answer.dropped = QStringLiteral("Inventaire : la réponse ne porte pas sur isbn:%1").arg(isbn13);
        return reading; // an empty answer: the book is not known
    }
    const QJsonObject edition = entity(edition_uri);
    if (!edition.value(QStringLiteral("claims")).isObject() || edition.value(QStringLiteral("claims")).toObject().isEmpty()) {
        reading.answer.dropped = QStringLiteral("Inventaire : la notice n'a aucune donnée");
        return reading;
    }
    if (const QString isbn = first_claim(edition, "wdt:P212").toString(); !isbn.isEmpty() && isbn13_form(isbn) != isbn13) {
        reading.answer.dropped = QStringLiteral("Inventaire : la notice est celle d'un autre ISBN que %1").arg(isbn13);
        return reading;
    }

    // The authors are the work's (or the edition's own); the publisher and language are entities.
    const QStringList works = claim_uris(edition, "wdt:P629");
    QStringList authors = claim_uris(edition, "wdt:P50");
    if (authors.isEmpty() && !works.isEmpty() && known(works.first()))
        authors = claim_uris(entity(works.first()), "wdt:P50");
    const QStringList publishers = claim_uris(edition, "wdt:P123");
    const QStringList languages = claim_uris(edition, "wdt:P407");
    QStringList missing;
    if (!works.isEmpty() && !known(works.first()) && claim_uris(edition, "wdt:P50").isEmpty())
        missing << works.first();
    for (const QStringList* uris : {static_cast<const QStringList*>(&authors), &publishers})
        for (const QString& uri : uris->mid(0, 2))
            if (!known(uri))
                missing << uri;
    if (!languages.isEmpty() && known_language(languages.first()).isEmpty() && !known(languages.first()))
        missing << languages.first();
    if (!missing.isEmpty() && !more) {
        // Asked once more, the work with its authors: what is still missing then stays empty.
        reading.more.push_back(inventaire_entities_url(base.toString(), missing, true));
        return reading;
    }
    if (authors.isEmpty() && !works.isEmpty() && known(works.first()))
        authors = claim_uris(entity(works.first()), "wdt:P50");

    const BookRecord book = record_of(edition, authors, publishers, languages, read, base);
    if (book.title.isEmpty()) {
        reading.answer.dropped = QStringLiteral("Inventaire : notice sans titre");
        return reading;
    }
    reading.answer.records.push_back(book);
    return reading;
}
