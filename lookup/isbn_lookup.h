#pragma once

#include "lookup/book_record.h"
#include "lookup/lookup_sources.h"
#include "lookup/polite_fetcher.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QSet>
#include <deque>
#include <functional>
#include <map>
#include <memory>

// Looking a book up by its ISBN: the sources of lookup_sources.h asked at once, their answers
// kept for a month, merged into one record, with a cover checked as a picture.

struct LookupSettings {
    // The services' base addresses by source key, with "covers" (Open Library's covers) and
    // "sudoc_sru" (the SUDOC's search).
    std::map<QString, QString> urls;
    QSet<QString> off; // the keys of the sources turned off
    QString cache_folder;
    int deadline_ms = 20000; // for one ISBN, all sources together
    FetchLimits limits; // set on the program's fetcher when a look-up or a search is made

    bool on(const QString& key) const { return !off.contains(key); }
    QString url(const QString& key) const;
    // The keys of the sources on, in the table's order.
    QStringList keys_on() const;
};
// The services' addresses (FOLIAN_BNF_URL, FOLIAN_SUDOC_URL, FOLIAN_INVENTAIRE_URL,
// FOLIAN_OPENLIBRARY_URL, FOLIAN_COVERS_URL, FOLIAN_GOOGLEBOOKS_URL and FOLIAN_SUDOC_SRU_URL
// replace them) and the per-user cache folder; every source on.
LookupSettings default_lookup_settings();
// Those environment variables, every one.
QStringList service_url_variables();
// The same with the sources the user turned off in the per-user settings; and their keeping.
LookupSettings user_lookup_settings();
void remember_lookup_sources(const LookupSettings& settings);

// Answers larger than these are dropped.
inline constexpr qint64 largest_record = 4ll * 1024 * 1024;
inline constexpr qint64 largest_cover = 8ll * 1024 * 1024;

// The cover to keep of the bytes a service sent: the bytes themselves when they are a whole
// picture worth keeping; the first picture of an animation; nothing for a placeholder under
// 16 pixels, a picture over 4,000 pixels a side or 40 MB decoded, or a picture cut short.
inline constexpr int largest_cover_side = 4000;
inline constexpr qint64 largest_cover_decoded = 40ll * 1024 * 1024;
QByteArray cover_to_keep(const QByteArray& bytes);
// What its header and its end say of a picture before anything is decoded (a picture chosen by
// the user is judged the same way): too large to decode at each display (its size given), or a
// JPEG or PNG cut short, which would decode in part without a word.
enum class PictureFault { none, too_large, cut_short };
PictureFault picture_fault(const QByteArray& bytes, QSize* size = nullptr);

struct LookupResult {
    // found: at least one source knows the book; not_found: every source asked said it does not;
    // offline: none knows it and one could not be reached (asked again later); failed: none
    // knows it and one answered wrongly (its reason).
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
    ~BookLookup() override;
    // Asks every source on for the ISBN-13; `done` is called once, later, from the event loop,
    // unless the ISBN is cancelled first. A few ISBNs are asked at once, the others wait their
    // turn: an ISBN's deadline runs from its turn, so a whole shelf scanned in a minute is not
    // cut short; at its deadline its requests are taken back.
    void look_up(const QString& isbn13, std::function<void(const LookupResult&)> done);
    // The ISBN's requests, waiting or under way, are taken back; its `done` is never called.
    void cancel(const QString& isbn13);
    void cancel_all();
    // True when no ISBN and no request is waiting or running.
    bool idle() const { return turns_.empty() && asking_.isEmpty(); }
    // Read at each look-up: sources turned off or on take effect at the next ISBN.
    LookupSettings& settings() { return settings_; }

    struct Pending;

private:
    void ask(const QString& isbn13, std::function<void(const LookupResult&)> done);
    void ask_source(const std::shared_ptr<Pending>& pending, const LookupSource& source);
    void source_done(const std::shared_ptr<Pending>& pending);
    // One address of a source, from the cache or the network: `got` is given its body, or the
    // fetch's failure, and whether it came from the network.
    void get_answer(const std::shared_ptr<Pending>& pending, const LookupSource& source, const QUrl& base, const QUrl& url,
                    const QString& key, std::function<void(const FetchResult&, bool from_network)> got);
    // What a source said, once all its answers are in; or why it could not be asked.
    void source_answered(const std::shared_ptr<Pending>& pending, const ParsedAnswer& answer);
    void source_failed(const std::shared_ptr<Pending>& pending, const LookupSource& source, const FetchResult& result);
    void last_resort_cover(const std::shared_ptr<Pending>& pending);
    void finish(const std::shared_ptr<Pending>& pending, bool deadline_passed);
    // The ISBN's work is over: its deadline and its requests dropped, its place freed.
    void end(const std::shared_ptr<Pending>& pending);
    void next_turn();

    LookupSettings settings_;
    PoliteFetcher& fetcher_; // the program's
    std::deque<std::pair<QString, std::function<void(const LookupResult&)>>> turns_;
    QHash<QString, std::shared_ptr<Pending>> asking_;
};

// ISBNs asked at the same time: enough to keep every service busy within the politeness limits.
inline constexpr int isbns_at_once = 3;
