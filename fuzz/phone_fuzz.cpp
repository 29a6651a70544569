// Requests that reached the phone's server with the right secret, from a page that may be anyone's
// on the home network: routed, bounded and answered without crashing. The input is
// "<P or G><rest of the path>\n<search words>\n<body>".
#include "phone/phone_server.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen"); // the photos are decoded as pictures
    static QGuiApplication application(*argc, *argv);
    return 0;
}

namespace {

PhoneServer& server()
{
    PhoneHooks hooks;
    hooks.take_codes = [](const QStringList& codes) {
        std::vector<PhoneLine> lines;
        for (const QString& code : codes)
            lines.push_back({code, code, QStringLiteral("Ajouté à la liste"), {}, {}, false, false});
        return lines;
    };
    hooks.line = [](const QString& isbn13) { return std::optional<PhoneLine>(PhoneLine{isbn13, isbn13, {}, {}, {}, false, true}); };
    hooks.line_cover = [](const QString&) { return QByteArray(); };
    hooks.search = [](const QString& words) { return QJsonObject{{QStringLiteral("mots"), words}}; };
    hooks.book_cover = [](qint64) { return QByteArray("jpeg"); };
    static PhoneServer phone(PhoneServerSettings{}, hooks);
    return phone;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (bytes.isEmpty())
        return 0;
    const qsizetype first = bytes.indexOf('\n'), second = first < 0 ? -1 : bytes.indexOf('\n', first + 1);
    PhoneRequest request;
    request.post = bytes.at(0) == 'P';
    request.rest = QString::fromUtf8(bytes.mid(1, first < 0 ? -1 : first - 1));
    request.path = QStringLiteral("/t/secret") + request.rest;
    if (first >= 0)
        request.words = QString::fromUtf8(bytes.mid(first + 1, second < 0 ? -1 : second - first - 1));
    if (second >= 0)
        request.body = bytes.mid(second + 1);
    const PhoneReply reply = server().answer(request);
    if (reply.status < 200 || reply.status > 415)
        std::abort();
    // Every JSON answer is one object the page can read; the ISBNs posted are answered 20 at most.
    if (reply.type == "application/json") {
        const QJsonDocument answer = QJsonDocument::fromJson(reply.body);
        if (!answer.isObject())
            std::abort();
        if (answer.object().value(QStringLiteral("lignes")).toArray().size() > 20 && request.rest == u"/isbn")
            std::abort();
    }
    return 0;
}
