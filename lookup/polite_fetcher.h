#pragma once

#include <QByteArray>
#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QUrl>
#include <deque>
#include <functional>

// HTTP GET as the services ask to be used: the program named in the User-Agent, a few
// requests at once and a few per second to any one host (redirects included), a deadline for
// the whole request, a 429 that stops every request to its host until Retry-After then asks
// once more, answers capped, at most 3 redirects and only to https or within the configured
// address. Requests carry their owner's ticket, so that an owner can take back all of its own.
struct FetchResult {
    enum Kind { ok, not_found, unreachable, failed };
    Kind kind = failed;
    QByteArray body;
    QString reason; // in French, for the log and the list's "Erreur : …"
    int status = 0; // the HTTP status, when one came
    // The service refused this request (400, 403, 405…): an error of the request, which says
    // nothing of whether the service knows the book.
    bool refused_request() const { return kind == failed && status >= 400 && status < 500 && status != 429; }
};

struct FetchRequest {
    QUrl url;
    qint64 cap = 0;      // larger answers are dropped
    QUrl allowed;        // the service's configured address: redirects may stay within its scheme and host
    QByteArray accept;   // the Accept header, when the service needs one
    int ticket = 0;      // its owner, for `cancel`
};

struct FetchLimits {
    int at_once = 4;
    int per_host_per_second = 3;
    int timeout_ms = 10000;
    int longest_retry_after_s = 30;
    int most_redirects = 3;
};

class PoliteFetcher final : public QObject {
public:
    explicit PoliteFetcher(FetchLimits limits = {}, QObject* parent = nullptr);
    // `done` is called once, later, unless the request's ticket is cancelled first.
    void fetch(FetchRequest request, std::function<void(const FetchResult&)> done);
    void fetch(const QUrl& url, qint64 cap, const QUrl& allowed, std::function<void(const FetchResult&)> done)
    {
        fetch(FetchRequest{url, cap, allowed, {}, 0}, std::move(done));
    }
    // Every request of the ticket, waiting or under way, is dropped without a word to its owner.
    void cancel(int ticket);
    // A fresh ticket, never 0.
    int new_ticket() { return ++last_ticket_; }
    // The requests not yet answered, those waiting out a 429 included.
    int waiting() const { return int(queue_.size()) + running_; }
    void set_limits(const FetchLimits& limits) { limits_ = limits; }

private:
    struct Job {
        FetchRequest request;
        std::function<void(const FetchResult&)> done;
        bool retried = false;
        int redirects = 0;
    };
    void pump();
    void start(Job job);
    // What came back for a job (or `refused`: why it was stopped); the job may go back to the queue.
    void answered(QNetworkReply* reply, const QString& refused, Job job);
    void finish(Job& job, const FetchResult& result);
    qint64 free_at(const QString& host, qint64 now) const;
    static QString host_of(const QUrl& url) { return url.host() + u':' + QString::number(url.port()); }

    QNetworkAccessManager manager_;
    FetchLimits limits_;
    std::deque<Job> queue_;
    int running_ = 0;
    QHash<QString, std::deque<qint64>> starts_; // recent request starts by host and port, in ms
    QHash<QString, qint64> blocked_until_;      // a host and port that answered 429, until Retry-After
    QHash<QNetworkReply*, int> under_way_;      // the replies running, with their tickets
    int last_ticket_ = 0;
    bool pump_planned_ = false;
    // A host could not be reached: its connections are dropped once no request is under way,
    // since dropping them cancels every request in flight.
    bool drop_connections_ = false;
};

// The program's one fetcher, shared by the look-ups, the title searches and the covers of every
// window and of the command line, so that its limits hold for the whole program: a service sees
// the sum of its requests. Made on first use, on the main thread, owned by the application; its
// limits are the last set (the program sets only the usual ones; tests set their own).
PoliteFetcher& program_fetcher();

// "Folian Tome/1.05 (…)": who asks, as Open Library wants every client to say.
QByteArray lookup_user_agent();
