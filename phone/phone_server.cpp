/*
 * Answers the phone over HTTPS and filters each request before a route sees it. start() opens the
 * listener, hands it to Qt's HTTP server with bind() and draws a new secret; handleRequest() then
 * checks address, secret and rate, passes what is left to answer() and writes the reply with
 * send(). Codes read from a picture and codes typed both end in codes_answer(), which remembers
 * them between requests in codes_seen_. The idle timer, too many wrong secrets or the owner end
 * the activation through stop(), which leaves no listener and an empty secret.
 */
#include "phone/phone_server.h"

#include "catalogue/isbn.h"
#include "lookup/barcode_reader.h"
#include "phone/home_network.h"

#include <QBuffer>
#include <QFile>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>

namespace {

qint64 now_ms() { return QDateTime::currentMSecsSinceEpoch(); }

// Reads from the resources built into the program; a file that cannot be opened gives an empty
// body, not an error.
QByteArray page_file(const char* name)
{
    QFile file(QStringLiteral(":/phone/") + QString::fromLatin1(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QJsonObject json_of(const PhoneLine& line)
{
    return {{QStringLiteral("isbn"), line.isbn},     {QStringLiteral("isbn13"), line.isbn13}, {QStringLiteral("etat"), line.state},
            {QStringLiteral("titre"), line.title},   {QStringLiteral("auteur"), line.author}, {QStringLiteral("couverture"), line.cover},
            {QStringLiteral("fini"), line.settled}};
}

QByteArray json_bytes(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

// A picture the phone sent: decoded only when its size is one a phone takes.
QImage picture_of(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    // The size comes from the picture's header, before the pixels are decoded, so a small file
    // that announces a huge picture is refused before memory is spent on it. A format whose size
    // cannot be told is refused too.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > 6000 || size.height() > 6000 || qint64(size.width()) * size.height() > 40'000'000)
        return {};
    return reader.read();
}

} // namespace

QByteArray new_phone_secret()
{
    quint32 words[4];
    // Drawn from the operating system's generator. The words are read as raw bytes, so the
    // machine's byte order changes the digits but not their randomness.
    QRandomGenerator::system()->fillRange(words);
    return QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex();
}

PhoneServer::PhoneServer(PhoneServerSettings settings, PhoneHooks hooks, QObject* parent)
    : QAbstractHttpServer(parent), settings_(std::move(settings)), hooks_(std::move(hooks))
{
    // With this default in place, settings_.allowed can be called elsewhere without a test for an
    // empty function.
    if (!settings_.allowed)
        settings_.allowed = is_home_network_address;
    idle_.setSingleShot(true);
    connect(&idle_, &QTimer::timeout, this, [this] {
        // The delay is told in whole minutes: 900000 ms gives 15.
        stop(QStringLiteral("arrêté après %1 min sans demande du téléphone").arg(settings_.idle_ms / 60000));
    });
}

// An empty reason keeps on_stop from being called while the object is going away.
PhoneServer::~PhoneServer() { stop({}); }

bool PhoneServer::start(const PhoneCertificate& certificate, const QHostAddress& shown_address, QString& error)
{
    // A second start ends the previous activation first, without telling on_stop: its listener is
    // closed before the port is asked for again.
    stop({});
    if (certificate.certificate.isNull() || certificate.key.isNull()) {
        error = certificate.error.isEmpty() ? QStringLiteral("pas de certificat") : certificate.error;
        return false;
    }
    auto* listener = new QSslServer(this);
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(certificate.certificate);
    configuration.setPrivateKey(certificate.key);
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    listener->setSslConfiguration(configuration);
    listener->setHandshakeTimeout(10000);
    // Each connection: from the home network only, a few at once, and no more bytes than the
    // largest picture (the body is read whole before the request is seen).
    connect(listener, &QSslServer::startedEncryptionHandshake, this, [this](QSslSocket* socket) {
        // The count goes up only past this test, and down only when a socket that passed it is
        // destroyed, so refused sockets never change it.
        if (!settings_.allowed(socket->peerAddress()) || connections_ >= settings_.most_connections) {
            socket->abort();
            return;
        }
        ++connections_;
        connect(socket, &QObject::destroyed, this, [this] { --connections_; });
        auto received = std::make_shared<qint64>(0);
        connect(socket, &QIODevice::readyRead, socket, [this, socket, received] {
            *received += socket->bytesAvailable();
            if (*received > settings_.largest_picture + 64 * 1024)
                socket->abort();
        });
    });
    if (!listener->listen(QHostAddress::Any, settings_.port)) {
        // Qt's words are English: the user reads the port, the detail goes to the log.
        qWarning("phone server: %s", qPrintable(listener->errorString()));
        error = QStringLiteral("le port %1 est pris").arg(settings_.port);
        // Nothing is bound to it yet, so it can be deleted at once; listener_ stays null and
        // active() stays false.
        delete listener;
        return false;
    }
    listener_ = listener;
    // From here Qt hands new connections to this server. Requests are handled by the event loop,
    // so none is seen before the secret below is set.
    bind(listener);
    secret_ = new_phone_secret();
    wrong_secrets_ = 0;
    codes_seen_.clear();
    // An IPv6 address needs brackets in a URL, or its colons would run into the one before the
    // port: fe80::1 becomes [fe80::1].
    shown_address_ = shown_address.protocol() == QAbstractSocket::IPv6Protocol ? u'[' + shown_address.toString() + u']'
                                                                                 : shown_address.toString();
    idle_.start(settings_.idle_ms);
    return true;
}

void PhoneServer::stop(const QString& why)
{
    if (!listener_)
        return;
    idle_.stop();
    listener_->close();
    // Deleted later, not here: stop() can run inside handleRequest(), whose socket belongs to this
    // listener and is still in use.
    listener_->deleteLater(); // its connections go with it
    // Cleared before on_stop is called, so a callback that calls stop() again returns at once.
    listener_ = nullptr;
    secret_.fill('\0');
    secret_.clear();
    if (!why.isEmpty() && on_stop)
        on_stop(why);
}

QString PhoneServer::address() const
{
    return active() ? QStringLiteral("https://%1:%2/t/%3/").arg(shown_address_).arg(port()).arg(QString::fromLatin1(secret_)) : QString();
}

// Asked of the listener, since a port of 0 in the settings lets the system choose the real one.
quint16 PhoneServer::port() const { return listener_ ? listener_->serverPort() : 0; }

bool PhoneServer::secret_matches(const QString& given) const
{
    // Compared in constant time: how long a refusal takes says nothing of the secret.
    const QByteArray bytes = given.toLatin1();
    // An empty secret matches nothing; without this test, the path /t// would match once the
    // server has stopped.
    if (secret_.isEmpty() || bytes.size() != secret_.size())
        return false;
    // One differing bit anywhere leaves this nonzero, and the loop runs to the end wherever the
    // difference is.
    unsigned char difference = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i)
        difference |= static_cast<unsigned char>(bytes[i] ^ secret_[i]);
    return difference == 0;
}

bool PhoneServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket)
{
    Reply reply;
    const qint64 now = now_ms();
    // Times are added in order, so dropping the old ones from the front leaves the requests of the
    // last second. With a limit of 10, an eleventh within that second gets 429.
    while (!recent_.empty() && recent_.front() < now - 1000)
        recent_.pop_front();
    // "/t/abc/isbn" gives "abc" and "/isbn"; "/t/abc" gives an empty second part, which answer()
    // turns into a redirect.
    static const QRegularExpression route(QStringLiteral("^/t/([^/]*)(/.*)?$"));
    const QRegularExpressionMatch match = route.match(request.url().path());
    if (!active() || !settings_.allowed(request.remoteAddress())) {
        reply = {403, R"({"erreur":"refusé"})"};
    } else if (!match.hasMatch() || !secret_matches(match.captured(1))) {
        // A path outside /t/ counts as a wrong secret too. The count runs over the whole
        // activation: a right secret does not reset it, only start() does.
        ++wrong_secrets_;
        reply = {404, R"({"erreur":"introuvable"})"};
    } else if (int(recent_.size()) >= settings_.most_requests_per_second) {
        reply = {429, R"({"erreur":"trop de demandes"})"};
    } else {
        // Only a request that passed every check takes a place in the rate and puts off the idle
        // stop; a refused one, 429 included, does neither.
        recent_.push_back(now);
        idle_.start(settings_.idle_ms);
        reply = answer({request.method() == QHttpServerRequest::Method::Post, request.url().path(), match.captured(2), request.body(),
                        request.query().queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded)});
    }
    // Written before the possible stop, so the request that reaches the limit still gets its 404.
    send(request, socket, reply);
    if (wrong_secrets_ >= settings_.most_wrong_secrets)
        stop(QStringLiteral("arrêté : %1 demandes sans le bon secret").arg(wrong_secrets_));
    if (on_request)
        on_request();
    // True tells Qt that the request has been dealt with; otherwise it would go on to
    // missingHandler().
    return true;
}

void PhoneServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket)
{
    send(request, socket, {404, R"({"erreur":"introuvable"})"});
}

void PhoneServer::send(const QHttpServerRequest& request, QTcpSocket* socket, const Reply& reply)
{
    QHttpServerResponder responder = makeResponder(request, socket);
    responder.writeStatusLine(QHttpServerResponder::StatusCode(reply.status));
    responder.writeHeader("Content-Type", reply.type);
    responder.writeHeader("Content-Length", QByteArray::number(reply.body.size()));
    // Nothing from elsewhere, no script but the page's own, nothing kept, no address given away.
    responder.writeHeader("Content-Security-Policy",
                          "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' blob: data:; "
                          "media-src 'self' blob: mediastream:; connect-src 'self'; base-uri 'none'; form-action 'none'; "
                          "frame-ancestors 'none'");
    responder.writeHeader("X-Content-Type-Options", "nosniff");
    responder.writeHeader("Referrer-Policy", "no-referrer");
    responder.writeHeader("Cache-Control", "no-store");
    if (!reply.location.isEmpty())
        responder.writeHeader("Location", reply.location);
    responder.writeBody(reply.body);
}

PhoneServer::Reply PhoneServer::codes_answer(const QStringList& codes)
{
    QJsonArray lines;
    QStringList fresh;
    const qint64 now = now_ms();
    for (const QString& code : codes) {
        // The ISBN-13 form is the key when there is one, so two ways of writing the same book
        // share an entry; otherwise the code as read is used.
        const QString key = isbn13_form(code).isEmpty() ? code : isbn13_form(code);
        const auto seen = codes_seen_.constFind(key);
        // With 4000 ms, a code taken at 10000 is a repeat at 13500 and new again at 14000. A
        // repeat does not renew the time, so a book held in view for longer goes to the hook
        // again. The line sent back is the one stored then, not its present state.
        if (seen != codes_seen_.cend() && now - seen->first < settings_.same_code_ms) {
            QJsonObject again = json_of(seen->second);
            again.insert(QStringLiteral("repete"), true); // the same book still in view: not counted twice
            lines.append(again);
        } else if (!fresh.contains(code)) {
            fresh << code;
        }
    }
    if (!fresh.isEmpty() && hooks_.take_codes)
        for (const PhoneLine& line : hooks_.take_codes(fresh)) {
            // This key has to agree with the one looked up above, or the next reading of the same
            // code would not be seen as a repeat.
            codes_seen_.insert(line.isbn13.isEmpty() ? line.isbn : line.isbn13, {now, line});
            lines.append(json_of(line));
        }
    return {200, json_bytes({{QStringLiteral("lignes"), lines}})};
}

PhoneReply PhoneServer::answer(const PhoneRequest& request)
{
    const bool post = request.post;
    const QString& rest = request.rest;
    // The limit is checked before any route: a body of exactly 4096 bytes passes outside /image
    // with the default settings, one of 4097 gets 413.
    const qint64 cap = rest == u"/image" ? settings_.largest_picture : settings_.largest_other;
    if (request.body.size() > cap)
        return {413, R"({"erreur":"trop grand"})"};
    if (!post && rest.isEmpty()) // the address without its last slash: the page's own links need it
        return {301, {}, "text/plain", request.path.toUtf8() + '/'};
    if (!post && rest == u"/")
        return {200, page_file("telephone.html"), "text/html; charset=utf-8"};
    if (!post && rest == u"/telephone.js")
        return {200, page_file("telephone.js"), "text/javascript; charset=utf-8"};
    if (!post && rest == u"/carte.js")
        return {200, page_file("carte.js"), "text/javascript; charset=utf-8"};
    if (!post && rest == u"/telephone.css")
        return {200, page_file("telephone.css"), "text/css; charset=utf-8"};
    if (post && rest == u"/image") {
        const QImage picture = picture_of(request.body);
        if (picture.isNull())
            return {415, R"({"erreur":"image illisible"})"};
        const BarcodeReading reading = read_book_barcodes(picture);
        Reply reply = codes_answer(reading.isbns);
        // The reply is parsed back so that barcodes that are not books can be added to the same
        // list. Their lines are marked settled, and they reach neither the hook nor codes_seen_.
        QJsonObject object = QJsonDocument::fromJson(reply.body).object();
        QJsonArray lines = object.value(QStringLiteral("lignes")).toArray();
        for (const QString& code : reading.not_books)
            lines.append(json_of(PhoneLine{code, {}, QStringLiteral("Pas un livre : ") + read_book_isbn(code).refusal, {}, {}, false, true}));
        object.insert(QStringLiteral("lignes"), lines);
        return {200, json_bytes(object)};
    }
    if (post && rest == u"/isbn") {
        QStringList codes;
        // Blank lines do not count towards the 20 codes; codes beyond that are dropped without an
        // error, and longer ones are cut at 40 characters.
        for (const QString& line : QString::fromUtf8(request.body).split(u'\n', Qt::SkipEmptyParts))
            if (!line.trimmed().isEmpty() && codes.size() < 20)
                codes << line.trimmed().left(40);
        return codes_answer(codes);
    }
    // The hooks are given exactly 13 digits starting with 978 or 979; the check digit is not
    // tested here.
    static const QRegularExpression line_route(QStringLiteral("^/(ligne|couverture)/(97[89][0-9]{10})$"));
    if (const QRegularExpressionMatch m = line_route.match(rest); !post && m.hasMatch()) {
        if (m.captured(1) == u"couverture") {
            const QByteArray cover = hooks_.line_cover ? hooks_.line_cover(m.captured(2)) : QByteArray();
            return cover.isEmpty() ? Reply{404, R"({"erreur":"pas de couverture"})"} : Reply{200, cover, "image/jpeg"};
        }
        const std::optional<PhoneLine> line = hooks_.line ? hooks_.line(m.captured(2)) : std::nullopt;
        return line ? Reply{200, json_bytes(json_of(*line))} : Reply{404, R"({"erreur":"pas dans la liste"})"};
    }
    // Without a search hook the request falls through to the final 404.
    if (!post && rest == u"/cherche" && hooks_.search)
        return {200, json_bytes(hooks_.search(request.words.left(200)))};
    // Twelve digits at most, so the number always fits in a qint64.
    static const QRegularExpression book_cover(QStringLiteral("^/livre/([0-9]{1,12})/couverture$"));
    if (const QRegularExpressionMatch m = book_cover.match(rest); !post && m.hasMatch() && hooks_.book_cover) {
        const QByteArray cover = hooks_.book_cover(m.captured(1).toLongLong());
        return cover.isEmpty() ? Reply{404, R"({"erreur":"pas de couverture"})"} : Reply{200, cover, "image/jpeg"};
    }
    return {404, R"({"erreur":"introuvable"})"};
}
