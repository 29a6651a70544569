/*
 * Sends a title query to the sources that are on, gathers their answers by work and hands the
 * caller a single result; covers are fetched separately. A search turns the settings into a list
 * of sources, answers each from the cache folder or through the fetcher, and counts them down in a
 * shared block until the last one groups the records. Both routes end in the same reader, so a
 * kept answer is parsed again like a new one. Tickets tie pending work to its search: cancelling
 * replaces the search's ticket, while covers have their own.
 */
#include "lookup/title_search.h"

#include "lookup/answer_cache.h"

#include <QCryptographicHash>
#include <QTimer>
#include <memory>

namespace {

// Any address becomes a name of fixed length: SHA-1 gives 40 hexadecimal digits, of which the
// first 24 follow "search-". Covers are named here too, so only their address tells them from
// queries.
QString cache_key(const QUrl& url)
{
    return QStringLiteral("search-") + QString::fromLatin1(QCryptographicHash::hash(url.toEncoded(), QCryptographicHash::Sha1).toHex().left(24));
}

struct Asked {
    QString key; // the source's
    QString name;
    QUrl url, base;
    std::function<ParsedAnswer(const QByteArray&)> read;
};

} // namespace

QStringList search_source_keys(const LookupSettings& settings)
{
    QStringList keys;
    // This order carries through: it fixes each source's slot in the search, then the order of the
    // records given to group_by_work.
    for (const char* key : {"bnf", "sudoc", "openlibrary"})
        if (settings.on(QString::fromLatin1(key)))
            keys << QString::fromLatin1(key);
    return keys;
}

TitleSearch::TitleSearch(LookupSettings settings, QObject* parent)
    : QObject(parent), settings_(std::move(settings)), fetcher_(program_fetcher()), covers_ticket_(fetcher_.new_ticket())
{
    fetcher_.set_limits(settings_.limits);
}

TitleSearch::~TitleSearch()
{
    // The fetcher outlives this search: what it still has of ours must never call back.
    fetcher_.cancel(ticket_);
    fetcher_.cancel(covers_ticket_);
}

void TitleSearch::cancel()
{
    fetcher_.cancel(ticket_);
    // Cancelling in the fetcher does not reach cached answers already queued on a timer; they
    // compare their ticket with this one and drop out once it has changed.
    ticket_ = fetcher_.new_ticket();
}

namespace {

// Each source the search asks, with its address for the query and the reading of its answer.
std::vector<Asked> sources_to_ask(const LookupSettings& settings, const TitleQuery& query)
{
    const QString covers = settings.url(QStringLiteral("covers"));
    std::vector<Asked> asked;
    for (const QString& key : search_source_keys(settings)) {
        // The last branch takes whatever key is neither of the first two, so a key added to
        // search_source_keys needs its own branch here.
        if (key == u"bnf")
            asked.push_back({key, QStringLiteral("BnF"), bnf_search_url(settings.url(key), query), QUrl(settings.url(key)),
                             [](const QByteArray& body) { return parse_sru_search(body, QStringLiteral("BnF")); }});
        else if (key == u"sudoc")
            asked.push_back({key, QStringLiteral("SUDOC"), sudoc_search_url(settings.url(QStringLiteral("sudoc_sru")), query),
                             QUrl(settings.url(QStringLiteral("sudoc_sru"))), [query](const QByteArray& body) {
                                 // The SUDOC is asked for the title and author only: year and publisher are checked here.
                                 ParsedAnswer answer = parse_sru_search(body, QStringLiteral("SUDOC"));
                                 // `query` is captured by copy because this runs when the answer
                                 // arrives, after sources_to_ask has returned.
                                 std::erase_if(answer.records, [&](const BookRecord& b) { return !fits_query(b, query); });
                                 return answer;
                             }});
        else
            asked.push_back({key, QStringLiteral("Open Library"), openlibrary_search_url(settings.url(key), query),
                             QUrl(settings.url(key)),
                             [covers](const QByteArray& body) { return parse_openlibrary_search(body, covers); }});
    }
    return asked;
}

} // namespace

void TitleSearch::search(const TitleQuery& query, std::function<void(const SearchResult&)> done)
{
    cancel();
    const int ticket = ticket_;
    const std::vector<Asked> asked = sources_to_ask(settings_, query);
    struct Gathering {
        // Answers may arrive in any order; a slot for each source keeps the order of the records
        // the same from one search to the next.
        std::vector<std::vector<BookRecord>> found; // by source, in the order asked
        SearchResult result;
        int left = 0;
        std::function<void(const SearchResult&)> done;
    };
    auto gathering = std::make_shared<Gathering>();
    gathering->found.resize(asked.size());
    gathering->left = int(asked.size());
    gathering->result.asked = int(asked.size());
    gathering->done = std::move(done);
    // Must run exactly once for each source, whether it answered or failed. With three sources,
    // `left` goes 3, 2, 1, 0 and only the third call groups and reports; a path that skipped it
    // would leave the caller waiting.
    auto one_done = [gathering] {
        if (--gathering->left > 0)
            return;
        std::vector<BookRecord> all;
        for (const auto& records : gathering->found)
            all.insert(all.end(), records.begin(), records.end());
        gathering->result.works = group_by_work(all);
        gathering->done(gathering->result);
    };
    // With no source, nothing would ever bring the count down, so the empty result is sent from
    // here, through the event loop as for cached answers.
    if (asked.empty()) {
        QTimer::singleShot(0, this, [gathering] { gathering->done(gathering->result); });
        return;
    }
    const QString cache = settings_.cache_folder;
    for (size_t i = 0; i < asked.size(); ++i) {
        const Asked source = asked[i];
        const QString key = cache_key(source.url);
        auto read = [gathering, source, i, cache, key, one_done](const QByteArray& body, bool from_network) {
            ParsedAnswer answer = source.read(body);
            gathering->result.log << answer.notes;
            // An answer with something dropped is logged and not kept, so the next search asks the
            // source again; the records it did give are still used. A cached answer is not written
            // back.
            if (!answer.dropped.isEmpty())
                gathering->result.log << answer.dropped;
            else if (from_network)
                keep_answer(cache, key, body);
            gathering->found[i] = std::move(answer.records);
            one_done();
        };
        if (const auto kept = cached_answer(cache, key)) {
            QTimer::singleShot(0, this, [this, ticket, read, body = *kept] {
                if (ticket == ticket_)
                    read(body, false);
            });
            continue;
        }
        // A failure still counts as this source's turn. Only `unreachable` feeds none_reached(); a
        // kind not named below simply adds no records.
        fetcher_.fetch(FetchRequest{source.url, largest_record, source.base, {}, ticket},
                       [gathering, source, read, one_done](const FetchResult& r) {
                           if (r.kind == FetchResult::ok) {
                               read(r.body, true);
                               return;
                           }
                           if (r.kind == FetchResult::unreachable)
                               ++gathering->result.unreachable;
                           else if (r.kind == FetchResult::failed)
                               gathering->result.log << source.name + QStringLiteral(" : ") + r.reason;
                           one_done();
                       });
    }
}

void TitleSearch::fetch_cover(const BookRecord& candidate, std::function<void(const QByteArray&)> done)
{
    const QUrl url(candidate.cover_url);
    const QUrl covers(settings_.url(QStringLiteral("covers")));
    // The cover's address comes from a candidate record, so it is fetched only when it belongs to
    // the configured covers service.
    if (candidate.cover_url.isEmpty() || !same_service(url, covers)) {
        QTimer::singleShot(0, this, [done] { done({}); });
        return;
    }
    const QString cache = settings_.cache_folder;
    const QString key = cache_key(url);
    if (const auto kept = cached_answer(cache, key)) {
        QTimer::singleShot(0, this, [done, bytes = *kept] { done(bytes); });
        return;
    }
    fetcher_.fetch(FetchRequest{url, largest_cover, covers, {}, covers_ticket_}, [done, cache, key](const FetchResult& r) {
        const QByteArray kept = r.kind == FetchResult::ok ? cover_to_keep(r.body) : QByteArray();
        // A cover that is not found is stored as empty bytes, while other failures store nothing
        // and are tried again at the next request.
        if (r.kind == FetchResult::ok || r.kind == FetchResult::not_found)
            keep_answer(cache, key, kept);
        done(kept);
    });
}
