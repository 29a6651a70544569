#pragma once

#include "lookup/source_parsers.h"

#include <QUrl>
#include <vector>

// The online sources of book records, one record each: everything the look-up, the merge, the
// settings' check boxes and the sentence that says where ISBNs go read about a source. A source
// is added here and nowhere else.
struct LookupSource {
    QString key;     // "bnf": its setting "isbn/bnf", its cached answers "bnf-…"
    QString name;    // "BnF", as the list ("Trouvé (BnF)") and the notes ("Notice : BnF") say it
    QString sent_to; // "la BnF": "Les ISBN sont envoyés à la BnF, …"
    const char* url_variable; // the environment variable that replaces its address (a mirror, the tests)
    const char* default_url;
    int rank_french; // its place in the order believed for a French ISBN (978-2, 979-10), 0 first
    int rank_other;  // and for the others
    QByteArray accept; // the Accept header its requests carry, when it needs one
    // The first address asked for an ISBN.
    QUrl (*isbn_url)(const QString& base, const QString& isbn13);
    // Its answers read: the first, then (when it asked for more) the bodies of the addresses it
    // named, an empty body for one that could not be had.
    SourceReading (*read)(const QByteArray& first, const std::vector<QByteArray>* more, const QString& isbn13, const QUrl& base);
    // True when a cover's address from its answer may be asked.
    bool (*cover_allowed)(const QUrl& cover, const QUrl& base);
};

// Every source, in the order for a French ISBN.
const std::vector<LookupSource>& lookup_sources();
// The source named `name` ("BnF") or keyed `key` ("bnf"); null when none is.
const LookupSource* lookup_source(const QString& name_or_key);

// The sources in the order they are believed for an ISBN, by name: the BnF first for a French
// book, Open Library first for the others, Google Books last.
QStringList source_order(const QString& isbn13);
// "Les ISBN sont envoyés à la BnF, au SUDOC et à Open Library", for the keys given.
QString sent_to_sentence(const QStringList& keys);

// The addresses asked for one ISBN.
QUrl bnf_query_url(const QString& base, const QString& isbn13);
QUrl sudoc_query_url(const QString& base, const QString& isbn13);
QUrl sudoc_record_url(const QString& base, const QString& ppn);
QUrl inventaire_query_url(const QString& base, const QString& isbn13);
QUrl openlibrary_query_url(const QString& base, const QString& isbn13);
QUrl cover_url(const QString& base, const QString& isbn13);
QUrl googlebooks_query_url(const QString& base, const QString& isbn13);
// True when a thumbnail's address from a Google Books answer may be asked: Google's own hosts
// in https, or the service's own host (a mirror). Any other host or scheme (file:, a machine of
// the home network) is never asked.
bool is_google_thumbnail(const QUrl& thumbnail, const QUrl& service);

// True when two addresses are of one service: same scheme, host and port.
bool same_service(const QUrl& a, const QUrl& b);
// The address without its trailing slashes.
QString without_trailing_slash(QString url);
