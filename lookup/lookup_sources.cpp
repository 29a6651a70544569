/*
 * Holds the table of online sources and what is derived from it: the search by name or key, the
 * order of belief for an ISBN, and the sentence that says where ISBNs go. Each row joins the
 * function that builds a source's first address, the one that reads its answers and the one that
 * judges its cover addresses. A reader gives back an answer, or further addresses in `more`, whose
 * bodies are then handed to a second call of the same reader. The rest builds and compares
 * addresses.
 */
#include "lookup/lookup_sources.h"

#include "catalogue/isbn.h"

#include <QUrlQuery>

namespace {

// Wraps a finished answer with no further address to ask.
SourceReading only(ParsedAnswer answer) { return SourceReading{std::move(answer), {}}; }

// Refuses whatever address it is given, so that a row without covers still has a function to call
// instead of a null pointer.
bool no_cover(const QUrl&, const QUrl&) { return false; }

// A source that answers an ISBN in one request.
template <ParsedAnswer (*parse)(const QByteArray&, const QString&)>
SourceReading read_single(const QByteArray& body, const std::vector<QByteArray>*, const QString& isbn13, const QUrl&)
{
    // The parser is a template argument, so each instance is a plain function that fits the
    // LookupSource::read pointer; a lambda capturing the parser would not convert to one.
    return only(parse(body, isbn13));
}

SourceReading read_sudoc(const QByteArray& first, const std::vector<QByteArray>* more, const QString& isbn13, const QUrl& base)
{
    // A null `more` means the first call, where `first` is the list of PPNs. Any vector, even an
    // empty one, means the second, where only the records in it are read.
    if (more)
        return only(parse_sudoc_records(*more, isbn13));
    const SudocPpns ppns = parse_sudoc_ppns(first);
    SourceReading reading;
    reading.answer.dropped = ppns.dropped;
    // One address for each PPN. With none, `more` stays empty and the reading ends here, with the
    // reason in `dropped` if there was one.
    for (const QString& ppn : ppns.ppns)
        reading.more.push_back(sudoc_record_url(base.toString(), ppn));
    return reading;
}

// Rows are filled by position, so they must follow the order of LookupSource's members; the two
// numbers are rank_french, then rank_other. The rows themselves must stay in rank_french order,
// which lookup_sources() promises to its callers.
std::vector<LookupSource> all_sources()
{
    return {
        {QStringLiteral("bnf"), QStringLiteral("BnF"), QStringLiteral("la BnF"), "FOLIAN_BNF_URL",
         "https://catalogue.bnf.fr/api/SRU", 0, 2, {}, bnf_query_url, read_single<parse_bnf_answer>, no_cover},
        {QStringLiteral("sudoc"), QStringLiteral("SUDOC"), QStringLiteral("le SUDOC"), "FOLIAN_SUDOC_URL",
         "https://www.sudoc.fr", 1, 3, QByteArrayLiteral("application/json"), sudoc_query_url, read_sudoc, no_cover},
        {QStringLiteral("inventaire"), QStringLiteral("Inventaire"), QStringLiteral("Inventaire"), "FOLIAN_INVENTAIRE_URL",
         "https://inventaire.io", 2, 1, {}, inventaire_query_url, read_inventaire,
         [](const QUrl& cover, const QUrl& base) { return same_service(cover, base) && cover.path().startsWith(u"/img/"); }},
        {QStringLiteral("openlibrary"), QStringLiteral("Open Library"), QStringLiteral("Open Library"), "FOLIAN_OPENLIBRARY_URL",
         "https://openlibrary.org", 3, 0, {}, openlibrary_query_url, read_single<parse_openlibrary_answer>, no_cover},
        {QStringLiteral("googlebooks"), QStringLiteral("Google Books"), QStringLiteral("Google Books"), "FOLIAN_GOOGLEBOOKS_URL",
         "https://www.googleapis.com/books/v1/volumes", 4, 4, {}, googlebooks_query_url, read_single<parse_googlebooks_answer>,
         is_google_thumbnail},
    };
}

} // namespace

const std::vector<LookupSource>& lookup_sources()
{
    // Built at the first call and not changed afterwards, so pointers into it, such as those
    // lookup_source returns, stay valid.
    static const std::vector<LookupSource> sources = all_sources();
    return sources;
}

// The comparison is exact, case included: "bnf" and "BnF" are found, "BNF" gives null.
const LookupSource* lookup_source(const QString& name_or_key)
{
    for (const LookupSource& source : lookup_sources())
        if (source.key == name_or_key || source.name == name_or_key)
            return &source;
    return nullptr;
}

QStringList source_order(const QString& isbn13)
{
    const bool french = is_french_isbn(isbn13);
    std::vector<const LookupSource*> sources;
    for (const LookupSource& source : lookup_sources())
        sources.push_back(&source);
    // Pointers are sorted because the table is shared and constant. For a book that is not French
    // the ranks give Open Library, Inventaire, BnF, SUDOC, Google Books.
    std::stable_sort(sources.begin(), sources.end(), [french](const LookupSource* a, const LookupSource* b) {
        return french ? a->rank_french < b->rank_french : a->rank_other < b->rank_other;
    });
    QStringList names;
    // merge_records compares these names with the first entry of a record's `sources`: a parser
    // that wrote another spelling would have its records left out.
    for (const LookupSource* source : sources)
        names << source->name;
    return names;
}

// Places come in the order of the table, not of `keys`, and an unknown key is ignored.
QString sent_to_sentence(const QStringList& keys)
{
    QStringList places;
    for (const LookupSource& source : lookup_sources())
        if (keys.contains(source.key)) {
            // "à le SUDOC" is said "au SUDOC".
            const QString& to = source.sent_to;
            places << (to.startsWith(QStringLiteral("le ")) ? QStringLiteral("au ") + to.mid(3) : QStringLiteral("à ") + to);
        }
    if (places.isEmpty())
        return QStringLiteral("Aucune source n'est choisie : les ISBN ne sont envoyés nulle part");
    // The last place is taken off so that "et" can precede it: three places give "à la BnF, au
    // SUDOC et à Open Library", and a single one stands alone.
    const QString last = places.takeLast();
    return QStringLiteral("Les ISBN sont envoyés ")
        + (places.isEmpty() ? last : places.join(QStringLiteral(", ")) + QStringLiteral(" et ") + last);
}

bool same_service(const QUrl& a, const QUrl& b)
{
    return a.scheme() == b.scheme() && a.host() == b.host() && a.port() == b.port();
}

QString without_trailing_slash(QString url)
{
    while (url.endsWith(u'/'))
        url.chop(1);
    return url;
}

QUrl bnf_query_url(const QString& base, const QString& isbn13)
{
    QString query = QStringLiteral("bib.isbn all \"%1\"").arg(isbn13);
    // The book may be catalogued under its ten-digit ISBN, so that one is asked too. A 979 number
    // has no such form, and the query then keeps its single clause.
    if (const QString isbn10 = isbn10_form(isbn13); !isbn10.isEmpty())
        query += QStringLiteral(" or bib.isbn all \"%1\"").arg(isbn10);
    QUrl url(without_trailing_slash(base));
    QUrlQuery items;
    items.addQueryItem(QStringLiteral("version"), QStringLiteral("1.2"));
    items.addQueryItem(QStringLiteral("operation"), QStringLiteral("searchRetrieve"));
    // Spaces and quotes become %20 and %22 here; addQueryItem keeps such sequences as they are, so
    // they are not encoded twice.
    items.addQueryItem(QStringLiteral("query"), QString::fromLatin1(QUrl::toPercentEncoding(query)));
    items.addQueryItem(QStringLiteral("recordSchema"), QStringLiteral("unimarcxchange"));
    items.addQueryItem(QStringLiteral("maximumRecords"), QStringLiteral("5"));
    url.setQuery(items);
    return url;
}

QUrl sudoc_query_url(const QString& base, const QString& isbn13)
{
    return QUrl(without_trailing_slash(base) + QStringLiteral("/services/isbn2ppn/") + isbn13);
}

QUrl sudoc_record_url(const QString& base, const QString& ppn)
{
    return QUrl(without_trailing_slash(base) + QStringLiteral("/%1.xml").arg(ppn));
}

QUrl inventaire_query_url(const QString& base, const QString& isbn13)
{
    return inventaire_entities_url(base, {QStringLiteral("isbn:") + isbn13}, inventaire_first_relatives);
}

QUrl openlibrary_query_url(const QString& base, const QString& isbn13)
{
    return QUrl(without_trailing_slash(base) + QStringLiteral("/api/books?bibkeys=ISBN:%1&format=json&jscmd=data").arg(isbn13));
}

bool is_google_thumbnail(const QUrl& thumbnail, const QUrl& service)
{
    if (!thumbnail.isValid() || (thumbnail.scheme() != u"https" && thumbnail.scheme() != u"http"))
        return false;
    // The service's own host (a mirror, the tests' local server), or Google's, in https.
    if (same_service(thumbnail, service))
        return true;
    const QString host = thumbnail.host().toLower();
    // The leading dot keeps the match to real subdomains: "notgoogle.com" ends with "google.com"
    // but not with ".google.com".
    return thumbnail.scheme() == u"https"
        && (host == u"books.google.com" || host.endsWith(u".google.com") || host.endsWith(u".googleusercontent.com"));
}

QUrl cover_url(const QString& base, const QString& isbn13)
{
    // Without default=false the service answers a 1x1 placeholder instead of a 404.
    return QUrl(without_trailing_slash(base) + QStringLiteral("/b/isbn/%1-L.jpg?default=false").arg(isbn13));
}

QUrl googlebooks_query_url(const QString& base, const QString& isbn13)
{
    // The base already ends with the collection's path, as in ".../v1/volumes", so only the query
    // is added.
    return QUrl(without_trailing_slash(base) + QStringLiteral("?q=isbn:%1").arg(isbn13));
}
