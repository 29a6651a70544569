#include "lookup/isbn_lookup.h"

#include "catalogue/isbn.h"
#include "lookup/answer_cache.h"
#include "lookup/merge_records.h"
#include "lookup/source_parsers.h"
#include "platform/user_settings.h"

#include <QDebug>
#include <QDir>
#include <QImage>
#include <QStandardPaths>
#include <QBuffer>
#include <QImageReader>
#include <QTimer>
#include <QUrlQuery>
#include <memory>

namespace {

QString setting_or(const char* variable, const char* fallback)
{
    const QString value = qEnvironmentVariable(variable);
    return value.isEmpty() ? QString::fromLatin1(fallback) : value;
}

QString without_trailing_slash(QString url)
{
    while (url.endsWith(u'/'))
        url.chop(1);
    return url;
}

struct Source {
    QString name;
    QString cache_key;
    QUrl url;
    QUrl allowed;
    ParsedAnswer (*parse)(const QByteArray&, const QString&);
};

// One ISBN being looked up: what has come back so far.
struct Pending {
    QString isbn13;
    std::function<void(const LookupResult&)> done;
    std::vector<BookRecord> answers;
    QStringList log;
    int outstanding = 0;
    int asked = 0, unreachable = 0, not_found = 0;
    QString failure;
    QByteArray cover;
    bool finished = false;
    QTimer* deadline = nullptr;
};

} // namespace

LookupSettings default_lookup_settings()
{
    LookupSettings settings;
    settings.bnf_url = setting_or("FOLIAN_BNF_URL", "https://catalogue.bnf.fr/api/SRU");
    settings.openlibrary_url = setting_or("FOLIAN_OPENLIBRARY_URL", "https://openlibrary.org");
    settings.covers_url = setting_or("FOLIAN_COVERS_URL", "https://covers.openlibrary.org");
    settings.googlebooks_url = setting_or("FOLIAN_GOOGLEBOOKS_URL", "https://www.googleapis.com/books/v1/volumes");
    settings.cache_folder = QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).filePath(QStringLiteral("isbn"));
    return settings;
}

namespace {
const QString bnf_setting = QStringLiteral("isbn/bnf");
const QString openlibrary_setting = QStringLiteral("isbn/openlibrary");
const QString googlebooks_setting = QStringLiteral("isbn/googlebooks");
} // namespace

LookupSettings user_lookup_settings()
{
    LookupSettings settings = default_lookup_settings();
    const QSettings user = user_settings();
    settings.bnf = user.value(bnf_setting, true).toBool();
    settings.openlibrary = user.value(openlibrary_setting, true).toBool();
    settings.googlebooks = user.value(googlebooks_setting, true).toBool();
    return settings;
}

void remember_lookup_sources(const LookupSettings& settings)
{
    QSettings user = user_settings();
    user.setValue(bnf_setting, settings.bnf);
    user.setValue(openlibrary_setting, settings.openlibrary);
    user.setValue(googlebooks_setting, settings.googlebooks);
}

QUrl bnf_query_url(const QString& base, const QString& isbn13)
{
    QString query = QStringLiteral("bib.isbn all \"%1\"").arg(isbn13);
    if (const QString isbn10 = isbn10_form(isbn13); !isbn10.isEmpty())
        query += QStringLiteral(" or bib.isbn all \"%1\"").arg(isbn10);
    QUrl url(without_trailing_slash(base));
    QUrlQuery items;
    items.addQueryItem(QStringLiteral("version"), QStringLiteral("1.2"));
    items.addQueryItem(QStringLiteral("operation"), QStringLiteral("searchRetrieve"));
    items.addQueryItem(QStringLiteral("query"), QString::fromLatin1(QUrl::toPercentEncoding(query)));
    items.addQueryItem(QStringLiteral("recordSchema"), QStringLiteral("unimarcxchange"));
    items.addQueryItem(QStringLiteral("maximumRecords"), QStringLiteral("5"));
    url.setQuery(items);
    return url;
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
    if (thumbnail.host() == service.host() && thumbnail.port() == service.port() && thumbnail.scheme() == service.scheme())
        return true;
    const QString host = thumbnail.host().toLower();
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
    return QUrl(without_trailing_slash(base) + QStringLiteral("?q=isbn:%1").arg(isbn13));
}

QByteArray cover_to_keep(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    // The size the header announces is judged before anything is decoded: a 122 KB PNG may say 5600 x 5600.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() < 16 || size.height() < 16 || size.width() > largest_cover_side
        || size.height() > largest_cover_side || qint64(size.width()) * size.height() * 4 > largest_cover_decoded)
        return {};
    // A picture cut short decodes in part without a word: its end marker must be there.
    const QByteArray format = reader.format();
    if ((format == "jpeg" && !bytes.trimmed().endsWith("\xFF\xD9")) || (format == "png" && !bytes.contains("IEND")))
        return {};
    const bool animated = reader.supportsAnimation() && reader.imageCount() > 1;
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
    : QObject(parent), settings_(std::move(settings)), fetcher_(settings_.limits, this)
{
}

void BookLookup::look_up(const QString& isbn13, std::function<void(const LookupResult&)> done)
{
    turns_.emplace_back(isbn13, std::move(done));
    next_turn();
}

void BookLookup::next_turn()
{
    while (asking_ < isbns_at_once && !turns_.empty()) {
        auto [isbn13, done] = std::move(turns_.front());
        turns_.pop_front();
        ++asking_;
        ask(isbn13, [this, done = std::move(done)](const LookupResult& result) {
            --asking_;
            done(result);
            next_turn();
        });
    }
}

void BookLookup::ask(const QString& isbn13, std::function<void(const LookupResult&)> done)
{
    auto pending = std::make_shared<Pending>();
    pending->isbn13 = isbn13;
    pending->done = std::move(done);
    const QString cache = settings_.cache_folder;

    auto finish = [pending, this](bool deadline_passed) {
        if (pending->finished)
            return;
        pending->finished = true;
        pending->deadline->deleteLater();
        pending->deadline = nullptr;
        LookupResult result;
        result.log = pending->log;
        for (const QString& line : pending->log)
            qWarning().noquote() << "ISBN" << pending->isbn13 << ":" << line;
        if (!pending->answers.empty()) {
            result.state = LookupResult::found;
            result.book = merge_records(pending->isbn13, pending->answers);
            result.cover = pending->cover;
        } else if (deadline_passed) {
            result.reason = QStringLiteral("pas de réponse en %1 s").arg(settings_.deadline_ms / 1000);
        } else if (pending->asked > 0 && pending->unreachable == pending->asked) {
            result.state = LookupResult::offline;
        } else if (pending->failure.isEmpty() && pending->not_found > 0) {
            result.state = LookupResult::not_found;
        } else {
            result.reason = pending->failure.isEmpty() ? QStringLiteral("aucune source n'est choisie") : pending->failure;
        }
        pending->done(result);
    };

    // A cover from Google's thumbnail, when Open Library had none.
    auto last_resort_cover = [pending, this, cache, finish]() {
        const BookRecord merged = merge_records(pending->isbn13, pending->answers);
        const QUrl thumbnail(merged.cover_url);
        if (!pending->cover.isEmpty() || merged.cover_url.isEmpty() || !settings_.googlebooks) {
            finish(false);
            return;
        }
        const QString key = QStringLiteral("thumbnail-") + pending->isbn13;
        auto take = [pending, finish, cache, key](const QByteArray& bytes, bool from_network) {
            if (const QByteArray kept = cover_to_keep(bytes); !kept.isEmpty()) {
                pending->cover = kept;
                if (from_network)
                    keep_answer(cache, key, kept);
            } else if (!bytes.isEmpty()) {
                pending->log << QStringLiteral("Google Books : la vignette n'est pas une image entière d'une taille raisonnable");
            }
            finish(false);
        };
        if (const auto kept = cached_answer(cache, key)) {
            take(*kept, false);
            return;
        }
        if (!is_google_thumbnail(thumbnail, QUrl(settings_.googlebooks_url))) {
            pending->log << QStringLiteral("Google Books : vignette refusée, son adresse n'est pas celle du service (%1)").arg(thumbnail.host());
            finish(false);
            return;
        }
        fetcher_.fetch(thumbnail, largest_cover, QUrl(settings_.googlebooks_url), [pending, take](const FetchResult& r) {
            if (pending->finished)
                return;
            take(r.kind == FetchResult::ok ? r.body : QByteArray(), true);
        });
    };

    auto one_done = [pending, last_resort_cover]() {
        if (pending->finished || --pending->outstanding > 0)
            return;
        last_resort_cover();
    };

    std::vector<Source> sources;
    if (settings_.bnf)
        sources.push_back({QStringLiteral("BnF"), QStringLiteral("bnf-"), bnf_query_url(settings_.bnf_url, isbn13),
                           QUrl(settings_.bnf_url), parse_bnf_answer});
    if (settings_.openlibrary)
        sources.push_back({QStringLiteral("Open Library"), QStringLiteral("openlibrary-"),
                           openlibrary_query_url(settings_.openlibrary_url, isbn13), QUrl(settings_.openlibrary_url),
                           parse_openlibrary_answer});
    if (settings_.googlebooks)
        sources.push_back({QStringLiteral("Google Books"), QStringLiteral("googlebooks-"),
                           googlebooks_query_url(settings_.googlebooks_url, isbn13), QUrl(settings_.googlebooks_url),
                           parse_googlebooks_answer});
    pending->outstanding = int(sources.size()) + (settings_.openlibrary ? 1 : 0);
    pending->asked = int(sources.size());
    pending->deadline = new QTimer(this);
    pending->deadline->setSingleShot(true);
    connect(pending->deadline, &QTimer::timeout, this, [finish] { finish(true); });
    pending->deadline->start(settings_.deadline_ms);
    if (pending->outstanding == 0) {
        QTimer::singleShot(0, this, [finish] { finish(false); });
        return;
    }

    for (const Source& source : sources) {
        const QString key = source.cache_key + isbn13;
        auto read = [pending, source, one_done, cache, key](const QByteArray& body, bool from_network) {
            const ParsedAnswer answer = source.parse(body, pending->isbn13);
            if (!answer.dropped.isEmpty())
                pending->log << answer.dropped;
            else if (from_network)
                keep_answer(cache, key, body); // found or not, the same answer for a month
            if (!answer.records.empty())
                pending->answers.push_back(answer.records.front());
            else if (answer.dropped.isEmpty())
                ++pending->not_found;
            else if (pending->failure.isEmpty())
                pending->failure = answer.dropped;
            one_done();
        };
        if (const auto kept = cached_answer(cache, key)) {
            QTimer::singleShot(0, this, [read, body = *kept] { read(body, false); });
            continue;
        }
        fetcher_.fetch(source.url, largest_record, source.allowed, [pending, source, read, one_done](const FetchResult& r) {
            if (pending->finished)
                return;
            switch (r.kind) {
            case FetchResult::ok: read(r.body, true); return;
            case FetchResult::not_found: ++pending->not_found; break;
            case FetchResult::unreachable: ++pending->unreachable; break;
            case FetchResult::failed:
                pending->log << source.name + QStringLiteral(" : ") + r.reason;
                if (pending->failure.isEmpty())
                    pending->failure = source.name + QStringLiteral(" : ") + r.reason;
                break;
            }
            one_done();
        });
    }

    if (settings_.openlibrary) {
        const QString key = QStringLiteral("cover-") + isbn13;
        auto take = [pending, one_done, cache, key](const QByteArray& bytes, bool from_network) {
            const QByteArray kept = cover_to_keep(bytes);
            if (!kept.isEmpty())
                pending->cover = kept;
            else if (!bytes.isEmpty())
                pending->log << QStringLiteral("Open Library : la couverture n'est pas une image entière d'une taille raisonnable");
            if (from_network)
                keep_answer(cache, key, kept);
            one_done();
        };
        if (const auto kept = cached_answer(cache, key)) {
            QTimer::singleShot(0, this, [take, bytes = *kept] { take(bytes, false); });
        } else {
            fetcher_.fetch(cover_url(settings_.covers_url, isbn13), largest_cover, QUrl(settings_.covers_url),
                           [pending, take, one_done](const FetchResult& r) {
                               if (pending->finished)
                                   return;
                               if (r.kind == FetchResult::ok)
                                   take(r.body, true);
                               else if (r.kind == FetchResult::not_found)
                                   take(QByteArray(), true); // no cover: not asked again this month
                               else {
                                   if (r.kind == FetchResult::failed)
                                       pending->log << QStringLiteral("Open Library (couverture) : ") + r.reason;
                                   one_done();
                               }
                           });
        }
    }
}
