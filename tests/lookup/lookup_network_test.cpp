// Looking books up against a server of recorded answers on 127.0.0.1: the three sources
// merged, covers checked, the cache, and every way a service can fail.
#include "lookup/isbn_lookup.h"
#include "lookup/polite_fetcher.h"
#include "tests/support/recorded_server.h"

#include <QEventLoop>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>
#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <gtest/gtest.h>

namespace {

const QString etranger = QStringLiteral("9782070360024");
const QString dune = QStringLiteral("9780441172719");

// What the recorded services answer, by route; a test changes the parts it is about.
struct Services {
    std::function<RecordedReply(const QByteArray&)> bnf, openlibrary, covers, google, other;
};

RecordedReply json(const QByteArray& body) { return {200, body, {{"Content-Type", "application/json"}}}; }

Services usual_services(const QString& server)
{
    Services s;
    s.bnf = recorded_bnf;
    s.openlibrary = recorded_openlibrary;
    s.covers = recorded_covers;
    s.google = [server](const QByteArray& target) { return recorded_google(target, server); };
    s.other = [server](const QByteArray& target) { return recorded_services(target, server); };
    return s;
}

class Lookup : public ::testing::Test {
protected:
    QTemporaryDir cache;
    Services services;
    RecordedServer server{[this](const QByteArray& target) {
        if (target.startsWith("/sru"))
            return services.bnf(target);
        if (target.startsWith("/ol/"))
            return services.openlibrary(target);
        if (target.startsWith("/covers/"))
            return services.covers(target);
        if (target.startsWith("/google"))
            return services.google(target);
        return services.other(target);
    }};
    LookupSettings settings;

    void SetUp() override
    {
        services = usual_services(server.url());
        settings.bnf_url = server.url() + QStringLiteral("/sru");
        settings.openlibrary_url = server.url() + QStringLiteral("/ol");
        settings.covers_url = server.url() + QStringLiteral("/covers");
        settings.googlebooks_url = server.url() + QStringLiteral("/google");
        settings.cache_folder = cache.path();
        settings.limits.per_host_per_second = 100; // one host plays four services here
    }

    LookupResult look_up(const QString& isbn13)
    {
        BookLookup lookup(settings);
        LookupResult result;
        QEventLoop loop;
        bool done = false;
        lookup.look_up(isbn13, [&](const LookupResult& r) {
            result = r;
            done = true;
            loop.quit();
        });
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        if (!done)
            loop.exec();
        EXPECT_TRUE(done) << isbn13.toStdString();
        return result;
    }

    int requests_to(const char* prefix) const
    {
        int count = 0;
        for (const SeenRequest& r : server.requests)
            count += r.target.startsWith(prefix);
        return count;
    }
};

TEST_F(Lookup, a_french_book_is_merged_from_the_bnf_first_with_its_cover_then_comes_from_the_cache)
{
    const LookupResult result = look_up(etranger);
    ASSERT_EQ(result.state, LookupResult::found);
    EXPECT_EQ(result.book.title, QStringLiteral("L'Étranger"));
    EXPECT_EQ(result.book.year, QStringLiteral("1972"));
    EXPECT_EQ(result.book.isbn, QStringLiteral("978-2-07-036002-4"));
    EXPECT_EQ(result.book.sources, (QStringList{"BnF", "Open Library"}));
    EXPECT_EQ(QImage::fromData(result.cover).size(), QSize(300, 450));
    ASSERT_EQ(server.requests.size(), 4);
    for (const SeenRequest& request : server.requests)
        EXPECT_TRUE(request.user_agent.startsWith("Folian Tome/")) << request.user_agent.toStdString();
    // The BnF is asked for both forms of the ISBN, URL-encoded.
    const QByteArray sru = std::find_if(server.requests.cbegin(), server.requests.cend(),
                                        [](const SeenRequest& r) { return r.target.startsWith("/sru"); })->target;
    EXPECT_TRUE(sru.contains("query=bib.isbn%20all%20%229782070360024%22%20or%20bib.isbn%20all%20%222070360024%22")) << sru.toStdString();
    EXPECT_TRUE(sru.contains("recordSchema=unimarcxchange"));

    // The same ISBN within the month: nothing goes to the network.
    const LookupResult again = look_up(etranger);
    EXPECT_EQ(again.state, LookupResult::found);
    EXPECT_EQ(again.book.title, result.book.title);
    EXPECT_EQ(again.cover, result.cover);
    EXPECT_EQ(server.requests.size(), 4);
}

TEST_F(Lookup, without_an_open_library_cover_the_google_thumbnail_is_taken)
{
    const LookupResult result = look_up(dune);
    ASSERT_EQ(result.state, LookupResult::found);
    EXPECT_EQ(result.book.publisher, QStringLiteral("Ace Books")); // Open Library first for this ISBN
    EXPECT_EQ(result.book.summary, QStringLiteral("Set on the desert planet Arrakis, Dune is the story of the boy Paul Atreides."));
    EXPECT_EQ(QImage::fromData(result.cover).size(), QSize(128, 196));
    EXPECT_EQ(requests_to("/thumbnail/dune"), 1);
}

TEST_F(Lookup, every_failure_of_a_service_is_dropped_with_its_reason_never_stored)
{
    using Reply = RecordedReply;
    const auto answer = [](Reply reply) { return [reply](const QByteArray&) { return reply; }; };
    const struct {
        const char* name;
        std::function<void(Services&, LookupSettings&)> arrange;
        LookupResult::State state;
        const char* reason_or_log; // the result's reason, or a line of its log
        bool with_cover;
    } cases[] = {
        {"every service says 404",
         [&](Services& s, LookupSettings&) { s.bnf = s.openlibrary = s.google = answer({404, "Not Found"}); },
         LookupResult::not_found, "", false},
        {"malformed XML and JSON, and Google about another book",
         [&](Services& s, LookupSettings&) {
             s.bnf = answer({200, "<srw:searchRetrieveResponse xmlns:srw=\"x\"><srw:records><unclosed>"});
             s.openlibrary = answer(json("{\"ISBN:9782070360024\": {\"title\": "));
             s.google = answer(json(lookup_fixture(QStringLiteral("google_other_book.json"))));
         },
         LookupResult::failed, "Google Books : 1 réponse(s) pour un autre livre que 9782070360024", true},
        {"a service down",
         [&](Services& s, LookupSettings&) { s.bnf = s.openlibrary = s.google = answer({503, "Service Unavailable"}); },
         LookupResult::failed, "BnF : le service est en panne (code 503) : réessayez plus tard", true},
        {"a stall past the timeout",
         [&](Services& s, LookupSettings& settings) {
             settings.limits.timeout_ms = 1000;
             s.bnf = s.openlibrary = s.google = answer(Reply{200, {}, {}, 0, true});
         },
         LookupResult::failed, "pas de réponse en 1 s", true},
        {"a reply trickling a byte at a time",
         [&](Services& s, LookupSettings& settings) {
             settings.limits.timeout_ms = 1000;
             Reply drip{200, QByteArray(2000, ' ')};
             drip.trickle_ms = 20; // 40 s for the whole body, a byte well within each second
             s.bnf = s.openlibrary = s.google = answer(drip);
         },
         LookupResult::failed, "pas de réponse complète en 1 s", true},
        {"the whole look-up past its deadline",
         [&](Services& s, LookupSettings& settings) {
             settings.deadline_ms = 1500;
             s.bnf = s.openlibrary = s.google = s.covers = answer(Reply{200, {}, {}, 0, true});
         },
         LookupResult::failed, "pas de réponse en 1 s", false},
        {"a body over the cap",
         [&](Services& s, LookupSettings&) {
             s.bnf = answer({200, QByteArray(largest_record + 1000, 'x')});
             s.openlibrary = s.google = answer({404, "Not Found"});
         },
         LookupResult::failed, "BnF : réponse trop grande (plus de 4096 Ko)", true},
        {"a redirect to another scheme",
         [&](Services& s, LookupSettings&) {
             s.bnf = answer({302, "", {{"Location", "ftp://127.0.0.1/notice.xml"}}});
             s.openlibrary = s.google = answer({404, "Not Found"});
         },
         LookupResult::failed, "BnF : redirection refusée vers ftp://127.0.0.1/notice.xml", true},
        {"a placeholder cover is no cover",
         [&](Services& s, LookupSettings&) { s.covers = answer({200, jpeg_picture(1, 1)}); },
         LookupResult::found, "Open Library : la couverture n'est pas une image entière d'une taille raisonnable", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir case_cache;
        services = usual_services(server.url());
        settings.cache_folder = case_cache.path();
        settings.limits = FetchLimits{};
        settings.limits.per_host_per_second = 100;
        settings.deadline_ms = 20000;
        c.arrange(services, settings);
        const LookupResult result = look_up(etranger);
        EXPECT_EQ(result.state, c.state);
        const QString expected = QString::fromUtf8(c.reason_or_log);
        EXPECT_TRUE(expected.isEmpty() || result.reason.endsWith(expected) || result.log.contains(expected))
            << result.reason.toStdString() << " / " << result.log.join(QStringLiteral(" | ")).toStdString();
        EXPECT_EQ(!result.cover.isEmpty(), c.with_cover && result.state == LookupResult::found);
        // Nothing that failed is kept: only sound answers reach the cache.
        for (const QString& name : QDir(case_cache.path()).entryList(QDir::Files)) {
            const bool sound = name.startsWith(u"cover-") || name.startsWith(u"openlibrary-") || name.startsWith(u"googlebooks-")
                || (name.startsWith(u"bnf-") && c.state == LookupResult::found);
            EXPECT_TRUE(sound) << name.toStdString();
        }
    }
}

TEST(Covers, only_whole_pictures_of_a_reasonable_size_are_kept)
{
    const auto png = [](int width, int height) {
        QImage image(width, height, QImage::Format_Mono); // 5600 x 5600 in 4 MB here, 125 MB once decoded in colour
        image.fill(0);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    };
    const QByteArray jpeg = jpeg_picture(300, 450);
    const QByteArray animated = lookup_fixture(QStringLiteral("animated.gif"));
    const struct {
        const char* name;
        QByteArray bytes;
        bool kept;
    } cases[] = {
        {"a cover", jpeg, true},
        {"a placeholder of 1 x 1", jpeg_picture(1, 1), false},
        {"a PNG of 5600 x 5600", png(5600, 5600), false},
        {"a PNG of 4000 x 2000", png(4000, 2000), true},
        {"a JPEG cut short", jpeg.left(jpeg.size() - 200), false},
        {"a PNG cut short", png(300, 300).left(60), false},
        {"noise", QByteArray(5000, 'x'), false},
        {"nothing", QByteArray(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(!cover_to_keep(c.bytes).isEmpty(), c.kept) << c.name;
    EXPECT_EQ(cover_to_keep(jpeg), jpeg); // kept as sent
    // An animation keeps its first picture only, as a still picture.
    ASSERT_FALSE(animated.isEmpty());
    const QByteArray still = cover_to_keep(animated);
    ASSERT_FALSE(still.isEmpty());
    QBuffer buffer;
    buffer.setData(still);
    QImageReader reader(&buffer);
    EXPECT_EQ(reader.imageCount(), 1);
    EXPECT_EQ(reader.read().size(), QSize(20, 20));
}

TEST_F(Lookup, a_429_is_waited_out_as_retry_after_says_and_asked_once_more)
{
    int asked = 0;
    services.openlibrary = [&asked, usual = services.openlibrary](const QByteArray& target) {
        if (++asked == 1)
            return RecordedReply{429, "Too Many Requests", {{"Retry-After", "1"}}};
        return usual(target);
    };
    const LookupResult result = look_up(dune);
    ASSERT_EQ(result.state, LookupResult::found);
    EXPECT_EQ(result.book.publisher, QStringLiteral("Ace Books"));
    EXPECT_EQ(asked, 2);
    const auto first = std::find_if(server.requests.cbegin(), server.requests.cend(), [](auto& r) { return r.target.startsWith("/ol/"); });
    const auto second = std::find_if(first + 1, server.requests.cend(), [](auto& r) { return r.target.startsWith("/ol/"); });
    ASSERT_NE(second, server.requests.cend());
    EXPECT_GE(second->at_ms - first->at_ms, 900);
}

TEST_F(Lookup, with_no_service_reachable_the_book_waits_offline)
{
    const QString closed = QStringLiteral("http://127.0.0.1:9");
    settings.bnf_url = settings.openlibrary_url = settings.covers_url = settings.googlebooks_url = closed;
    EXPECT_EQ(look_up(etranger).state, LookupResult::offline);
}

// A host that cannot be reached does not cut short the requests still under way to another:
// its connections are dropped only once none is left.
TEST_F(Lookup, an_unreachable_host_leaves_the_other_requests_under_way_to_their_answer)
{
    services.other = [](const QByteArray&) { return RecordedReply(200, "lent", {}, 800); };
    PoliteFetcher fetcher;
    FetchResult slow, closed;
    int left = 2;
    QEventLoop loop;
    const auto done = [&](FetchResult& into) {
        return [&](const FetchResult& result) {
            into = result;
            if (--left == 0)
                loop.quit();
        };
    };
    const QUrl slow_url(server.url() + QStringLiteral("/lent"));
    fetcher.fetch(slow_url, 1024, slow_url, done(slow));
    const QUrl closed_url(QStringLiteral("http://127.0.0.1:9/x"));
    fetcher.fetch(closed_url, 1024, closed_url, done(closed));
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    ASSERT_EQ(left, 0);
    EXPECT_EQ(closed.kind, FetchResult::unreachable) << closed.reason.toStdString();
    EXPECT_EQ(slow.kind, FetchResult::ok) << slow.reason.toStdString();
    EXPECT_EQ(slow.body, "lent");
}

TEST_F(Lookup, no_more_than_three_requests_a_second_go_to_one_host)
{
    settings.limits.per_host_per_second = 3;
    settings.bnf = settings.googlebooks = false;
    BookLookup lookup(settings);
    int left = 3;
    QEventLoop loop;
    for (const QString& isbn : {etranger, dune, QStringLiteral("9782266320481")})
        lookup.look_up(isbn, [&](const LookupResult&) {
            if (--left == 0)
                loop.quit();
        });
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(left, 0);
    ASSERT_EQ(server.requests.size(), 6);
    for (int i = 3; i < server.requests.size(); ++i)
        EXPECT_GE(server.requests[i].at_ms - server.requests[i - 3].at_ms, 990) << i;
}

} // namespace
