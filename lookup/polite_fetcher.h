#pragma once

#include <QByteArray>
#include <QHash>
#include <QNetworkAccessManager>
#include <QObject>
#include <QUrl>
#include <deque>
#include <functional>

// HTTP GET as the services ask to be used: the program named in the User-Agent, a few
// requests at once and a few per second to any one host, a timeout, a 429 waited out and
// retried once, answers capped, redirects followed only to https or within the configured
// address.
struct FetchResult {
    enum Kind { ok, not_found, unreachable, failed };
    Kind kind = failed;
    QByteArray body;
    QString reason; // in French, for the log and the list's "Erreur : …"
};

struct FetchLimits {
    int at_once = 4;
    int per_host_per_second = 3;
    int timeout_ms = 10000;
    int longest_retry_after_s = 30;
};

class PoliteFetcher final : public QObject {
public:
    explicit PoliteFetcher(FetchLimits limits = {}, QObject* parent = nullptr);
    // `allowed` is the configured address of the service: redirects may stay within its scheme
    // and host, or go to any https address.
    void fetch(const QUrl& url, qint64 cap, const QUrl& allowed, std::function<void(const FetchResult&)> done);
    int waiting() const { return int(queue_.size()) + running_; }

private:
    struct Job {
        QUrl url;
        qint64 cap = 0;
        QUrl allowed;
        std::function<void(const FetchResult&)> done;
        bool retried = false;
    };
    void pump();
    void start(Job job);
    void finish(Job& job, const FetchResult& result);
    qint64 free_at(const QString& host, qint64 now) const;

    QNetworkAccessManager manager_;
    FetchLimits limits_;
    std::deque<Job> queue_;
    int running_ = 0;
    QHash<QString, std::deque<qint64>> starts_; // recent request starts by host, in ms
    bool pump_planned_ = false;
    // A host could not be reached: its connections are dropped once no request is under way,
    // since dropping them cancels every request in flight.
    bool drop_connections_ = false;
};

// "Folian Tome/1.05 (…)": who asks, as Open Library wants every client to say.
QByteArray lookup_user_agent();
