#include "tests/support/recorded_server.h"

#include "lookup/isbn_lookup.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTcpSocket>
#include <QTimer>

RecordedServer::RecordedServer(std::function<RecordedReply(const QByteArray&)> answer, quint16 port, const QHostAddress& address)
    : answer_(std::move(answer))
{
    clock_.start();
    listen(address, port);
    connect(this, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = nextPendingConnection()) {
            auto buffer = std::make_shared<QByteArray>();
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                buffer->append(socket->readAll());
                const qsizetype end = buffer->indexOf("\r\n\r\n");
                if (end < 0 || buffer->isEmpty())
                    return;
                const QList<QByteArray> lines = buffer->left(end).split('\n');
                const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
                SeenRequest seen{first.value(1), {}, clock_.elapsed(), {}};
                for (const QByteArray& line : lines)
                    if (line.toLower().startsWith("user-agent:"))
                        seen.user_agent = line.mid(11).trimmed();
                    else if (line.toLower().startsWith("accept:"))
                        seen.accept = line.mid(7).trimmed();
                buffer->clear();
                requests << seen;
                const RecordedReply reply = answer_(seen.target);
                if (reply.stall)
                    return;
                QTimer::singleShot(reply.delay_ms, socket, [socket, reply] {
                    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + " Recorded\r\n";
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

QString RecordedServer::url() const { return QStringLiteral("http://127.0.0.1:%1").arg(serverPort()); }

QByteArray lookup_fixture(const QString& name)
{
    QFile file(QStringLiteral(LOOKUP_FIXTURES "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

QByteArray jpeg_picture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(40, 90, 160));
    QPainter painter(&image);
    painter.fillRect(width / 4, height / 4, width / 2, height / 2, QColor(230, 200, 60));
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
    const qsizetype at = target.indexOf(marker);
    return at < 0 ? QString() : QString::fromLatin1(target.mid(at + qsizetype(strlen(marker)), 13));
}

} // namespace

RecordedReply recorded_bnf(const QByteArray& target)
{
    if (target.contains("bib.title"))
        return {200, lookup_fixture(target.toLower().contains("meaulnes") ? QStringLiteral("bnf_search_meaulnes.xml") : QStringLiteral("bnf_empty.xml")),
                {{"Content-Type", "text/xml"}}};
    // The query names the ISBN-13 first, URL-encoded: bib.isbn all "978…".
    const QString isbn = isbn_after(target, "bib.isbn%20all%20%22");
    const QString name = QStringLiteral("bnf_%1.xml").arg(isbn);
    return {200, lookup_fixture(has_fixture(name) ? name : QStringLiteral("bnf_empty.xml")), {{"Content-Type", "text/xml"}}};
}

RecordedReply recorded_openlibrary(const QByteArray& target)
{
    if (target.contains("/search.json"))
        return json_reply(target.toLower().contains("meaulnes") ? lookup_fixture(QStringLiteral("openlibrary_search_meaulnes.json"))
                                                                : QByteArray("{\"numFound\": 0, \"docs\": []}"));
    const QString name = QStringLiteral("openlibrary_%1.json").arg(isbn_after(target, "ISBN:"));
    return json_reply(has_fixture(name) ? lookup_fixture(name) : QByteArray("{}"));
}

RecordedReply recorded_covers(const QByteArray& target)
{
    if (target.contains("/b/id/"))
        return {200, jpeg_picture(180, 280), {{"Content-Type", "image/jpeg"}}};
    if (!target.contains("-L.jpg?default=false"))
        return {200, jpeg_picture(1, 1)}; // the placeholder the service gives without default=false
    const QString isbn = isbn_after(target, "/b/isbn/");
    if (isbn == u"9782070360024" || isbn == u"9782266320481" || isbn == u"9782070409228")
        return {200, jpeg_picture(300, 450), {{"Content-Type", "image/jpeg"}}};
    return {404, "not found"};
}

RecordedReply recorded_google(const QByteArray& target, const QString& server_url)
{
    const QString name = QStringLiteral("google_%1.json").arg(isbn_after(target, "isbn:"));
    return json_reply(has_fixture(name) ? lookup_fixture(name).replace("{{SERVER}}", server_url.toUtf8())
                                        : lookup_fixture(QStringLiteral("google_empty.json")));
}

RecordedReply recorded_sudoc(const QByteArray& target)
{
    if (target.contains("/services/isbn2ppn/")) {
        const QString name = QStringLiteral("sudoc_ppn_%1.json").arg(isbn_after(target, "/isbn2ppn/"));
        if (has_fixture(name))
            return json_reply(lookup_fixture(name));
        return {404, "{\"sudoc\":{\"error\":\"Aucune notice ne correspond\"}}", {{"Content-Type", "application/json"}}};
    }
    const qsizetype slash = target.lastIndexOf('/');
    const QString name = QStringLiteral("sudoc_%1").arg(QString::fromLatin1(target.mid(slash + 1)));
    if (target.endsWith(".xml") && has_fixture(name))
        return {200, lookup_fixture(name), {{"Content-Type", "text/xml"}}};
    return {404, "not found"};
}

RecordedReply recorded_sudoc_search(const QByteArray& target)
{
    return {200, lookup_fixture(target.toLower().contains("meaulnes") ? QStringLiteral("sudoc_search_meaulnes.xml") : QStringLiteral("bnf_empty.xml")),
            {{"Content-Type", "text/xml"}}};
}

RecordedReply recorded_inventaire(const QByteArray& target)
{
    const QByteArray decoded = QByteArray::fromPercentEncoding(target);
    if (decoded.contains("uris=isbn:")) {
        const QString isbn = isbn_after(decoded, "uris=isbn:");
        const QString name = QStringLiteral("inventaire_%1.json").arg(isbn);
        return json_reply(has_fixture(name) ? lookup_fixture(name)
                                            : QStringLiteral("{\"entities\":{},\"redirects\":{},\"notFound\":[\"isbn:%1\"]}").arg(isbn).toUtf8());
    }
    if (decoded.contains("uris=wd:Q2908"))
        return json_reply(lookup_fixture(QStringLiteral("inventaire_wd_Q2908.json")));
    return json_reply("{\"entities\":{},\"redirects\":{}}");
}

RecordedReply recorded_services(const QByteArray& target, const QString& server_url)
{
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
    const char* routes[][2] = {{"FOLIAN_BNF_URL", "/sru"},           {"FOLIAN_OPENLIBRARY_URL", "/ol"},
                               {"FOLIAN_COVERS_URL", "/covers"},     {"FOLIAN_GOOGLEBOOKS_URL", "/google"},
                               {"FOLIAN_SUDOC_URL", "/sudoc"},       {"FOLIAN_SUDOC_SRU_URL", "/sudoc-sru/"},
                               {"FOLIAN_INVENTAIRE_URL", "/inventaire"}};
    QMap<QString, QString> urls;
    for (const auto& [variable, path] : routes)
        urls.insert(QString::fromLatin1(variable), server_url + QString::fromLatin1(path));
    Q_ASSERT(urls.size() == service_url_variables().size()); // every service the program knows
    return urls;
}

void point_services_at(const QString& server_url)
{
    const QMap<QString, QString> urls = service_urls(server_url);
    for (auto url = urls.cbegin(); url != urls.cend(); ++url)
        qputenv(url.key().toLatin1().constData(), url.value().toUtf8());
}
