// The phone's page over real HTTPS on 127.0.0.1: what it serves, what it refuses, and the
// "Téléphone" group feeding the waiting list of "Ajout par ISBN" from a frame of the camera.
#include "phone/home_network.h"
#include "phone/phone_server.h"
#include "phone/pocket_catalogue.h"
#include "phone/qr_code.h"
#include "tests/support/app_fixture.h"
#include "tests/support/barcode_pictures.h"
#include "tests/support/base_files.h"
#include "tests/support/recorded_server.h"
#include "platform/user_settings.h"
#include "tools/isbn_group.h"
#include "tools/phone_group.h"
#include "tools/tools_tab.h"
#include "ui/main_frame.h"

#include <QBuffer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QSslConfiguration>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#define ZX_USE_UTF8 // texts as UTF-8 std::string, as the program reads them
#include <ZXing/ReadBarcode.h>

namespace {

// What one request brought back. A status of 0 means that no HTTP status arrived at all, as when
// the connection is refused or closed unanswered; the tests use it to tell silence from an error
// page.
struct Answer {
    int status = 0;
    QByteArray body;
    // The lookup distinguishes upper and lower case, and a header that did not come gives an empty
    // array.
    QByteArray header(const char* name) const { return headers.value(name); }
    QHash<QByteArray, QByteArray> headers;
};

// A client that trusts the program's own certificate, and nothing else.
class Phone {
public:
    explicit Phone(const QSslCertificate& certificate)
    {
        configuration_ = QSslConfiguration::defaultConfiguration();
        configuration_.setCaCertificates({certificate});
        configuration_.setPeerVerifyMode(QSslSocket::VerifyNone); // made for an address, asked at 127.0.0.1
    }
    // Sends one request and waits for its end in a local event loop, since the network classes
    // only progress while events are handled. A body that is not empty makes it a POST by itself;
    // the flag matters just for a POST with an empty body.
    Answer ask(const QString& url, const QByteArray& body = {}, bool post = false)
    {
        QNetworkRequest request{QUrl(url)};
        request.setSslConfiguration(configuration_);
        // Qt 6 follows redirects by default. Left to do so, it would hide the 301 and its Location
        // header, which a test checks.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply* reply = post || !body.isEmpty() ? manager_.post(request, body) : manager_.get(request);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // Ends the wait after 15 seconds if no answer comes; the status attribute is then unset
        // and reads as 0. The loop is the receiver, so a timer still pending when this method
        // returns does nothing.
        QTimer::singleShot(15000, &loop, &QEventLoop::quit);
        loop.exec();
        // The values follow the order of the fields: status, body, then headers, filled just
        // below. Reading the body empties the reply, so it is kept here.
        Answer answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll(), {}};
        for (const auto& [name, value] : reply->rawHeaderPairs())
            answer.headers.insert(name, value);
        // The manager is the parent of its replies and would otherwise keep each of them until the
        // Phone is destroyed.
        reply->deleteLater();
        return answer;
    }

private:
    QNetworkAccessManager manager_;
    QSslConfiguration configuration_;
};

// Encodes in memory, as the image route expects a picture file in the body and not raw pixels.
QByteArray jpeg_of(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 90);
    return bytes;
}

// A body that is not JSON, or has no such key, gives an empty array and no error. Check the size
// before indexing.
QJsonArray lines_of(const Answer& answer) { return QJsonDocument::fromJson(answer.body).object().value(QStringLiteral("lignes")).toArray(); }

// Runs a server without the window: hooks stand in for the waiting list, the lookup and the
// search. The order of the fields matters, because the certificate is written in the folder
// declared above it. The lambdas hold a pointer to the fixture, so a server must not outlive it;
// the tests keep theirs in local variables.
class PhoneServerTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    PhoneCertificate certificate = phone_certificate(folder.path());
    QStringList taken; // the codes the hooks were given
    // Read at each address check, so a test can change it while a server is running. Requests here
    // always come from the loopback address; this flag is how one is treated as foreign.
    bool public_address = false;
    PhoneServerSettings settings = [this] {
        PhoneServerSettings s;
        s.port = 0; // any free port
        s.allowed = [this](const QHostAddress& address) { return !public_address && is_home_network_address(address); };
        return s;
    }();
    PhoneHooks hooks = [this] {
        PhoneHooks h;
        // Gives back one line for each code, in the order received, and notes the code. The notes
        // are what lets a test see that a repeated frame did not reach this hook again.
        h.take_codes = [this](const QStringList& codes) {
            std::vector<PhoneLine> lines;
            for (const QString& code : codes) {
                taken << code;
                lines.push_back({code, code, QStringLiteral("Ajouté à la liste"), {}, {}, false, false});
            }
            return lines;
        };
        // Any ISBN is answered as already found, so the route can be tested without a lookup; the
        // title and the finished state are read back through "ligne/".
        h.line = [](const QString& isbn13) {
            return std::optional<PhoneLine>(PhoneLine{isbn13, isbn13, QStringLiteral("Trouvé (BnF)"), QStringLiteral("L'Étranger"),
                                                      QStringLiteral("Albert Camus"), false, true});
        };
        // Echoes the words, which shows how the server decoded the query.
        h.search = [](const QString& words) { return QJsonObject{{QStringLiteral("cherche"), words}}; };
        return h;
    }();

    // The caller owns the server. Settings meant for it are changed before this call, as the tests
    // do with the idle time and the request limit.
    std::unique_ptr<PhoneServer> started()
    {
        auto server = std::make_unique<PhoneServer>(settings, hooks);
        QString error;
        // An EXPECT, because ASSERT can only be used in a function that returns nothing; the error
        // text filled by start() goes into the failure message.
        EXPECT_TRUE(server->start(certificate, QHostAddress(QHostAddress::LocalHost), error)) << error.toStdString();
        return server;
    }
};

TEST_F(PhoneServerTest, the_page_is_served_with_its_secret_and_codes_from_a_frame_go_to_the_list_once)
{
    ASSERT_TRUE(certificate.error.isEmpty()) << certificate.error.toStdString();
    // A SHA-256 digest has 32 bytes: 64 hexadecimal digits and 31 separators make 95 characters,
    // which is 32 * 3 - 1.
    EXPECT_EQ(certificate.fingerprint().size(), 32 * 3 - 1);
    EXPECT_EQ(phone_certificate(folder.path()).fingerprint(), certificate.fingerprint()) << "made once, kept";
    // Masking keeps the two read permissions that must be absent; 0 means neither the group nor
    // the others can read the key.
    EXPECT_EQ(QFile::permissions(folder.filePath(QStringLiteral("telephone-cle.pem"))) & (QFile::ReadGroup | QFile::ReadOther), 0);
    auto server = started();
    const QString address = server->address();
    ASSERT_TRUE(address.startsWith(QStringLiteral("https://127.0.0.1:"))) << address.toStdString();
    // Split at each slash, the address gives "https:", an empty part, host and port, "t", then the
    // secret as part 4.
    const QString secret = address.section(u'/', 4, 4);
    EXPECT_EQ(secret.size(), 32); // 128 bits
    Phone phone(certificate.certificate);

    const Answer page = phone.ask(address);
    EXPECT_EQ(page.status, 200);
    EXPECT_TRUE(page.body.contains("<script src=\"telephone.js\"></script>"));
    // Under this policy the browser takes scripts from files of this server, which is why the page
    // refers to telephone.js.
    EXPECT_TRUE(page.header("Content-Security-Policy").contains("script-src 'self'"));
    EXPECT_FALSE(page.body.contains(secret.toLatin1())) << "the secret stays in the address";
    EXPECT_EQ(phone.ask(address + QStringLiteral("telephone.js")).status, 200);
    // Relative names resolve from the last slash. Without the final one, telephone.js would be
    // looked for under /t/ with the secret dropped, so the server sends the browser to the full
    // form.
    const Answer without_slash = phone.ask(address.chopped(1));
    EXPECT_EQ(without_slash.status, 301);
    EXPECT_TRUE(without_slash.header("Location").endsWith(secret.toLatin1() + '/'));

    // A frame of the camera with a book's code: read, given to the list, said back.
    const QImage frame = on_page(ean13_picture(QStringLiteral("9782070360024")), {640, 480}, {150, 150});
    const Answer read = phone.ask(address + QStringLiteral("image"), jpeg_of(frame), true);
    ASSERT_EQ(read.status, 200) << read.body.toStdString();
    ASSERT_EQ(lines_of(read).size(), 1);
    EXPECT_EQ(lines_of(read)[0].toObject().value(QStringLiteral("etat")).toString(), QStringLiteral("Ajouté à la liste"));
    // The same book still in view a moment later: said again, not counted twice.
    const Answer again = phone.ask(address + QStringLiteral("image"), jpeg_of(frame), true);
    EXPECT_TRUE(lines_of(again)[0].toObject().value(QStringLiteral("repete")).toBool());
    // Still one entry after two frames: the repeat was answered without calling the hook.
    EXPECT_EQ(taken, QStringList{"9782070360024"});
    // A periodical's code is no book.
    const Answer serial = phone.ask(address + QStringLiteral("image"), jpeg_of(on_page(ean13_picture(QStringLiteral("9771234567003")), {640, 480}, {150, 150})), true);
    // The refused code still gets its line, so the phone can show why nothing was added.
    ASSERT_EQ(lines_of(serial).size(), 1);
    EXPECT_TRUE(lines_of(serial)[0].toObject().value(QStringLiteral("etat")).toString().startsWith(u"Pas un livre")) << serial.body.toStdString();
    // Typed on the phone; the line asked again once looked up; a search.
    EXPECT_EQ(lines_of(phone.ask(address + QStringLiteral("isbn"), "2266320483\n", true)).size(), 1);
    // The ten digits reach the hook as typed, without their newline and not turned into the
    // thirteen-digit form.
    EXPECT_EQ(taken.last(), QStringLiteral("2266320483"));
    const QJsonObject line = QJsonDocument::fromJson(phone.ask(address + QStringLiteral("ligne/9782070360024")).body).object();
    EXPECT_EQ(line.value(QStringLiteral("titre")).toString(), QStringLiteral("L'Étranger"));
    EXPECT_TRUE(line.value(QStringLiteral("fini")).toBool());
    // The query is percent-encoded UTF-8: %27 is the apostrophe, %C3%A9 the letter é and %20 a
    // space.
    const QJsonObject found = QJsonDocument::fromJson(phone.ask(address + QStringLiteral("cherche?q=l%27%C3%A9tranger%20camus")).body).object();
    EXPECT_EQ(found.value(QStringLiteral("cherche")).toString(), QStringLiteral("l'étranger camus"));
}

TEST_F(PhoneServerTest, what_is_refused_and_when_the_page_stops)
{
    // Lowered before any server starts. The cases in the table stay well under it, with two
    // requests at most for each server.
    settings.most_requests_per_second = 10;
    // Each case builds its URL from the address of a running server and may first alter that
    // server or the fixture. The request is sent afterwards, so it meets the altered state.
    const struct {
        const char* name;
        std::function<QString(const QString& address, PhoneServer& server)> url; // may change the server
        QByteArray body;
        int status;
    } cases[] = {
        {"no secret", [](const QString& a, PhoneServer&) { return a.section(u'/', 0, 2) + QStringLiteral("/"); }, {}, 404},
        {"a wrong secret", [](const QString& a, PhoneServer&) { return a.section(u'/', 0, 3) + QStringLiteral("/0123456789abcdef0123456789abcdef/"); }, {}, 404},
        {"an old secret after a new activation",
         [this](const QString& a, PhoneServer& server) {
             QString error;
             EXPECT_TRUE(server.start(certificate, QHostAddress(QHostAddress::LocalHost), error));
             EXPECT_EQ(Phone(certificate.certificate).ask(server.address()).status, 200) << "the new one is served";
             // With port 0 a new start may land on another port, so the old path, "t/" and the
             // former secret, is joined to the present port. Otherwise a closed port could be
             // mistaken for a refusal.
             return QStringLiteral("https://127.0.0.1:%1/").arg(server.port()) + a.section(u'/', 3);
         },
         {}, 404},
        {"a public source address",
         [this](const QString& a, PhoneServer&) {
             public_address = true; // as if the request came from outside the home network
             return a;
         },
         {}, 0},
        {"a body over the cap", [](const QString& a, PhoneServer&) { return a + QStringLiteral("isbn"); }, QByteArray(5000, '9'), 413},
        {"a path outside the routes", [](const QString& a, PhoneServer&) { return a + QStringLiteral("../../etc/passwd"); }, {}, 404},
        {"a path outside the routes, encoded", [](const QString& a, PhoneServer&) { return a + QStringLiteral("%2e%2e/base.mir"); }, {}, 404},
        {"a picture that is none", [](const QString& a, PhoneServer&) { return a + QStringLiteral("image"); }, QByteArray("pas une image"), 415},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One case switches this on; left so, each case after it would end with status 0.
        public_address = false;
        // A new server for each case, so that what one did to its server does not weigh on the
        // next.
        auto server = started();
        Phone phone(certificate.certificate);
        const QString url = c.url(server->address(), *server);
        const Answer answer = phone.ask(url, c.body, !c.body.isEmpty());
        EXPECT_EQ(answer.status, c.status) << answer.body.toStdString(); // 0: the connection is closed unanswered
        // The list is never cleared between cases: it has to stay empty through all of them.
        EXPECT_TRUE(taken.isEmpty());
    }

    // Eleven requests in a second: the last is asked to wait.
    auto server = started();
    Phone phone(certificate.certificate);
    // Only the status of the final request is kept: ten are allowed in a second, and the eleventh,
    // at i = 10, must get 429.
    int last = 0;
    for (int i = 0; i < 11; ++i)
        last = phone.ask(server->address() + QStringLiteral("ligne/9782070360024")).status;
    EXPECT_EQ(last, 429);

    // Twenty wrong secrets stop the server.
    QString why;
    server->on_stop = [&why](const QString& said) { why = said; };
    // The counter serves as the wrong secret, giving /t/0/, /t/1/ and so on. The loop also ends as
    // soon as the server has stopped, since there is nothing left to ask.
    for (int i = 0; i < 20 && server->active(); ++i)
        phone.ask(QStringLiteral("https://127.0.0.1:%1/t/%2/").arg(server->port()).arg(i));
    EXPECT_FALSE(server->active());
    EXPECT_EQ(why, QStringLiteral("arrêté : 20 demandes sans le bon secret"));
    EXPECT_TRUE(server->address().isEmpty());

    // Idle for the time set: stopped, and nothing is served any more.
    settings.idle_ms = 300;
    auto idle = started();
    QString idle_why;
    idle->on_stop = [&idle_why](const QString& said) { idle_why = said; };
    // Taken while the server is active, because a stopped one gives an empty address.
    const QString address = idle->address();
    // Waits with events running, which the idle timer needs, for up to ten times the idle time.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !idle->active(); }, 3000));
    EXPECT_EQ(idle_why, QStringLiteral("arrêté après 0 min sans demande du téléphone"));
    EXPECT_EQ(phone.ask(address).status, 0);
}

TEST(HomeNetwork, only_addresses_of_the_home_network_are_served)
{
    // The pairs sit close to the borders: 172.31 is the end of its private block and 172.32 is
    // just past it, while 193.168 differs from a home address by its first number alone. An IPv4
    // address wrapped in IPv6 is judged by the IPv4 address inside, hence one of each kind.
    const struct {
        const char* address;
        bool home;
    } cases[] = {
        {"192.168.1.20", true}, {"10.0.0.7", true},      {"172.16.5.4", true},  {"172.31.255.1", true}, {"169.254.3.3", true},
        {"127.0.0.1", true},    {"::1", true},           {"fe80::1", true},     {"fd12:3456::1", true}, {"::ffff:192.168.1.4", true},
        {"172.32.0.1", false},  {"8.8.8.8", false},      {"193.168.1.1", false}, {"2001:db8::1", false}, {"::ffff:8.8.8.8", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_home_network_address(QHostAddress(QString::fromLatin1(c.address))), c.home) << c.address;
}

TEST(QrCode, the_address_reads_back_from_the_code_and_the_terminal_draws_it)
{
    const QString address = QStringLiteral("https://192.168.1.20:8471/t/0123456789abcdef0123456789abcdef/");
    const QrCode code = qr_code_of(address);
    // The smallest QR code has 21 modules a side, so this fails when no code was made, before the
    // size is used for the picture.
    ASSERT_GT(code.size, 20);
    // Leaves four light modules on each side, the quiet zone a reader needs to find the code; the
    // drawing below is shifted by the same four.
    QImage picture(code.size + 8, code.size + 8, QImage::Format_Grayscale8);
    picture.fill(255);
    for (int y = 0; y < code.size; ++y)
        for (int x = 0; x < code.size; ++x)
            if (code.at(x, y))
                picture.setPixel(x + 4, y + 4, qRgb(0, 0, 0));
    // Each module becomes 4 by 4 pixels. The default scaling does not smooth, so the edges stay
    // sharp for the reader.
    picture = picture.scaled(picture.size() * 4);
    // The view refers to the pixels without owning them, so the picture must stay alive and
    // unchanged until the code is read. The line length is passed because QImage may pad its rows.
    const ZXing::ImageView view(picture.constBits(), picture.width(), picture.height(), ZXing::ImageFormat::Lum, int(picture.bytesPerLine()));
    const ZXing::Result read = ZXing::ReadBarcode(view, ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::QRCode));
    ASSERT_TRUE(read.isValid());
    EXPECT_EQ(QString::fromStdString(read.text()), address);
    const QStringList rows = qr_terminal_text(code).split(u'\n', Qt::SkipEmptyParts);
    // The added 1 rounds up, as a QR code has an odd number of rows. A code of 33 gives 37 rows
    // with its margins, and (33 + 4 + 1) / 2 = 19 lines, the last one half used.
    EXPECT_EQ(rows.size(), (code.size + 4 + 1) / 2); // two rows of modules a line, a quiet zone of 2
}

// The group in the window: activated, its code shown; a frame read by the program lands in the
// waiting list, is looked up, and the phone learns the title.
class PhoneGroupTest : public SampleAppTest {
protected:
    // The lambda uses the very object being built, so that recorded answers can carry this
    // server's URL. That works provided it is first called once construction is over, when a
    // request comes in.
    RecordedServer services{[this](const QByteArray& target) { return recorded_services(target, services.url()); }};
    // The order matters. The application name decides the standard paths, so it comes before the
    // cache and the saved list are removed; the services are redirected before the application
    // starts, so that lookups go to the recorded answers. The port is set before the test clicks
    // the switch.
    void SetUp() override
    {
        QCoreApplication::setApplicationName(QStringLiteral("Folian Tome"));
        // A cache left by an earlier run could answer a lookup in place of the recorded services.
        QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).removeRecursively();
        QFile::remove(isbn_list_path());
        point_services_at(services.url());
        SampleAppTest::SetUp();
        main_window().tab_panel->setCurrentIndex(tools_tab_index);
        show_tools_group(QStringLiteral("Ajout par ISBN")); // the list is built
        show_tools_group(QStringLiteral("Téléphone"));
        user_settings().setValue(QStringLiteral("telephone/port"), 0);
    }
};

TEST_F(PhoneGroupTest, the_phone_s_frames_fill_the_waiting_list_and_the_page_stops_when_told)
{
    PhoneGroup& group = phone_group();
    EXPECT_EQ(group.state->text(), QStringLiteral("Inactif"));
    QTest::mouseClick(group.switch_button, Qt::LeftButton);
    // The pointer is tested first, since the group may have no server until it is switched on.
    ASSERT_TRUE(group.server && group.server->active()) << group.state->text().toStdString();
    EXPECT_EQ(group.switch_button->text(), QStringLiteral("Désactiver"));
    EXPECT_FALSE(group.qr->pixmap().isNull());
    EXPECT_EQ(group.address->text(), group.server->address());
    EXPECT_TRUE(group.fingerprint->text().startsWith(QStringLiteral("Empreinte du certificat (SHA-256) : ")));

    // Keeps the port and the secret of the address on show but goes through loopback, so the test
    // does not depend on the network of the machine.
    const QString address = QStringLiteral("https://127.0.0.1:%1/t/%2/").arg(group.server->port()).arg(group.address->text().section(u'/', 4, 4));
    Phone phone(phone_certificate(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)).certificate);
    const QImage frame = on_page(ean13_picture(QStringLiteral("9782070360024")), {640, 480}, {150, 150});
    const Answer read = phone.ask(address + QStringLiteral("image"), jpeg_of(frame), true);
    ASSERT_EQ(lines_of(read).size(), 1) << read.body.toStdString();
    EXPECT_EQ(lines_of(read)[0].toObject().value(QStringLiteral("etat")).toString(), QStringLiteral("Ajouté à la liste"));
    ASSERT_EQ(isbn_group().lines->rowCount(), 1);
    EXPECT_EQ(isbn_group().list[0].origin, IsbnLine::phone);
    // The frame is answered before the lookup ends, so the line is asked for again until it says
    // finished, for 15 seconds at most. The pause also lets events run, and the lookup with them.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        QTest::qWait(200); // as the page asks: a few times a second, within the limit
        return QJsonDocument::fromJson(phone.ask(address + QStringLiteral("ligne/9782070360024")).body).object().value(QStringLiteral("fini")).toBool();
    }, 15000));
    const QJsonObject line = QJsonDocument::fromJson(phone.ask(address + QStringLiteral("ligne/9782070360024")).body).object();
    EXPECT_EQ(line.value(QStringLiteral("etat")).toString(), QStringLiteral("Trouvé (BnF, Open Library)"));
    EXPECT_EQ(line.value(QStringLiteral("titre")).toString(), QStringLiteral("L'ÉTRANGER"));
    EXPECT_EQ(phone.ask(address + QStringLiteral("couverture/9782070360024")).status, 200);
    // One book is counted, however many times its line was asked for while waiting.
    EXPECT_TRUE(group.state->text().startsWith(QStringLiteral("Actif : 1 livre reçu"))) << group.state->text().toStdString();
    // "Ai-je déjà ce livre ?" in the base of the window.
    const QJsonObject found = QJsonDocument::fromJson(phone.ask(address + QStringLiteral("cherche?q=mis%C3%A9rables")).body).object();
    // %C3%A9 is é in UTF-8. Here the answer comes from the base open in the window, not from an
    // echo as in the tests of the server alone.
    ASSERT_EQ(found.value(QStringLiteral("total")).toInt(), 1) << QJsonDocument(found).toJson().toStdString();
    const QJsonObject book = found.value(QStringLiteral("livres")).toArray()[0].toObject();
    EXPECT_EQ(book.value(QStringLiteral("reference")).toString(), QStringLiteral("1010-0007"));

    QTest::mouseClick(group.switch_button, Qt::LeftButton);
    // Switching off keeps the server object and only stops it, so it can still be questioned here.
    EXPECT_FALSE(group.server->active());
    EXPECT_EQ(group.state->text(), QStringLiteral("Inactif"));
    EXPECT_EQ(phone.ask(address).status, 0) << "nothing is served while the page is off";
}

TEST_F(PhoneGroupTest, the_pocket_catalogue_is_one_file_with_every_book_and_no_title_can_end_its_data)
{
    // Written straight into the base file before the export. A browser ends a script block at the
    // first closing tag, even inside a string, so this title would cut the data short if it were
    // copied as it is.
    exec_on_file(base, QStringLiteral("UPDATE livres SET titre = '</script><script>alert(1)</script>' WHERE id = 1"));
    const QString path = QFileInfo(base).dir().filePath(QStringLiteral("poche.html"));
    const PocketExport done = write_pocket_catalogue(path, true);
    ASSERT_TRUE(done.error.isEmpty()) << done.error.toStdString();
    // Counted in the base itself, so the check still holds if the sample gains or loses books.
    EXPECT_EQ(done.books, int(query_file(base, QStringLiteral("SELECT count(*) FROM livres")).value(0).toInt()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray html = file.readAll();
    // The title holds two closing tags; copied unchanged they would bring the count to 5.
    EXPECT_EQ(html.count("</script>"), 3) << "the data block's, the card's and the search's: the title's is written <\\/script>";
    EXPECT_TRUE(html.contains("function card(book, cover)")) << "the card inside, the file whole";
    // In a JSON or JavaScript string "\/" reads as "/", so the page gets the title back exactly
    // while the HTML parser sees no closing tag.
    EXPECT_TRUE(html.contains("<\\/script><script>alert(1)<\\/script>"));
    EXPECT_TRUE(html.contains("data:image/jpeg;base64,")) << "covers inside";
    // The marker of the template must be gone, replaced by the data of the books.
    EXPECT_FALSE(html.contains("{{LIVRES}}"));
}

} // namespace
