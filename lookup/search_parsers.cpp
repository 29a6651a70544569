/*
 * Builds the search addresses for the BnF, the SUDOC and Open Library from one TitleQuery, then
 * reads their answers into BookRecords. Typed text is split by title_query_of, cleaned word by
 * word by service_search_words, and put in each service's own query form. The two parsers give
 * candidates or, when the answer as a whole is unusable, a French reason in `dropped`.
 * group_by_work then merges candidates by comparing folded text, and numbered_candidates flattens
 * the groups in that same order. Nothing here keeps state between calls.
 */
#include "lookup/search_parsers.h"

#include "catalogue/isbn.h"
#include "formats/import_formats.h"
#include "lookup/unimarc.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrlQuery>

namespace {

QString without_trailing_slash(QString url)
{
    // However many slashes end the base, all go, since callers append a path that starts with its
    // own slash or a query.
    while (url.endsWith(u'/'))
        url.chop(1);
    return url;
}

// Lower case, without accents or punctuation: "L'Étranger" and "l'etranger" are one title.
QString folded(const QString& text)
{
    // Form D splits "é" into "e" and a combining mark; the mark is neither letter, space nor
    // punctuation, so it falls out. Punctuation becomes a space, which makes "L'Étranger" "l
    // etranger", while symbols vanish without one: "a+b" gives "ab".
    QString plain;
    for (const QChar c : text.normalized(QString::NormalizationForm_D))
        if (c.isLetterOrNumber())
            plain += c.toLower();
        else if (c.isSpace() || c.isPunct())
            plain += u' ';
    return plain.simplified();
}

QString person_text(const PersonName& p)
{
    return p.prenom.isEmpty() ? p.nom : (p.prenom + u' ' + p.nom).trimmed();
}

} // namespace

TitleQuery title_query_of(const QString& typed)
{
    TitleQuery query;
    const QString text = typed.simplified();
    // The last comma splits, so a title may hold commas: "Paix, tome 1, Tolstoï" gives the title
    // "Paix, tome 1" and the author "Tolstoï". Text ending in a comma gives an empty author.
    const qsizetype comma = text.lastIndexOf(u',');
    query.title = comma < 0 ? text : text.left(comma).trimmed();
    query.author = comma < 0 ? QString() : text.mid(comma + 1).trimmed();
    return query;
}

QStringList service_search_words(const QString& field)
{
    QString text = field;
    // The curly apostrophe must become a straight one before the elision pattern runs, as the
    // pattern knows only the straight form.
    text.replace(QChar(0x2019), u'\'');
    // bnf_search_cql puts these words between double quotes, so a quote or backslash left in a
    // word would change the query's syntax.
    text.remove(u'"').remove(u'\\');
    // The word boundary limits this to the start of a word: "d'Artagnan" loses its "d'", but the
    // "d'" inside "aujourd'hui" stays and its apostrophe becomes a space below.
    static const QRegularExpression elided(QStringLiteral("\\b(?:[lLdDjJmMnNsStTcC]|[qQ][uU]|[jJ]usqu|[lL]orsqu|[pP]uisqu)'"));
    text.replace(elided, QStringLiteral(" "));
    // Punctuation separates words ("paix, tome 1"); a hyphen joins them ("Émile-Paul").
    for (QChar& c : text)
        if ((c.isPunct() && c != u'-') || c.isSymbol())
            c = u' ';
    // A field of punctuation alone, such as "?!", gives an empty list, which the query builders
    // take as a field not given.
    return text.simplified().split(u' ', Qt::SkipEmptyParts);
}

QString bnf_search_cql(const TitleQuery& query)
{
    // Title "L'Étranger" and author "Camus" give: bib.title all "Étranger" and bib.author all
    // "Camus". A field without words adds no clause, and a query without any gives an empty
    // string.
    QStringList clauses;
    const std::pair<const char*, const QString*> fields[] = {
        {"bib.title", &query.title}, {"bib.author", &query.author}, {"bib.date", &query.year}, {"bib.publisher", &query.publisher}};
    for (const auto& [index, value] : fields)
        if (const QStringList words = service_search_words(*value); !words.isEmpty())
            clauses << QStringLiteral("%1 all \"%2\"").arg(QString::fromLatin1(index), words.join(u' '));
    return clauses.join(QStringLiteral(" and "));
}

QString sudoc_search_cql(const TitleQuery& query)
{
    // "Guerre et paix" gives mti=Guerre and mti=et and mti=paix. Year and publisher are not asked
    // here; fits_query can check them on the records that come back.
    QStringList clauses;
    for (const QString& word : service_search_words(query.title))
        clauses << QStringLiteral("mti=") + word;
    for (const QString& word : service_search_words(query.author))
        clauses << QStringLiteral("aut=") + word;
    return clauses.join(QStringLiteral(" and "));
}

QUrl bnf_search_url(const QString& base, const TitleQuery& query)
{
    QUrl url(without_trailing_slash(base));
    QUrlQuery items;
    items.addQueryItem(QStringLiteral("version"), QStringLiteral("1.2"));
    items.addQueryItem(QStringLiteral("operation"), QStringLiteral("searchRetrieve"));
    // The CQL holds spaces, quotes and, for the SUDOC, equals signs. It is percent-encoded first
    // because QUrlQuery expects values already encoded and would not escape its own delimiters for
    // us.
    items.addQueryItem(QStringLiteral("query"), QString::fromLatin1(QUrl::toPercentEncoding(bnf_search_cql(query))));
    items.addQueryItem(QStringLiteral("recordSchema"), QStringLiteral("unimarcxchange"));
    items.addQueryItem(QStringLiteral("maximumRecords"), QString::number(most_candidates));
    url.setQuery(items);
    return url;
}

QUrl sudoc_search_url(const QString& base, const TitleQuery& query)
{
    // Unlike the BnF address, this one keeps or gains a final slash, so the query follows "/?".
    QUrl url(base.endsWith(u'/') ? base : base + u'/');
    QUrlQuery items;
    items.addQueryItem(QStringLiteral("operation"), QStringLiteral("searchRetrieve"));
    items.addQueryItem(QStringLiteral("version"), QStringLiteral("1.1"));
    items.addQueryItem(QStringLiteral("recordSchema"), QStringLiteral("unimarc"));
    items.addQueryItem(QStringLiteral("maximumRecords"), QString::number(most_candidates));
    items.addQueryItem(QStringLiteral("query"), QString::fromLatin1(QUrl::toPercentEncoding(sudoc_search_cql(query))));
    url.setQuery(items);
    return url;
}

QUrl openlibrary_search_url(const QString& base, const TitleQuery& query)
{
    QUrl url(without_trailing_slash(base) + QStringLiteral("/search.json"));
    QUrlQuery items;
    const std::pair<const char*, const QString*> fields[] = {
        {"title", &query.title}, {"author", &query.author}, {"publisher", &query.publisher}};
    for (const auto& [name, value] : fields)
        if (const QStringList words = service_search_words(*value); !words.isEmpty())
            items.addQueryItem(QString::fromLatin1(name), QString::fromLatin1(QUrl::toPercentEncoding(words.join(u' '))));
    // parse_openlibrary_search reads its values from these fields: one removed here would simply
    // come out empty there, without an error.
    items.addQueryItem(QStringLiteral("fields"),
                       QStringLiteral("key,title,author_name,publisher,first_publish_year,isbn,number_of_pages_median,cover_i"));
    items.addQueryItem(QStringLiteral("limit"), QString::number(most_candidates));
    url.setQuery(items);
    return url;
}

ParsedAnswer parse_sru_search(const QByteArray& body, const QString& source, int most)
{
    ParsedAnswer answer;
    // The callback runs once for each record read. One without a title is skipped and does not
    // count towards `most`; once `most` is reached, later records are read but not kept.
    const SruReading reading = read_sru_records(body, source, [&](MarcRecord&& record) {
        BookRecord book = book_of_marc(record, source);
        if (!book.title.isEmpty() && int(answer.records.size()) < most)
            answer.records.push_back(std::move(book));
    });
    answer.notes = reading.notes;
    // A refusal is known only when the reading ends, after records may have been collected, so
    // they are cleared: a refused answer yields no candidates. The notes stay.
    if (!reading.refused.isEmpty()) {
        answer.records.clear();
        answer.dropped = reading.refused;
    }
    return answer;
}

ParsedAnswer parse_openlibrary_search(const QByteArray& body, const QString& covers_base)
{
    ParsedAnswer answer;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    const QJsonValue docs = document.object().value(QStringLiteral("docs"));
    // An empty "docs" array passes this test and gives no records and no reason: the search worked
    // and found nothing.
    if (error.error != QJsonParseError::NoError || !docs.isArray()) {
        answer.dropped = QStringLiteral("Open Library : la réponse n'est pas une réponse de recherche");
        return answer;
    }
    for (const QJsonValue& value : docs.toArray()) {
        const QJsonObject doc = value.toObject();
        BookRecord book;
        book.sources = QStringList{QStringLiteral("Open Library")};
        book.title = doc.value(QStringLiteral("title")).toString().simplified();
        const QJsonArray authors = doc.value(QStringLiteral("author_name")).toArray();
        PersonName* names[] = {&book.author, &book.co_author};
        // The first two names become author and co-author; further ones are ignored, and a missing
        // one leaves its field empty.
        for (qsizetype i = 0; i < 2 && i < authors.size(); ++i)
            *names[i] = person_or_body(authors.at(i).toString());
        // On an empty or absent list, at(0) gives an undefined value and so an empty publisher.
        book.publisher = doc.value(QStringLiteral("publisher")).toArray().at(0).toString().simplified();
        const int year = doc.value(QStringLiteral("first_publish_year")).toInt();
        if (year > 0 && year < 3000)
            book.year = QString::number(year);
        // An absent count reads as -1 and fails the range test. A median can fall between two
        // whole numbers: 250.5 is stored as "250".
        const double pages = doc.value(QStringLiteral("number_of_pages_median")).toDouble(-1);
        if (pages >= 1 && pages <= 100000)
            book.pages = QString::number(qint64(pages));
        const QJsonArray isbns = doc.value(QStringLiteral("isbn")).toArray();
        // Forms are compared after isbn13_form, so one ISBN listed twice still counts as one. Two
        // different forms leave the field empty.
        QStringList isbn13s;
        for (const QJsonValue& isbn : isbns)
            if (const QString form = isbn13_form(isbn.toString()); !form.isEmpty() && !isbn13s.contains(form))
                isbn13s << form;
        if (isbn13s.size() == 1)
            book.isbn = isbn13s.first();
        const qint64 cover = doc.value(QStringLiteral("cover_i")).toInteger(0);
        if (cover > 0)
            book.cover_url = without_trailing_slash(covers_base) + QStringLiteral("/b/id/%1-M.jpg").arg(cover);
        if (!book.title.isEmpty() && int(answer.records.size()) < most_candidates)
            answer.records.push_back(std::move(book));
    }
    return answer;
}

std::vector<CandidateWork> group_by_work(const std::vector<BookRecord>& candidates)
{
    std::vector<CandidateWork> works;
    // Holds indexes into `works`, not pointers, because push_back may move the elements.
    QHash<QString, size_t> by_key;
    for (const BookRecord& book : candidates) {
        // The first name takes no part, so spellings that differ only there share a work. folded()
        // drops "|", so the separator cannot occur in either half and blur where the title ends.
        const QString key = folded(book.title) + u'|' + folded(book.author.nom);
        auto found = by_key.constFind(key);
        if (found == by_key.cend()) {
            found = by_key.insert(key, works.size());
            works.push_back({book.title, person_text(book.author), {}});
        }
        // The same edition from another source (same publisher and year, no other ISBN) is one
        // line: what it adds (a cover, an ISBN) goes to the line already there.
        std::vector<BookRecord>& editions = works[*found].editions;
        // An empty ISBN matches any other, two different ones never do. With equal publisher and
        // year, a record without ISBN joins the line of one that has it.
        const auto same = std::find_if(editions.begin(), editions.end(), [&](const BookRecord& e) {
            return folded(e.publisher) == folded(book.publisher) && e.year == book.year
                && (e.isbn.isEmpty() || book.isbn.isEmpty() || isbn13_form(e.isbn) == isbn13_form(book.isbn));
        });
        if (same == editions.end()) {
            editions.push_back(book);
            continue;
        }
        for (const QString& source : book.sources)
            if (!same->sources.contains(source))
                same->sources << source;
        // Other fields stay those of the first record found, so the order of the candidates
        // decides what the line shows. An ISBN gained here also counts when later candidates are
        // compared.
        if (same->cover_url.isEmpty())
            same->cover_url = book.cover_url;
        if (same->isbn.isEmpty())
            same->isbn = book.isbn;
    }
    // Stable, so that works with equally many editions stay in the order found.
    std::stable_sort(works.begin(), works.end(),
                     [](const CandidateWork& a, const CandidateWork& b) { return a.editions.size() > b.editions.size(); });
    return works;
}

std::vector<BookRecord> numbered_candidates(const std::vector<CandidateWork>& works)
{
    // Position 0 here is the candidate numbered 1; any reordering must happen before, in `works`,
    // or numbers and display part ways.
    std::vector<BookRecord> all;
    for (const CandidateWork& work : works)
        all.insert(all.end(), work.editions.begin(), work.editions.end());
    return all;
}

bool fits_query(const BookRecord& candidate, const TitleQuery& query)
{
    // A candidate is rejected only for a year it states: one with no year passes, since nothing
    // contradicts the query.
    if (!query.year.trimmed().isEmpty() && !candidate.year.isEmpty() && candidate.year != query.year.trimmed())
        return false;
    // The folded publisher need only contain the one asked: "gallimard" accepts "Éditions
    // Gallimard", but asking for the longer form rejects plain "Gallimard".
    if (!query.publisher.trimmed().isEmpty() && !candidate.publisher.isEmpty()
        && !folded(candidate.publisher).contains(folded(query.publisher)))
        return false;
    return true;
}
