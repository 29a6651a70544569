#pragma once

#include "lookup/book_record.h"
#include "lookup/polite_fetcher.h"

#include <QByteArray>
#include <QObject>
#include <deque>
#include <functional>

// Looking a book up by its ISBN: the sources asked at once, their answers kept for a month,
// merged into one record, with a cover checked as a picture.

struct LookupSettings {
    bool bnf = true, openlibrary = true, googlebooks = true;
    QString bnf_url, openlibrary_url, covers_url, googlebooks_url; // the services' base addresses
    QString cache_folder;
    int deadline_ms = 20000; // for one ISBN, all sources together
    FetchLimits limits;
};
// The services' addresses (FOLIAN_BNF_URL, FOLIAN_OPENLIBRARY_URL, FOLIAN_COVERS_URL and
// FOLIAN_GOOGLEBOOKS_URL replace them) and the per-user cache folder; every source on.
LookupSettings default_lookup_settings();
// The same with the sources the user turned off in the per-user settings; and their keeping.
LookupSettings user_lookup_settings();
void remember_lookup_sources(const LookupSettings& settings);

// The addresses asked for one ISBN.
QUrl bnf_query_url(const QString& base, const QString& isbn13);
QUrl openlibrary_query_url(const QString& base, const QString& isbn13);
QUrl cover_url(const QString& base, const QString& isbn13);
QUrl googlebooks_query_url(const QString& base, const QString& isbn13);
// True when a thumbnail's address from a Google Books answer may be asked: Google's own hosts
// in https, or the service's own host (a mirror). Any other host or scheme (file:, a machine of
// the home network) is never asked.
bool is_google_thumbnail(const QUrl& thumbnail, const QUrl& service);

// Answers larger than these are dropped.
inline constexpr qint64 largest_record = 4ll * 1024 * 1024;
inline constexpr qint64 largest_cover = 8ll * 1024 * 1024;

// The cover to keep of the bytes a service sent: the bytes themselves when they are a whole
// picture worth keeping; the first picture of an animation; nothing for a placeholder under
// 16 pixels, a picture over 4,000 pixels a side or 40 MB decoded, or a picture cut short.
inline constexpr int largest_cover_side = 4000;
inline constexpr qint64 largest_cover_decoded = 40ll * 1024 * 1024;
QByteArray cover_to_keep(const QByteArray& bytes);

struct LookupResult {
    enum State { found, not_found, offline, failed };
    State state = failed;
    BookRecord book; // merged, when found
    QByteArray cover; // picture bytes, checked; empty when none
    QString reason;  // why it failed, in French
    QStringList log; // answers dropped and why
};

class BookLookup final : public QObject {
public:
    explicit BookLookup(LookupSettings settings, QObject* parent = nullptr);
    // Asks every source on for the ISBN-13; `done` is called once, later, from the event loop.
    // A few ISBNs are asked at once, the others wait their turn: an ISBN's deadline runs from
    // its turn, so a whole shelf scanned in a minute is not cut short.
    void look_up(const QString& isbn13, std::function<void(const LookupResult&)> done);
    // True when no ISBN and no request is waiting or running.
    bool idle() const { return turns_.empty() && asking_ == 0 && fetcher_.waiting() == 0; }
    // Read at each look-up: sources turned off or on take effect at the next ISBN.
    LookupSettings& settings() { return settings_; }

private:
    void ask(const QString& isbn13, std::function<void(const LookupResult&)> done);
    void next_turn();

    LookupSettings settings_;
    PoliteFetcher fetcher_;
    std::deque<std::pair<QString, std::function<void(const LookupResult&)>>> turns_;
    int asking_ = 0;
};

// ISBNs asked at the same time: enough to keep every service busy within the politeness limits.
inline constexpr int isbns_at_once = 3;
