#include "lookup/polite_fetcher.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QPointer>
#include <QNetworkReply>
#include <QTimer>

namespace {

qint64 now_ms() { return QDateTime::currentMSecsSinceEpoch(); }

// The common network failures in French; Qt's own words, as a detail, for the rest.
QString network_reason(QNetworkReply::NetworkError error, const QString& qt_text)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError: return QStringLiteral("connexion refusée");
    case QNetworkReply::RemoteHostClosedError: return QStringLiteral("connexion coupée par le serveur");
    case QNetworkReply::HostNotFoundError: return QStringLiteral("serveur introuvable");
    case QNetworkReply::TimeoutError: return QStringLiteral("pas de réponse à temps");
    case QNetworkReply::SslHandshakeFailedError: return QStringLiteral("connexion sécurisée impossible");
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError: return QStringLiteral("réseau indisponible");
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError: return QStringLiteral("proxy injoignable");
    default: return QStringLiteral("détail : %1").arg(qt_text);
    }
}

// A status the program cannot use, in French, with what to do ("HTTP 503" told the user nothing).
QString status_reason(int status)
{
    if (status == 401 || status == 403)
        return QStringLiteral("le service refuse l'accès (code %1)").arg(status);
    if (status == 429)
        return QStringLiteral("le service demande d'attendre (code 429) : réessayez plus tard");
    if (status >= 500)
        return QStringLiteral("le service est en panne (code %1) : réessayez plus tard").arg(status);
    if (status >= 400)
        return QStringLiteral("le service refuse la demande (code %1)").arg(status);
    return QStringLiteral("réponse inattendue du service (code %1)").arg(status);
}

bool unreachable(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
        return true;
    default:
        return false;
    }
}

// Retry-After in seconds, or as an HTTP date.
int retry_after_seconds(const QByteArray& value, int longest)
{
    bool number = false;
    int seconds = value.trimmed().toInt(&number);
    if (!number) {
        const QDateTime when = QDateTime::fromString(QString::fromLatin1(value.trimmed()), Qt::RFC2822Date);
        seconds = when.isValid() ? int(QDateTime::currentDateTimeUtc().secsTo(when)) : 5;
    }
    return std::clamp(seconds, 0, longest);
}

bool redirect_allowed(const QUrl& target, const QUrl& allowed)
{
    if (target.scheme() == u"https")
        return true;
    return target.scheme() == allowed.scheme() && target.host() == allowed.host() && target.port() == allowed.port();
}

} // namespace

QByteArray lookup_user_agent()
{
    return QByteArrayLiteral("Folian Tome/" FOLIAN_VERSION_NUMBER " (catalogue de bibliotheque privee; https://foliantome.example.invalid)");
}

PoliteFetcher::PoliteFetcher(FetchLimits limits, QObject* parent) : QObject(parent), limits_(limits)
{
    // Redirects come back here: each one is a request of its own, counted by the politeness limit.
    manager_.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

void PoliteFetcher::fetch(FetchRequest request, std::function<void(const FetchResult&)> done)
{
    queue_.push_back(Job{std::move(request), std::move(done)});
    pump();
}

void PoliteFetcher::cancel(int ticket)
{
    if (ticket == 0)
        return;
    std::erase_if(queue_, [ticket](const Job& job) { return job.request.ticket == ticket; });
    for (auto [reply, owner] : under_way_.asKeyValueRange())
        if (owner == ticket)
            reply->setProperty("cancelled", true);
    for (QNetworkReply* reply : under_way_.keys())
        if (reply->property("cancelled").toBool())
            reply->abort(); // its `finished` runs now, and says nothing to the owner
}

qint64 PoliteFetcher::free_at(const QString& host, qint64 now) const
{
    const qint64 blocked = blocked_until_.value(host, 0);
    const auto found = starts_.constFind(host);
    if (found == starts_.cend() || int(found->size()) < limits_.per_host_per_second)
        return std::max(now, blocked);
    // The oldest of the last starts leaves the one-second window at this time.
    return std::max((*found)[found->size() - size_t(limits_.per_host_per_second)] + 1000, std::max(now, blocked));
}

void PoliteFetcher::pump()
{
    const qint64 now = now_ms();
    qint64 next_free = 0;
    for (auto job = queue_.begin(); job != queue_.end() && running_ < limits_.at_once;) {
        const qint64 free = free_at(host_of(job->request.url), now);
        if (free > now) {
            next_free = next_free == 0 ? free : std::min(next_free, free);
            ++job;
            continue;
        }
        Job taken = std::move(*job);
        job = queue_.erase(job);
        start(std::move(taken));
    }
    if (next_free > 0 && running_ < limits_.at_once && !pump_planned_) {
        pump_planned_ = true;
        QTimer::singleShot(int(next_free - now), this, [this] {
            pump_planned_ = false;
            pump();
        });
    }
}

namespace {

// Stops a reply past its time or its size; `refused` says why.
void watch_limits(QNetworkReply* reply, int timeout_ms, qint64 cap, const std::shared_ptr<QString>& refused)
{
    // Qt's transfer timeout starts again at each byte: a reply trickling a byte a second would never
    // end. The whole request has the same time, counted once.
    QTimer::singleShot(timeout_ms, reply, [reply, refused, seconds = timeout_ms / 1000] {
        if (reply->isFinished())
            return;
        // Silence all along is said as Qt's own timeout says it.
        const bool answering = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
        if (refused->isEmpty())
            *refused = answering ? QStringLiteral("pas de réponse complète en %1 s").arg(seconds)
                                 : QStringLiteral("pas de réponse en %1 s").arg(seconds);
        reply->abort();
    });
    auto too_big = [reply, cap, refused](qint64 received) {
        if (received > cap && refused->isEmpty()) {
            *refused = QStringLiteral("réponse trop grande (plus de %1 Ko)").arg(cap / 1024);
            reply->abort();
        }
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, too_big] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (length.isValid() && (status < 300 || status >= 400))
            too_big(length.toLongLong());
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [too_big](qint64 received, qint64) { too_big(received); });
}

} // namespace

void PoliteFetcher::start(Job job)
{
    std::deque<qint64>& starts = starts_[host_of(job.request.url)];
    starts.push_back(now_ms());
    while (int(starts.size()) > limits_.per_host_per_second)
        starts.pop_front();
    ++running_;
    QNetworkRequest request(job.request.url);
    request.setHeader(QNetworkRequest::UserAgentHeader, lookup_user_agent());
    if (!job.request.accept.isEmpty())
        request.setRawHeader("Accept", job.request.accept);
    request.setTransferTimeout(limits_.timeout_ms);
    QNetworkReply* reply = manager_.get(request);
    under_way_.insert(reply, job.request.ticket);
    const auto refused = std::make_shared<QString>();
    watch_limits(reply, limits_.timeout_ms, job.request.cap, refused);
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, refused, job = std::move(job)]() mutable { answered(reply, *refused, std::move(job)); });
}

void PoliteFetcher::answered(QNetworkReply* reply, const QString& refused, Job job)
{
    reply->deleteLater();
    under_way_.remove(reply);
    --running_;
    if (reply->property("cancelled").toBool()) {
        pump();
        return;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    FetchResult result;
    result.status = status;
    if (!refused.isEmpty()) {
        result.reason = refused;
    } else if (status == 429 && !job.retried) {
        // Asked to slow down: no request goes to that host until the time said, then this one
        // is asked once more. It waits in the queue, where it counts as waiting.
        job.retried = true;
        const int wait = retry_after_seconds(reply->rawHeader("Retry-After"), limits_.longest_retry_after_s);
        const QString host = host_of(job.request.url);
        blocked_until_[host] = std::max(blocked_until_.value(host, 0), now_ms() + wait * 1000);
        queue_.push_front(std::move(job));
        pump();
        return;
    } else if (status >= 300 && status < 400 && reply->hasRawHeader("Location")) {
        const QUrl target = job.request.url.resolved(QUrl(QString::fromUtf8(reply->rawHeader("Location"))));
        if (!redirect_allowed(target, job.request.allowed)) {
            result.reason = QStringLiteral("redirection refusée vers %1").arg(target.toDisplayString());
        } else if (job.redirects >= limits_.most_redirects) {
            result.reason = QStringLiteral("trop de redirections (plus de %1)").arg(limits_.most_redirects);
        } else {
            // Followed as a request of its own, in its turn for its host.
            ++job.redirects;
            job.request.url = target;
            queue_.push_front(std::move(job));
            pump();
            return;
        }
    } else if (status >= 300 && status < 400) {
        result.reason = status_reason(status);
    } else if (status == 404 || status == 410) {
        result.kind = FetchResult::not_found;
    } else if (reply->error() == QNetworkReply::NoError && status >= 200 && status < 300) {
        result.body = reply->readAll();
        if (result.body.size() > job.request.cap)
            result.reason = QStringLiteral("réponse trop grande (plus de %1 Ko)").arg(job.request.cap / 1024);
        else
            result.kind = FetchResult::ok;
    } else if (unreachable(reply->error())) {
        // The connections to a host that could not be reached are not reused once it is back.
        drop_connections_ = true;
        result.kind = FetchResult::unreachable;
        result.reason = QStringLiteral("hors ligne (%1)").arg(network_reason(reply->error(), reply->errorString()));
    } else if (reply->error() == QNetworkReply::OperationCanceledError) {
        result.reason = QStringLiteral("pas de réponse en %1 s").arg(limits_.timeout_ms / 1000);
    } else {
        result.reason = status ? status_reason(status) : network_reason(reply->error(), reply->errorString());
    }
    if (drop_connections_ && running_ == 0) {
        drop_connections_ = false;
        manager_.clearConnectionCache();
    }
    finish(job, result);
    pump();
}

void PoliteFetcher::finish(Job& job, const FetchResult& result)
{
    if (job.done)
        job.done(result);
}

PoliteFetcher& program_fetcher()
{
    // Owned by the application object: gone with it, made again for the next one (a test program
    // makes one application per test).
    static QPointer<PoliteFetcher> fetcher;
    if (!fetcher)
        fetcher = new PoliteFetcher(FetchLimits{}, QCoreApplication::instance());
    return *fetcher;
}
