/*
 * Looks books up by ISBN-13 and gives each caller one merged record with a checked cover. Requests
 * queue in turns_, and next_turn moves a few at a time into asking_, where ask starts the deadline
 * and puts the question to the sources that are on. Their answers come back through
 * source_answered or source_failed into one shared Pending, and source_done counts them down. When
 * the count reaches zero, last_resort_cover may try one more address, then finish judges the
 * outcome and calls the caller back. The deadline can call finish earlier, so a callback that
 * arrives late must respect the finished flag.
 */
#include "lookup/isbn_lookup.h"

#include "lookup/answer_cache.h"
#include "lookup/merge_records.h"
#include "platform/user_settings.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QStandardPaths>
#include <QTimer>

// One ISBN being looked up: what each source has said so far.
struct BookLookup::Pending {
    QString isbn13;
    std::function<void(const LookupResult&)> done;
    int ticket = 0; // its requests, taken back together
    // At most one record from each source, its first; merge_records makes one book of them.
    std::vector<BookRecord> answers;
    QStringList log;
    int outstanding = 0; // sources, and Open Library's cover, not yet answered
    // These count sources only: the separate request for Open Library's cover is in `outstanding`
    // but not here, so a missing cover cannot change the verdict on the book.
    int asked = 0, unreachable = 0, not_found = 0;
    int refused = 0; // sources that refused the request itself (a 400): they say nothing of the book
    // The first failure met is the one shown to the user; later ones go to the log alone.
    QString failure;
    // Holds only what cover_to_keep has passed.
    QByteArray cover;
    bool finished = false;
    // A child of the BookLookup; null once end() has run.
    QTimer* deadline = nullptr;
};

namespace {

// A variable set to an empty text counts as unset and gives the fallback.
QString setting_or(const char* variable, const char* fallback)
{
    const QString value = qEnvironmentVariable(variable);
    return value.isEmpty() ? QString::fromLatin1(fallback) : value;
}

QString source_setting(const QString& key) { return QStringLiteral("isbn/") + key; }

// A follow-up address's answer in the cache: by the source and a digest of the address.
QString cache_key_of(const LookupSource& source, const QUrl& url)
{
    // SHA-1 gives 40 hexadecimal digits, of which 24 are kept, so the key stays short however long
    // the address is. The source's key in front keeps two sources apart even for the same address.
    return source.key + u'-' + QString::fromLatin1(QCryptographicHash::hash(url.toEncoded(), QCryptographicHash::Sha1).toHex().left(24));
}

} // namespace

// An unknown key gives an empty text and adds nothing to the map.
QString LookupSettings::url(const QString& key) const
{
    const auto found = urls.find(key);
    return found == urls.end() ? QString() : found->second;
}

QStringList LookupSettings::keys_on() const
{
    QStringList keys;
    for (const LookupSource& source : lookup_sources())
        if (on(source.key))
            keys << source.key;
    return keys;
}

QStringList service_url_variables()
{
    // These two services are not rows of the sources' table, so they are named by hand; the names
    // must match those read in default_lookup_settings.
    QStringList variables{QStringLiteral("FOLIAN_COVERS_URL"), QStringLiteral("FOLIAN_SUDOC_SRU_URL")};
    for (const LookupSource& source : lookup_sources())
        variables << QString::fromLatin1(source.url_variable);
    return variables;
}

LookupSettings default_lookup_settings()
{
    LookupSettings settings;
    for (const LookupSource& source : lookup_sources())
        settings.urls[source.key] = setting_or(source.url_variable, source.default_url);
    settings.urls[QStringLiteral("covers")] = setting_or("FOLIAN_COVERS_URL", "https://covers.openlibrary.org");
    settings.urls[QStringLiteral("sudoc_sru")] = setting_or("FOLIAN_SUDOC_SRU_URL", "https://www.sudoc.abes.fr/cbs/sru/");
    settings.cache_folder = QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).filePath(QStringLiteral("isbn"));
    return settings;
}

LookupSettings user_lookup_settings()
{
    LookupSettings settings = default_lookup_settings();
    const QSettings user = user_settings();
    // A source with no stored choice counts as on, so one newly added to the table is asked until
    // the user turns it off.
    for (const LookupSource& source : lookup_sources())
        if (!user.value(source_setting(source.key), true).toBool())
            settings.off.insert(source.key);
    return settings;
}

void remember_lookup_sources(const LookupSettings& settings)
{
    QSettings user = user_settings();
    // Sources that are on are written too: a source turned back on must replace the false stored
    // earlier.
    for (const LookupSource& source : lookup_sources())
        user.setValue(source_setting(source.key), settings.on(source.key));
}

PictureFault picture_fault(const QByteArray& bytes, QSize* size)
{
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    // The size the header announces is judged before anything is decoded: a 122 KB PNG may say 5600 x 5600.
    const QSize announced = reader.size();
    // Given to the caller even when a fault follows, so that a message can state it; it is invalid
    // when the header could not be read.
    if (size)
        *size = announced;
    // Four bytes a pixel are assumed. A 4000 x 4000 picture respects the side limit but needs
    // 64,000,000 bytes, over the 41,943,040 allowed, while 3200 x 3200 needs 40,960,000 and
    // passes. An unreadable size is not a fault here: cover_to_keep refuses it itself.
    if (announced.isValid()
        && (announced.width() > largest_cover_side || announced.height() > largest_cover_side
            || qint64(announced.width()) * announced.height() * 4 > largest_cover_decoded))
        return PictureFault::too_large;
    // A picture cut short decodes in part without a word: its end marker must be there.
    const QByteArray format = reader.format();
    // A JPEG must finish with its end marker, trailing white space aside; for a PNG the name of
    // its closing chunk is enough anywhere in the bytes. Other formats get no such check.
    if ((format == "jpeg" && !bytes.trimmed().endsWith("\xFF\xD9")) || (format == "png" && !bytes.contains("IEND")))
        return PictureFault::cut_short;
    return PictureFault::none;
}

QByteArray cover_to_keep(const QByteArray& bytes)
{
    QSize size;
    // Both sides must reach 16 pixels: 16 x 16 is kept, 200 x 15 is not.
    if (picture_fault(bytes, &size) != PictureFault::none || !size.isValid() || size.width() < 16 || size.height() < 16)
        return {};
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    const bool animated = reader.supportsAnimation() && reader.imageCount() > 1;
    // Decoded even when the original bytes will be returned, since a good header does not prove
    // that the picture can be read.
    const QImage first = reader.read();
    if (first.isNull())
        return {};
    if (!animated)
        return bytes;
    // An animation keeps its first picture only.
    QByteArray still;
    QBuffer out(&still);
    out.open(QIODevice::WriteOnly);
    return first.save(&out, "PNG") ? still : QByteArray();
}

BookLookup::BookLookup(LookupSettings settings, QObject* parent)
    : QObject(parent), settings_(std::move(settings)), fetcher_(program_fetcher())
{
    // The limits go to the fetcher the whole program shares, not to one of this object's own.
    fetcher_.set_limits(settings_.limits);
}

// The callbacks given to the shared fetcher hold `this`, so the requests must be taken back before
// the object goes.
BookLookup::~BookLookup() { cancel_all(); }

void BookLookup::look_up(const QString& isbn13, std::function<void(const LookupResult&)> done)
{
    // Every request passes through the queue, even when a place is free, so next_turn alone
    // decides what starts.
    turns_.emplace_back(isbn13, std::move(done));
    next_turn();
}

void BookLookup::cancel(const QString& isbn13)
{
    // Removes every waiting turn for this ISBN, duplicates included. If none was being asked, no
    // place is freed and nothing more is to be done.
    std::erase_if(turns_, [&](const auto& turn) { return turn.first == isbn13; });
    // A copy of the shared pointer, which keeps the Pending alive after end() removes it from
    // asking_.
    const std::shared_ptr<Pending> pending = asking_.value(isbn13);
    if (!pending)
        return;
    end(pending);
    next_turn();
}

void BookLookup::end(const std::shared_ptr<Pending>& pending)
{
    // Set before anything else: answers read from the cache are not under the ticket and can still
    // arrive, and this flag is what makes them harmless.
    pending->finished = true;
    pending->deadline->stop();
    pending->deadline->deleteLater(); // it may be the one calling: gone once its call is over
    pending->deadline = nullptr;
    // What is still under way for this ISBN is of no use now, and must not hold a place.
    fetcher_.cancel(pending->ticket);
    asking_.remove(pending->isbn13);
}

void BookLookup::cancel_all()
{
    // The queue is emptied first, otherwise each cancel below would start a waiting ISBN through
    // next_turn. The loop then runs over a copy of the keys, as cancel removes entries from
    // asking_.
    turns_.clear();
    for (const QString& isbn13 : asking_.keys())
        cancel(isbn13);
}

void BookLookup::next_turn()
{
    // With five ISBNs given at once, three are asked and two wait until a finish or a cancel frees
    // a place.
    while (asking_.size() < isbns_at_once && !turns_.empty()) {
        auto [isbn13, done] = std::move(turns_.front());
        turns_.pop_front();
        if (asking_.contains(isbn13)) { // asked twice at once: the second waits for the first
            turns_.emplace_back(isbn13, std::move(done));
            // Without this stop, a queue holding only that duplicate would be taken and put back
            // forever, as the first cannot end while this loop runs.
            break;
        }
        ask(isbn13, std::move(done));
    }
}

void BookLookup::finish(const std::shared_ptr<Pending>& pending, bool deadline_passed)
{
    // The deadline and the last answer can both lead here; the first to come wins, and `done` is
    // called once.
    if (pending->finished)
        return;
    // The place is freed before `done` is called, so a callback may ask for the same ISBN again at
    // once.
    end(pending);
    LookupResult result;
    result.log = pending->log;
    for (const QString& line : pending->log)
        qWarning().noquote() << "ISBN" << pending->isbn13 << ":" << line;
    // Answers in hand outweigh the deadline: if two sources out of five have replied when time
    // runs out, the book is found from those two.
    if (!pending->answers.empty()) {
        result.state = LookupResult::found;
        result.book = merge_records(pending->isbn13, pending->answers);
        result.cover = pending->cover;
    } else if (deadline_passed) {
        // The state stays at its default, failed, in the branches that set only a reason. The
        // division turns 20000 ms into 20 s.
        result.reason = QStringLiteral("pas de réponse en %1 s").arg(settings_.deadline_ms / 1000);
    } else if (pending->asked > 0 && pending->not_found > 0 && pending->not_found + pending->refused == pending->asked) {
        // Refusals are set aside as long as one source really said "unknown": of five asked, four
        // unknown and one refused gives not_found. Four unknown and one unreachable gives offline,
        // and four unknown and one dropped answer gives failed with its reason.
        result.state = LookupResult::not_found;
    } else if (pending->unreachable > 0) {
        // Some source could not be reached: the book may be known there, it is asked again later.
        result.state = LookupResult::offline;
    } else {
        // With no source on, nothing was asked and no failure was noted, hence the fallback text.
        result.reason = pending->failure.isEmpty() ? QStringLiteral("aucune source n'est choisie") : pending->failure;
    }
    const auto done = std::move(pending->done);
    done(result);
    next_turn();
}

void BookLookup::ask(const QString& isbn13, std::function<void(const LookupResult&)> done)
{
    auto pending = std::make_shared<Pending>();
    pending->isbn13 = isbn13;
    pending->done = std::move(done);
    pending->ticket = fetcher_.new_ticket();
    asking_.insert(isbn13, pending);

    std::vector<const LookupSource*> sources;
    for (const LookupSource& source : lookup_sources())
        if (settings_.on(source.key))
            sources.push_back(&source);
    const bool openlibrary_cover = settings_.on(QStringLiteral("openlibrary"));
    // The whole count is set before the first request leaves, so an early answer cannot bring it
    // to zero too soon. Three sources on, Open Library among them, make 4: three records and one
    // cover.
    pending->outstanding = int(sources.size()) + (openlibrary_cover ? 1 : 0);
    pending->asked = int(sources.size());
    // Made before the early return below, because end() uses the timer without testing it.
    pending->deadline = new QTimer(this);
    pending->deadline->setSingleShot(true);
    connect(pending->deadline, &QTimer::timeout, this, [this, pending] { finish(pending, true); });
    pending->deadline->start(settings_.deadline_ms);
    if (pending->outstanding == 0) {
        // Put off to the event loop, so that `done` is not called from inside look_up.
        QTimer::singleShot(0, this, [this, pending] { finish(pending, false); });
        return;
    }
    for (const LookupSource* source : sources)
        ask_source(pending, *source);

    if (openlibrary_cover) {
        const QString cache = settings_.cache_folder;
        const QString key = QStringLiteral("cover-") + isbn13;
        // Shared by the cache and the network. A cover from the network is stored as judged, so a
        // picture refused by cover_to_keep is stored as empty, like a 404; one read from the cache
        // is not written back.
        auto take = [this, pending, cache, key](const QByteArray& bytes, bool from_network) {
            const QByteArray kept = cover_to_keep(bytes);
            if (!kept.isEmpty())
                pending->cover = kept;
            else if (!bytes.isEmpty())
                pending->log << QStringLiteral("Open Library : la couverture n'est pas une image entière d'une taille raisonnable");
            if (from_network)
                keep_answer(cache, key, kept);
            source_done(pending);
        };
        // An empty answer in the cache means "no cover" and also spares the request.
        if (const auto kept = cached_answer(cache, key)) {
            QTimer::singleShot(0, this, [take, bytes = *kept] { take(bytes, false); });
        } else {
            const QUrl base(settings_.url(QStringLiteral("covers")));
            fetcher_.fetch(FetchRequest{cover_url(base.toString(), isbn13), largest_cover, base, {}, pending->ticket},
                           [this, pending, take](const FetchResult& r) {
                               if (r.kind == FetchResult::ok)
                                   take(r.body, true);
                               else if (r.kind == FetchResult::not_found)
                                   take(QByteArray(), true); // no cover: not asked again this month
                               else {
                                   if (r.kind == FetchResult::failed)
                                       pending->log << QStringLiteral("Open Library (couverture) : ") + r.reason;
                                   // Nothing is stored, so the cover is asked for again at the
                                   // next look-up, but it must still be counted or the ISBN would
                                   // wait for its deadline.
                                   source_done(pending);
                               }
                           });
        }
    }
}

void BookLookup::get_answer(const std::shared_ptr<Pending>& pending, const LookupSource& source, const QUrl& base, const QUrl& url,
                            const QString& key, std::function<void(const FetchResult&, bool from_network)> got)
{
    if (const auto kept = cached_answer(settings_.cache_folder, key)) {
        // An empty answer kept is a 404 kept: the source does not know the book.
        const FetchResult r{kept->isEmpty() ? FetchResult::not_found : FetchResult::ok, *kept, {}};
        // Delivered from the event loop, so callers get a kept answer after this method has
        // returned. With `this` as context, it is dropped if the BookLookup is destroyed first.
        QTimer::singleShot(0, this, [got, r] { got(r, false); });
        return;
    }
    fetcher_.fetch(FetchRequest{url, largest_record, base, source.accept, pending->ticket}, [got](const FetchResult& r) { got(r, true); });
}

void BookLookup::source_answered(const std::shared_ptr<Pending>& pending, const ParsedAnswer& answer)
{
    pending->log << answer.notes;
    // One record is enough to count as known. No record and no reason for dropping one means the
    // source does not know the book; a dropped answer is a failure, so it must not count as
    // "unknown".
    if (!answer.records.empty())
        pending->answers.push_back(answer.records.front());
    else if (answer.dropped.isEmpty())
        ++pending->not_found;
    else {
        pending->log << answer.dropped;
        if (pending->failure.isEmpty())
            pending->failure = answer.dropped;
    }
    source_done(pending);
}

void BookLookup::source_failed(const std::shared_ptr<Pending>& pending, const LookupSource& source, const FetchResult& r)
{
    // Only the last branch leaves a reason; unreachable sources are counted without a line in the
    // log.
    if (r.kind == FetchResult::not_found)
        ++pending->not_found;
    else if (r.kind == FetchResult::unreachable)
        ++pending->unreachable;
    else {
        // A request refused says nothing of the book: the other sources' "unknown" stands.
        pending->refused += r.refused_request();
        pending->log << source.name + QStringLiteral(" : ") + r.reason;
        if (pending->failure.isEmpty())
            pending->failure = source.name + QStringLiteral(" : ") + r.reason;
    }
    source_done(pending);
}

void BookLookup::ask_source(const std::shared_ptr<Pending>& pending, const LookupSource& one)
{
    const LookupSource* source = &one; // in the table, for the whole run
    const QString cache = settings_.cache_folder;
    const QUrl base(settings_.url(source->key));
    const QString isbn13 = pending->isbn13;
    auto get = [this, pending, source, base](const QUrl& url, const QString& key, std::function<void(const FetchResult&, bool)> got) {
        get_answer(pending, *source, base, url, key, std::move(got));
    };
    auto conclude = [this, pending](const ParsedAnswer& answer) { source_answered(pending, answer); };
    auto fetch_failed = [this, pending, source](const FetchResult& r) { source_failed(pending, *source, r); };
    const QString first_key = source->key + u'-' + isbn13;
    get(source->isbn_url(base.toString(), isbn13), first_key,
        [pending, source, base, isbn13, cache, first_key, get, conclude, fetch_failed](const FetchResult& r, bool from_network) {
            // The ISBN may have been cancelled or have met its deadline meanwhile; its result is
            // settled and nothing more is stored.
            if (pending->finished)
                return;
            if (r.kind != FetchResult::ok) {
                if (r.kind == FetchResult::not_found && from_network)
                    keep_answer(cache, first_key, QByteArray("")); // "unknown" is a sound answer too
                fetch_failed(r);
                return;
            }
            // The first reading has no follow-up bodies, hence the null; the source then either
            // concludes or names the further addresses it needs.
            const SourceReading reading = source->read(r.body, nullptr, isbn13, base);
            if (reading.more.empty()) {
                // Found or not, a sound answer is the same for a month; a dropped one is asked again.
                if (reading.answer.dropped.isEmpty() && from_network)
                    keep_answer(cache, first_key, r.body);
                conclude(reading.answer);
                return;
            }
            // The source needs more: every address it named, then its answers read together.
            struct Round {
                // Same order as the addresses: if the second of three is unknown, bodies[1] stays
                // empty and the other two keep their positions for the second reading.
                std::vector<QByteArray> bodies;
                int left = 0;
                std::vector<QString> keys;
                FetchResult trouble; // the first that could not be had, nor said unknown
                bool troubled = false;
            };
            auto round = std::make_shared<Round>();
            round->bodies.resize(reading.more.size());
            for (const QUrl& url : reading.more)
                round->keys.push_back(cache_key_of(*source, url));
            round->left = int(reading.more.size());
            for (size_t i = 0; i < reading.more.size(); ++i) {
                get(reading.more[i], round->keys[i],
                    [pending, source, base, isbn13, cache, first_key, first = r.body, round, i, conclude, fetch_failed](
                        const FetchResult& more, bool) {
                        if (pending->finished)
                            return;
                        if (more.kind == FetchResult::ok)
                            round->bodies[i] = more.body;
                        else if (more.kind != FetchResult::not_found && !round->troubled) {
                            round->trouble = more;
                            round->troubled = true;
                        }
                        // Replies may come in any order; the last one in does the reading,
                        // whichever address it answers. The source counts once in `outstanding`,
                        // however many addresses it named.
                        if (--round->left > 0)
                            return;
                        // One missing part spoils the round: a record read without it could be
                        // incomplete and would then be kept in the cache as sound.
                        if (round->troubled) {
                            fetch_failed(round->trouble); // asked again next time, nothing kept
                            return;
                        }
                        const SourceReading all = source->read(first, &round->bodies, isbn13, base);
                        if (all.answer.dropped.isEmpty()) {
                            keep_answer(cache, first_key, first);
                            // Each follow-up body goes under its own key, so the next look-up
                            // reads the first answer again, finds the same addresses and takes
                            // their bodies from the cache. An empty body is not stored, so that
                            // address is asked again.
                            for (size_t j = 0; j < round->bodies.size(); ++j)
                                if (!round->bodies[j].isEmpty())
                                    keep_answer(cache, round->keys[j], round->bodies[j]);
                        }
                        conclude(all.answer);
                    });
            }
        });
}

void BookLookup::source_done(const std::shared_ptr<Pending>& pending)
{
    // The flag is tested before the countdown, so latecomers change nothing. Every path of a
    // source or of the cover must come here exactly once: a missed call leaves the ISBN to its
    // deadline, an extra one ends it before all have answered.
    if (pending->finished || --pending->outstanding > 0)
        return;
    last_resort_cover(pending);
}

// A cover from an address a source gave (Google's thumbnail, Inventaire's picture) when Open
// Library had none; only from the hosts that source allows.
void BookLookup::last_resort_cover(const std::shared_ptr<Pending>& pending)
{
    // Merged here only to learn which thumbnail address won and which source gave it; finish
    // merges again for the result.
    const BookRecord merged = merge_records(pending->isbn13, pending->answers);
    const auto origin = merged.origin.find(QStringLiteral("Vignette"));
    const LookupSource* source = origin == merged.origin.end() ? nullptr : lookup_source(origin->second);
    // No further request when there is a cover already, no address, or no known source whose rules
    // could judge the address.
    if (!pending->cover.isEmpty() || merged.cover_url.isEmpty() || !source) {
        finish(pending, false);
        return;
    }
    const QString cache = settings_.cache_folder;
    const QString key = QStringLiteral("thumbnail-") + pending->isbn13;
    auto take = [this, pending, cache, key, name = source->name](const QByteArray& bytes, bool from_network) {
        // Unlike Open Library's cover, a refused or missing thumbnail is not remembered and will
        // be asked for again.
        if (const QByteArray kept = cover_to_keep(bytes); !kept.isEmpty()) {
            pending->cover = kept;
            if (from_network)
                keep_answer(cache, key, kept);
        } else if (!bytes.isEmpty()) {
            pending->log << name + QStringLiteral(" : la vignette n'est pas une image entière d'une taille raisonnable");
        }
        finish(pending, false);
    };
    if (const auto kept = cached_answer(cache, key)) {
        take(*kept, false);
        return;
    }
    const QUrl thumbnail(merged.cover_url);
    const QUrl base(settings_.url(source->key));
    // The address comes from the source's answer, so it is checked before any request is made; a
    // refusal costs only the cover, and the book is still delivered.
    if (!source->cover_allowed(thumbnail, base)) {
        pending->log << source->name + QStringLiteral(" : vignette refusée, son adresse n'est pas celle du service (%1)").arg(thumbnail.host());
        finish(pending, false);
        return;
    }
    // A failed fetch becomes an empty body, which ends the look-up without a cover. The deadline
    // still runs during this request and, if it passes, the answers already in are delivered.
    fetcher_.fetch(FetchRequest{thumbnail, largest_cover, base, {}, pending->ticket},
                   [pending, take](const FetchResult& r) { take(r.kind == FetchResult::ok ? r.body : QByteArray(), true); });
}
