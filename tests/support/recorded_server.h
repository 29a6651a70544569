#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QTcpServer>
#include <functional>

// A small HTTP server on 127.0.0.1 for the network tests: it answers each request from the
// test's own recorded answers, and can stall, fail or answer slowly. No test reaches the Internet.
struct RecordedReply {
    RecordedReply() = default;
    RecordedReply(int status_, QByteArray body_, QList<std::pair<QByteArray, QByteArray>> headers_ = {}, int delay = 0,
                  bool stalls = false)
        : status(status_), body(std::move(body_)), headers(std::move(headers_)), delay_ms(delay), stall(stalls)
    {
    }
    int status = 200;
    QByteArray body;
    QList<std::pair<QByteArray, QByteArray>> headers;
    int delay_ms = 0;
    bool stall = false; // never answer: the client's timeout must end it
    int trickle_ms = 0; // the body a byte at a time, one every so many ms: only a whole-request deadline ends it
};

struct SeenRequest {
    QByteArray target; // path and query, as sent
    QByteArray user_agent;
    qint64 at_ms = 0;  // since the server started
    QByteArray accept;
};

class RecordedServer final : public QTcpServer {
public:
    // `answer` gets the request target (path and query) and gives the reply.
    explicit RecordedServer(std::function<RecordedReply(const QByteArray&)> answer, quint16 port = 0,
                            const QHostAddress& address = QHostAddress::LocalHost);
    QString url() const; // "http://127.0.0.1:<port>"
    QList<SeenRequest> requests;

private:
    std::function<RecordedReply(const QByteArray&)> answer_;
    QElapsedTimer clock_;
};

// A recorded answer from tests/fixtures/lookup/.
QByteArray lookup_fixture(const QString& name);
// A cover picture of the given size, as JPEG bytes.
QByteArray jpeg_picture(int width, int height);

// The recorded services on one server: /sru (BnF), /ol (Open Library), /covers, /google, and the
// thumbnails Google names; searches by title on /sru and /ol/search.json. Each ISBN with a fixture is known; the others are not found.
RecordedReply recorded_bnf(const QByteArray& target);
RecordedReply recorded_openlibrary(const QByteArray& target);
RecordedReply recorded_covers(const QByteArray& target);
RecordedReply recorded_google(const QByteArray& target, const QString& server_url);
// /sudoc (isbn2ppn and records), /sudoc-sru (the SUDOC's search), /inventaire, and the pictures
// Inventaire names (/img/entities/…); searches know "Le Grand Meaulnes" only.
RecordedReply recorded_sudoc(const QByteArray& target);
RecordedReply recorded_sudoc_search(const QByteArray& target);
RecordedReply recorded_inventaire(const QByteArray& target);
// Inventaire's refusals (status 0 when the request is one the service takes), and its answer to
// by-uris built from the entities `entity_answer` gives for each URI (an answer of the service's
// shape, empty when unknown), with the relatives asked added as the service adds them.
RecordedReply inventaire_refusal(const QByteArray& target);
RecordedReply inventaire_answer(const QByteArray& target, const std::function<QByteArray(const QString& uri)>& entity_answer);
RecordedReply recorded_services(const QByteArray& target, const QString& server_url);
// The program's services (FOLIAN_*_URL) on `server_url`, by variable; and pointed at it.
QMap<QString, QString> service_urls(const QString& server_url);
void point_services_at(const QString& server_url);
