#include "tests/support/recorded_server.h"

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
                SeenRequest seen{first.value(1), {}, clock_.elapsed()};
                for (const QByteArray& line : lines)
                    if (line.toLower().startsWith("user-agent:"))
                        seen.user_agent = line.mid(11).trimmed();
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
    // The query names the ISBN-13 first, URL-encoded: bib.isbn all "978…".
    const QString isbn = isbn_after(target, "bib.isbn%20all%20%22");
    const QString name = QStringLiteral("bnf_%1.xml").arg(isbn);
    return {200, lookup_fixture(has_fixture(name) ? name : QStringLiteral("bnf_empty.xml")), {{"Content-Type", "text/xml"}}};
}

RecordedReply recorded_openlibrary(const QByteArray& target)
{
    const QString name = QStringLiteral("openlibrary_%1.json").arg(isbn_after(target, "ISBN:"));
    return json_reply(has_fixture(name) ? lookup_fixture(name) : QByteArray("{}"));
}

RecordedReply recorded_covers(const QByteArray& target)
{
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

RecordedReply recorded_services(const QByteArray& target, const QString& server_url)
{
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

void point_services_at(const QString& server_url)
{
    qputenv("FOLIAN_BNF_URL", (server_url + QStringLiteral("/sru")).toUtf8());
    qputenv("FOLIAN_OPENLIBRARY_URL", (server_url + QStringLiteral("/ol")).toUtf8());
    qputenv("FOLIAN_COVERS_URL", (server_url + QStringLiteral("/covers")).toUtf8());
    qputenv("FOLIAN_GOOGLEBOOKS_URL", (server_url + QStringLiteral("/google")).toUtf8());
}
