#pragma once

#include "phone/phone_certificate.h"

#include <QAbstractHttpServer>
#include <QDateTime>
#include <QHash>
#include <QHostAddress>
#include <QJsonObject>
#include <QTimer>
#include <deque>
#include <functional>
#include <optional>

class QSslServer;

// The small HTTPS server the phone's page talks to on the home network: the page (scanner and
// pocket catalogue), the codes it reads, and searches in the current base, read-only. It serves
// only requests that carry the secret of this activation and come from the home network; the
// ISBNs received go to the waiting list through the hooks, never to a base.

// A line of the waiting list as the phone sees it.
struct PhoneLine {
    QString isbn;  // as read, or its ISBN-13
    QString isbn13;
    QString state; // "Ajouté à la liste", "Déjà dans la base : 1010-0007", "Recherche…", "Trouvé (BnF)"…
    QString title, author;
    bool cover = false;
    bool settled = false; // found, not found, refused, in the base: the page stops asking
};

struct PhoneHooks {
    // ISBNs read or typed on the phone: into the waiting list, what became of each.
    std::function<std::vector<PhoneLine>(const QStringList& codes)> take_codes;
    // The line of an ISBN now (its look-up may have ended since).
    std::function<std::optional<PhoneLine>(const QString& isbn13)> line;
    // The cover found for a line, as picture bytes.
    std::function<QByteArray(const QString& isbn13)> line_cover;
    // "Ai-je déjà ce livre ?": the books of the current base for the words typed, as JSON.
    std::function<QJsonObject(const QString& words)> search;
    // A book's cover from the base, small.
    std::function<QByteArray(qint64 book_id)> book_cover;
};

struct PhoneServerSettings {
    quint16 port = 8471;
    int idle_ms = 15 * 60 * 1000;   // stops after this long without a request
    int most_wrong_secrets = 20;    // then stops
    int most_requests_per_second = 10;
    int most_connections = 6;
    qint64 largest_picture = 8ll * 1024 * 1024;
    qint64 largest_other = 4 * 1024;
    int same_code_ms = 4000;        // the same code read again within this is not counted twice
    // The addresses served; the home network's (tests simulate another).
    std::function<bool(const QHostAddress&)> allowed;
};

// A request that carried the secret, as the routes read it.
struct PhoneRequest {
    bool post = false;
    QString path; // the whole path, "/t/<secret>/isbn"
    QString rest; // after the secret: "", "/", "/isbn", "/ligne/978…"
    QByteArray body;
    QString words; // the search's "q", decoded
};

struct PhoneReply {
    PhoneReply(int status_ = 200, QByteArray body_ = {}, QByteArray type_ = "application/json", QByteArray location_ = {})
        : status(status_), body(std::move(body_)), type(std::move(type_)), location(std::move(location_))
    {
    }
    int status;
    QByteArray body;
    QByteArray type;
    QByteArray location; // a redirect's target
};

class PhoneServer final : public QAbstractHttpServer {
public:
    PhoneServer(PhoneServerSettings settings, PhoneHooks hooks, QObject* parent = nullptr);
    ~PhoneServer() override;
    // Listens on every address at the port, with a fresh secret; false with `error` in French.
    bool start(const PhoneCertificate& certificate, const QHostAddress& shown_address, QString& error);
    // Stops serving: nothing is answered any more, the secret is forgotten.
    void stop(const QString& why);
    bool active() const { return listener_ != nullptr; }
    // "https://192.168.1.20:8471/t/<secret>/": what the QR code holds.
    QString address() const;
    quint16 port() const;
    int wrong_secrets() const { return wrong_secrets_; }
    // Told when the server stops on its own (idle, too many wrong secrets): why, in French.
    std::function<void(const QString&)> on_stop;
    // Told after each request answered.
    std::function<void()> on_request;
    // What a request that carried the secret is answered (the fuzz target calls it with any bytes).
    PhoneReply answer(const PhoneRequest& request);

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    using Reply = PhoneReply;
    void send(const QHttpServerRequest& request, QTcpSocket* socket, const Reply& reply);
    Reply codes_answer(const QStringList& codes);
    bool secret_matches(const QString& given) const;

    PhoneServerSettings settings_;
    PhoneHooks hooks_;
    QSslServer* listener_ = nullptr;
    QByteArray secret_;
    QString shown_address_;
    QTimer idle_;
    int wrong_secrets_ = 0;
    std::deque<qint64> recent_; // request times, ms
    QHash<QString, std::pair<qint64, PhoneLine>> codes_seen_;
    int connections_ = 0;
};

// The secret of an activation: 128 random bits, as 32 hexadecimal digits.
QByteArray new_phone_secret();
