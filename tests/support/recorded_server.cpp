/*
 * Plays the online book services from a local HTTP server and recorded files. RecordedServer
 * parses each request, logs it in `requests` and sends whatever its answer function returns, if
 * asked late, byte by byte or not at all. recorded_services can be that function: it picks a
 * service by path prefix, and the service picks a fixture by ISBN, title or identifier.
 * service_urls and point_services_at give the program the matching addresses, so they must agree
 * with those prefixes.
 */
#include "tests/support/recorded_server.h"

#include "lookup/isbn_lookup.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTcpSocket>
#include <QTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

RecordedServer::RecordedServer(std::function<RecordedReply(const QByteArray&)> answer, quint16 port, const QHostAddress& address)
    : answer_(std::move(answer))
{
    clock_.start();
    listen(address, port);
    connect(this, &QTcpServer::newConnection, this, [this] {
        // One newConnection signal may stand for several waiting sockets, so the queue is emptied.
        while (QTcpSocket* socket = nextPendingConnection()) {
            // A request can arrive in pieces over several readyRead signals. The buffer is shared
            // with the handler so that it lasts as long as the connection.
            auto buffer = std::make_shared<QByteArray>();
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                buffer->append(socket->readAll());
                // The request is complete at the blank line that ends its headers; a request body
                // is not waited for.
                const qsizetype end = buffer->indexOf("\r\n\r\n");
                if (end < 0 || buffer->isEmpty())
                    return;
                // Splitting at the line feed leaves a carriage return on each line, which
                // trimmed() removes. From "GET /sru?x=1 HTTP/1.1" the second word, /sru?x=1,
                // becomes the target; value() gives an empty one when the line is too short.
                const QList<QByteArray> lines = buffer->left(end).split('\n');
                const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
                SeenRequest seen{first.value(1), {}, clock_.elapsed(), {}};
                // Header names are compared in lower case because HTTP ignores their case, while
                // the value is cut from the original line. 11 and 7 are the lengths of the two
                // names with their colons.
                for (const QByteArray& line : lines)
                    if (line.toLower().startsWith("user-agent:"))
                        seen.user_agent = line.mid(11).trimmed();
                    else if (line.toLower().startsWith("accept:"))
                        seen.accept = line.mid(7).trimmed();
                buffer->clear();
                // The request is logged before the answer is chosen, so a stalled one is counted
                // too.
                requests << seen;
                const RecordedReply reply = answer_(seen.target);
                // Nothing is written and the connection stays open, so the client sees a server
                // that never replies.
                if (reply.stall)
                    return;
                // The socket is the timer's context: if the client hangs up during the delay, the
                // socket is deleted and the callback does not run.
                QTimer::singleShot(reply.delay_ms, socket, [socket, reply] {
                    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + " Recorded\r\n";
                    // The length announced is that of the whole body even when it trickles, so the
                    // client knows that more is to come.
                    head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\nConnection: close\r\n";
                    for (const auto& [name, value] : reply.headers)
                        head += name + ": " + value + "\r\n";
                    if (reply.trickle_ms <= 0) {
                        socket->write(head + "\r\n" + reply.body);
                        socket->disconnectFromHost();
                        return;
                    }
                    socket->write(head + "\r\n");
                    auto* drip = new QTimer(socket);
                    auto sent = std::make_shared<qsizetype>(0);
                    // Each tick sends one byte, and the tick after the last byte closes the
                    // connection. A 3-byte body at 10 ms is sent at about 10, 20 and 30 ms and
                    // closed at 40. The timer belongs to the socket and goes with it.
                    QObject::connect(drip, &QTimer::timeout, socket, [socket, reply, sent, drip] {
                        if (*sent >= reply.body.size()) {
                            drip->stop();
                            socket->disconnectFromHost();
                            return;
                        }
                        socket->write(reply.body.mid((*sent)++, 1));
                    });
                    drip->start(reply.trickle_ms);
                });
            });
        }
    });
}

// The port is read back from the server, so this also works when the system chose it.
QString RecordedServer::url() const { return QStringLiteral("http://127.0.0.1:%1").arg(serverPort()); }

QByteArray lookup_fixture(const QString& name)
{
    QFile file(QStringLiteral(LOOKUP_FIXTURES "/") + name);
    // A missing fixture ends the test program at once, so that it cannot pass for an empty answer
    // from a service.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

QByteArray jpeg_picture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(40, 90, 160));
    QPainter painter(&image);
    // The inner rectangle gives the picture some content; at 1 by 1 its size rounds down to 0 and
    // the image stays plain.
    painter.fillRect(width / 4, height / 4, width / 2, height / 2, QColor(230, 200, 60));
    // The painter must finish before the image is saved.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes;
}

namespace {

bool has_fixture(const QString& name) { return QFile::exists(QStringLiteral(LOOKUP_FIXTURES "/") + name); }

RecordedReply json_reply(const QByteArray& body) { return {200, body, {{"Content-Type", "application/json"}}}; }

// The 13-digit ISBN after `marker` in the target.
QString isbn_after(const QByteArray& target, const char* marker)
{
    // The search is on the raw target, so the marker has to be written with the same URL encoding
    // as the request. Without the marker the result is empty, and near the end of the target it
    // can be shorter than 13 characters.
    const qsizetype at = target.indexOf(marker);
    return at < 0 ? QString() : QString::fromLatin1(target.mid(at + qsizetype(strlen(marker)), 13));
}

} // namespace

// What an SRU 1.2 server (the BnF's, the SUDOC's) answers to a request it cannot take: HTTP 200
// with a diagnostic of the whole answer in place of records. Its rules, from the SRU 1.2 standard
// the services follow:
// - `operation=searchRetrieve` and `query` are mandatory (diagnostic 1/7);
// - the BnF speaks version 1.2 only (diagnostic 1/5), the SUDOC 1.1;
// - `maximumRecords` is a whole number (diagnostic 1/6).
QByteArray sru_refusal(const QByteArray& target, const char* version)
{
    // The checks run in a fixed order and the first failure decides the diagnostic. An empty
    // result means that the request is accepted.
    const QUrlQuery query(QUrl::fromEncoded(target).query(QUrl::FullyDecoded));
    const auto diagnostic = [](const char* number, const char* message) {
        return QByteArray("<?xml version=\"1.0\"?><srw:searchRetrieveResponse xmlns:srw=\"http://www.loc.gov/zing/srw/\">"
                          "<srw:version>1.2</srw:version><srw:numberOfRecords>0</srw:numberOfRecords><srw:diagnostics>"
                          "<diag:diagnostic xmlns:diag=\"http://www.loc.gov/zing/srw/diagnostic/\"><diag:uri>info:srw/diagnostic/1/")
            + number + "</diag:uri><diag:message>" + message + "</diag:message></diag:diagnostic></srw:diagnostics></srw:searchRetrieveResponse>";
    };
    if (query.queryItemValue(QStringLiteral("operation")) != u"searchRetrieve" || query.queryItemValue(QStringLiteral("query")).isEmpty())
        return diagnostic("7", "Mandatory parameter not supplied");
    if (query.queryItemValue(QStringLiteral("version")) != QString::fromLatin1(version))
        return diagnostic("5", "Unsupported version");
    // It starts as true so that a request without maximumRecords passes.
    bool number = true;
    if (query.hasQueryItem(QStringLiteral("maximumRecords")))
        query.queryItemValue(QStringLiteral("maximumRecords")).toInt(&number);
    if (!number)
        return diagnostic("6", "Unsupported parameter value");
    return {};
}

RecordedReply recorded_bnf(const QByteArray& target)
{
    // A refusal is sent with status 200, so the client has to find the diagnostic in the body.
    if (const QByteArray refused = sru_refusal(target, "1.2"); !refused.isEmpty())
        return {200, refused, {{"Content-Type", "text/xml"}}};
    // A title search knows one title; any other gets the empty answer.
    if (target.contains("bib.title"))
        return {200, lookup_fixture(target.toLower().contains("meaulnes") ? QStringLiteral("bnf_search_meaulnes.xml") : QStringLiteral("bnf_empty.xml")),
                {{"Content-Type", "text/xml"}}};
    // The query names the ISBN-13 first, URL-encoded: bib.isbn all "978…".
    const QString isbn = isbn_after(target, "bib.isbn%20all%20%22");
    // An ISBN that was not recorded, or a target without the marker, falls back to the empty
    // answer.
    const QString name = QStringLiteral("bnf_%1.xml").arg(isbn);
    return {200, lookup_fixture(has_fixture(name) ? name : QStringLiteral("bnf_empty.xml")), {{"Content-Type", "text/xml"}}};
}

RecordedReply recorded_openlibrary(const QByteArray& target)
{
    // Searches and ISBN lookups share this service, so the path is tested first. Both report
    // nothing found with status 200 and valid JSON, not with a 404.
    if (target.contains("/search.json"))
        return json_reply(target.toLower().contains("meaulnes") ? lookup_fixture(QStringLiteral("openlibrary_search_meaulnes.json"))
                                                                : QByteArray("{\"numFound\": 0, \"docs\": []}"));
    const QString name = QStringLiteral("openlibrary_%1.json").arg(isbn_after(target, "ISBN:"));
    return json_reply(has_fixture(name) ? lookup_fixture(name) : QByteArray("{}"));
}

RecordedReply recorded_covers(const QByteArray& target)
{
    // Covers asked by number need no ISBN and get a picture of their own size, 180 by 280, which
    // tells them from the 300 by 450 ones.
    if (target.contains("/b/id/"))
        return {200, jpeg_picture(180, 280), {{"Content-Type", "image/jpeg"}}};
    if (!target.contains("-L.jpg?default=false"))
        return {200, jpeg_picture(1, 1)}; // the placeholder the service gives without default=false
    const QString isbn = isbn_after(target, "/b/isbn/");
    // Only these three ISBNs have a cover; any other gets a 404.
    if (isbn == u"9782070360024" || isbn == u"9782266320481" || isbn == u"9782070409228")
        return {200, jpeg_picture(300, 450), {{"Content-Type", "image/jpeg"}}};
    return {404, "not found"};
}

RecordedReply recorded_google(const QByteArray& target, const QString& server_url)
{
    // The {{SERVER}} mark in a fixture is replaced by this server's URL, because the port is known
    // only at run time. Addresses built on it then lead back here.
    const QString name = QStringLiteral("google_%1.json").arg(isbn_after(target, "isbn:"));
    return json_reply(has_fixture(name) ? lookup_fixture(name).replace("{{SERVER}}", server_url.toUtf8())
                                        : lookup_fixture(QStringLiteral("google_empty.json")));
}

RecordedReply recorded_sudoc(const QByteArray& target)
{
    // The lookup has two steps: an ISBN is first turned into a record number, then the record
    // itself is asked for by that number.
    if (target.contains("/services/isbn2ppn/")) {
        const QString name = QStringLiteral("sudoc_ppn_%1.json").arg(isbn_after(target, "/isbn2ppn/"));
        if (has_fixture(name))
            return json_reply(lookup_fixture(name));
        return {404, "{\"sudoc\":{\"error\":\"Aucune notice ne correspond\"}}", {{"Content-Type", "application/json"}}};
    }
    // The last part of the path names the fixture: /sudoc/123.xml is read from sudoc_123.xml.
    const qsizetype slash = target.lastIndexOf('/');
    const QString name = QStringLiteral("sudoc_%1").arg(QString::fromLatin1(target.mid(slash + 1)));
    if (target.endsWith(".xml") && has_fixture(name))
        return {200, lookup_fixture(name), {{"Content-Type", "text/xml"}}};
    return {404, "not found"};
}

RecordedReply recorded_sudoc_search(const QByteArray& target)
{
    // This service is checked against version 1.1, so a request made for the BnF's 1.2 is refused
    // here.
    if (const QByteArray refused = sru_refusal(target, "1.1"); !refused.isEmpty())
        return {200, refused, {{"Content-Type", "text/xml"}}};
    // Without a match, the BnF's empty answer is used for this service as well.
    return {200, lookup_fixture(target.toLower().contains("meaulnes") ? QStringLiteral("sudoc_search_meaulnes.xml") : QStringLiteral("bnf_empty.xml")),
            {{"Content-Type", "text/xml"}}};
}

RecordedReply inventaire_refusal(const QByteArray& target)
{
    // The service's own rules for /api/entities?action=by-uris (its controller's sanitization):
    // - `uris` is required: a request without it is refused with 400;
    // - `relatives` takes only wdt:P50, wdt:P179 and wdt:P629 (its allowlist), and any other
    //   property refuses the whole request with 400, whatever else it asks.
    const QUrlQuery query(QUrl::fromEncoded(target).query(QUrl::FullyDecoded));
    const auto refuse = [](const QByteArray& why) {
        return RecordedReply{400, "{\"status_verbose\":\"" + why + "\",\"status\":400}", {{"Content-Type", "application/json"}}};
    };
    if (query.queryItemValue(QStringLiteral("uris")).isEmpty())
        return refuse("missing parameter in query: uris");
    static const QStringList allowlist = {QStringLiteral("wdt:P50"), QStringLiteral("wdt:P179"), QStringLiteral("wdt:P629")};
    // One unknown property is enough to refuse the request: "wdt:P50|wdt:P31" fails on the second.
    // A missing or empty `relatives` gives no parts and passes.
    for (const QString& property : query.queryItemValue(QStringLiteral("relatives")).split(u'|', Qt::SkipEmptyParts))
        if (!allowlist.contains(property))
            return refuse("invalid relatives: " + property.toUtf8());
    // Status 0 is not an HTTP status; it tells inventaire_answer that nothing was refused.
    return RecordedReply{0, {}};
}

RecordedReply inventaire_answer(const QByteArray& target, const std::function<QByteArray(const QString& uri)>& entity_answer)
{
    if (const RecordedReply refused = inventaire_refusal(target); refused.status != 0)
        return refused;
    const QUrlQuery query(QUrl::fromEncoded(target).query(QUrl::FullyDecoded));
    const QStringList relatives = query.queryItemValue(QStringLiteral("relatives")).split(u'|', Qt::SkipEmptyParts);
    QJsonObject entities, redirects;
    QStringList not_found;
    // Each URI asked, then the entities its relatives' claims name (one level, as the service does).
    const auto add = [&](const QString& uri) {
        // entity_answer may return empty bytes for an unknown URI: they parse to an empty object,
        // so nothing is added. The return value holds this URI's entities alone, while `entities`
        // gathers those of the whole request.
        const QJsonObject answer = QJsonDocument::fromJson(entity_answer(uri)).object();
        const QJsonObject found = answer.value(QStringLiteral("entities")).toObject();
        for (auto e = found.begin(); e != found.end(); ++e)
            entities.insert(e.key(), e.value());
        const QJsonObject moved = answer.value(QStringLiteral("redirects")).toObject();
        for (auto r = moved.begin(); r != moved.end(); ++r)
            redirects.insert(r.key(), r.value());
        return found;
    };
    // For each URI asked, the claims of what was found are read for every requested property, and
    // the URIs they list are added too. The result of that inner add is dropped, so relatives of
    // relatives are not followed. An entity already gathered is not looked up again.
    for (const QString& uri : query.queryItemValue(QStringLiteral("uris")).split(u'|', Qt::SkipEmptyParts)) {
        const QJsonObject found = add(uri);
        // Only a URI asked for directly is listed as not found; a relative without an answer is
        // left out silently.
        if (found.isEmpty())
            not_found << uri;
        for (const QJsonValue& entity : found)
            for (const QString& property : relatives)
                for (const QJsonValue& related : entity.toObject().value(QStringLiteral("claims")).toObject().value(property).toArray())
                    if (!entities.contains(related.toString()))
                        add(related.toString());
    }
    QJsonObject body{{QStringLiteral("entities"), entities}, {QStringLiteral("redirects"), redirects}};
    // The notFound key is present only when there is something to list.
    if (!not_found.isEmpty())
        body.insert(QStringLiteral("notFound"), QJsonArray::fromStringList(not_found));
    return json_reply(QJsonDocument(body).toJson(QJsonDocument::Compact));
}

RecordedReply recorded_inventaire(const QByteArray& target)
{
    // isbn:9782070360024 is read from inventaire_9782070360024.json and wd:Q1 from
    // inventaire_wd_Q1.json, since the colon is replaced in the file name.
    return inventaire_answer(target, [](const QString& uri) {
        // An edition from inventaire_<isbn>.json (with its work), any other entity from inventaire_<wd_Q…>.json.
        const QString name = uri.startsWith(u"isbn:") ? QStringLiteral("inventaire_%1.json").arg(uri.mid(5))
                                                      : QStringLiteral("inventaire_%1.json").arg(QString(uri).replace(u':', u'_'));
        if (!has_fixture(name))
            return QByteArray();
        const QJsonObject all = QJsonDocument::fromJson(lookup_fixture(name)).object();
        const QJsonObject redirects = all.value(QStringLiteral("redirects")).toObject();
        // A URI that has not moved is its own key.
        const QString key = redirects.value(uri).toString(uri);
        // Only the entity asked (under the URI it moved to): the relatives are the server's to add.
        const QJsonObject entities = all.value(QStringLiteral("entities")).toObject();
        // If the file lacks the key, the entities stay empty and inventaire_answer counts a URI
        // asked directly as not found.
        const QJsonObject one = entities.contains(key) ? QJsonObject{{key, entities.value(key)}} : QJsonObject();
        return QJsonDocument(QJsonObject{{QStringLiteral("entities"), one}, {QStringLiteral("redirects"), redirects}}).toJson();
    });
}

RecordedReply recorded_services(const QByteArray& target, const QString& server_url)
{
    // The prefix only chooses the service and is not cut off, so each function receives the full
    // target. For example, /covers/b/isbn/9782070360024-L.jpg?default=false goes to
    // recorded_covers, which answers with the 300 by 450 picture. A path that fits no prefix gets
    // a 404.
    if (target.startsWith("/sudoc-sru"))
        return recorded_sudoc_search(target);
    if (target.startsWith("/sudoc/"))
        return recorded_sudoc(target);
    if (target.startsWith("/inventaire/"))
        return recorded_inventaire(target);
    if (target.startsWith("/img/entities/"))
        return {200, jpeg_picture(200, 310), {{"Content-Type", "image/jpeg"}}};
    if (target.startsWith("/sru"))
        return recorded_bnf(target);
    if (target.startsWith("/ol/"))
        return recorded_openlibrary(target);
    if (target.startsWith("/covers/"))
        return recorded_covers(target);
    if (target.startsWith("/google"))
        return recorded_google(target, server_url);
    if (target.startsWith("/thumbnail/"))
        return {200, jpeg_picture(128, 196), {{"Content-Type", "image/jpeg"}}};
    return {404, "not found"};
}

QMap<QString, QString> service_urls(const QString& server_url)
{
    // These paths must match the prefixes tested in recorded_services; a route changed in one
    // place has to be changed in the other.
    const char* routes[][2] = {{"FOLIAN_BNF_URL", "/sru"},           {"FOLIAN_OPENLIBRARY_URL", "/ol"},
                               {"FOLIAN_COVERS_URL", "/covers"},     {"FOLIAN_GOOGLEBOOKS_URL", "/google"},
                               {"FOLIAN_SUDOC_URL", "/sudoc"},       {"FOLIAN_SUDOC_SRU_URL", "/sudoc-sru/"},
                               {"FOLIAN_INVENTAIRE_URL", "/inventaire"}};
    QMap<QString, QString> urls;
    for (const auto& [variable, path] : routes)
        urls.insert(QString::fromLatin1(variable), server_url + QString::fromLatin1(path));
    // This compares only the number of entries, not the names, and Qt drops the check when
    // assertions are turned off.
    Q_ASSERT(urls.size() == service_url_variables().size()); // every service the program knows
    return urls;
}

void point_services_at(const QString& server_url)
{
    // The variables belong to the whole process and stay set after the call, so a later test sees
    // them too. Set them before the program reads its service addresses.
    const QMap<QString, QString> urls = service_urls(server_url);
    for (auto url = urls.cbegin(); url != urls.cend(); ++url)
        qputenv(url.key().toLatin1().constData(), url.value().toUtf8());
}
