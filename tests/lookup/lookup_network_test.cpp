// Looking books up against a server of recorded answers on 127.0.0.1: the five sources
// merged, covers checked, the cache, and every way a service can fail.
#include "lookup/isbn_lookup.h"
#include "lookup/polite_fetcher.h"
#include "lookup/title_search.h"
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

// Both ISBNs have recorded answers, chosen for what they lack or have: the first is known to the
// BnF and has an Open Library cover, the second has none there, so its picture must come from
// Google.
const QString etranger = QStringLiteral("9782070360024");
const QString dune = QStringLiteral("9780441172719");

// What the recorded services answer, by route; a test changes the parts it is about.
struct Services {
    // Each function gets the request's target, path and query together, and makes the reply. They
    // are called at the moment of the request, so a test may swap one after the server has
    // started.
    std::function<RecordedReply(const QByteArray&)> bnf, sudoc, inventaire, openlibrary, covers, google, other;
};

RecordedReply json(const QByteArray& body) { return {200, body, {{"Content-Type", "application/json"}}}; }

// The last two answers need the server's own address. It is captured by value because the
// functions are stored and called long after the parameter is gone.
Services usual_services(const QString& server)
{
    Services s;
    s.bnf = recorded_bnf;
    s.sudoc = recorded_sudoc;
    s.inventaire = recorded_inventaire;
    s.openlibrary = recorded_openlibrary;
    s.covers = recorded_covers;
    s.google = [server](const QByteArray& target) { return recorded_google(target, server); };
    s.other = [server](const QByteArray& target) { return recorded_services(target, server); };
    return s;
}

// googletest builds a new fixture for each test, so the cache folder, the services and the list of
// requests seen start afresh. `services` is declared before `server`, whose handler reads it:
// members are destroyed in reverse order, so the server goes first.
class Lookup : public ::testing::Test {
protected:
    QTemporaryDir cache;
    Services services;
    // The first matching prefix wins. The slash in "/sudoc/" matters: "/sudoc-sru/", the title
    // search of the SUDOC, must not match it and falls through to `other`, as do thumbnails,
    // Inventaire's pictures and the paths invented by single tests.
    RecordedServer server{[this](const QByteArray& target) {
        if (target.startsWith("/sru"))
            return services.bnf(target);
        if (target.startsWith("/sudoc/"))
            return services.sudoc(target);
        if (target.startsWith("/inventaire/"))
            return services.inventaire(target);
        if (target.startsWith("/ol/"))
            return services.openlibrary(target);
        if (target.startsWith("/covers/"))
            return services.covers(target);
        if (target.startsWith("/google"))
            return services.google(target);
        return services.other(target);
    }};
    LookupSettings settings;

    // The server already has its port here, being a member built before SetUp runs, so its address
    // can go into both the recorded answers and the settings.
    void SetUp() override
    {
        services = usual_services(server.url());
        point_at(server.url());
        settings.cache_folder = cache.path();
        settings.limits.per_host_per_second = 100; // one host plays four services here
    }

    // Overwrites the seven addresses in `settings` and leaves everything else there alone. The
    // tests call it before they build a BookLookup or a TitleSearch from these settings. Called
    // again, it also undoes an address that a case had changed for one source.
    void point_at(const QString& url)
    {
        const char* routes[][2] = {{"bnf", "/sru"}, {"sudoc", "/sudoc"}, {"inventaire", "/inventaire"}, {"openlibrary", "/ol"},
                                   {"covers", "/covers"}, {"googlebooks", "/google"}, {"sudoc_sru", "/sudoc-sru/"}};
        for (const auto& [key, path] : routes)
            settings.urls[QString::fromLatin1(key)] = url + QString::fromLatin1(path);
    }

    // Turns the asynchronous look-up into a plain call by running an event loop until the callback
    // comes. Each call builds its own BookLookup, so a second call for the same ISBN finds the
    // first one's answers through the cache folder in `settings`, not through the object.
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
        // A look-up that never answers ends the loop after a minute and fails on `done` below,
        // instead of hanging the whole test run.
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        // The callback may run before look_up returns. The quit() it calls then has no effect on a
        // loop not yet started, and exec() would sit until the timer, so the loop is entered only
        // when the answer is still to come.
        if (!done)
            loop.exec();
        EXPECT_TRUE(done) << isbn13.toStdString();
        return result;
    }

    // Counts over all the requests since the fixture was built, including those of earlier look_up
    // calls in the same test.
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
    // Six requests are counted below but two names stand here: being asked does not make a service
    // a source of the book. The order is that of the merge, the BnF first.
    EXPECT_EQ(result.book.sources, (QStringList{"BnF", "Open Library"}));
    EXPECT_EQ(QImage::fromData(result.cover).size(), QSize(300, 450));
    ASSERT_EQ(server.requests.size(), 6); // the BnF, the SUDOC, Inventaire, Open Library and its cover, Google
    for (const SeenRequest& request : server.requests)
        EXPECT_TRUE(request.user_agent.startsWith("Folian Tome/")) << request.user_agent.toStdString();
    // The BnF is asked for both forms of the ISBN, URL-encoded.
    const QByteArray sru = std::find_if(server.requests.cbegin(), server.requests.cend(),
                                        [](const SeenRequest& r) { return r.target.startsWith("/sru"); })->target;
    // Decoded, this reads: bib.isbn all "9782070360024" or bib.isbn all "2070360024". The short
    // form drops 978 and has a check digit of its own, which happens to be 4 as well: 2x10 + 7x8 +
    // 3x6 + 6x5 + 2x2 = 128, and 128 + 4 = 132, a multiple of 11.
    EXPECT_TRUE(sru.contains("query=bib.isbn%20all%20%229782070360024%22%20or%20bib.isbn%20all%20%222070360024%22")) << sru.toStdString();
    EXPECT_TRUE(sru.contains("recordSchema=unimarcxchange"));

    // The same ISBN within the month: nothing goes to the network.
    const LookupResult again = look_up(etranger);
    EXPECT_EQ(again.state, LookupResult::found);
    EXPECT_EQ(again.book.title, result.book.title);
    EXPECT_EQ(again.cover, result.cover);
    // Still the six of the first look-up: the records and the cover were all read back from the
    // cache folder.
    EXPECT_EQ(server.requests.size(), 6);
}

TEST_F(Lookup, without_an_open_library_cover_the_google_thumbnail_is_taken)
{
    const LookupResult result = look_up(dune);
    ASSERT_EQ(result.state, LookupResult::found);
    EXPECT_EQ(result.book.publisher, QStringLiteral("Ace Books")); // Open Library first for this ISBN
    EXPECT_EQ(result.book.summary, QStringLiteral("Set on the desert planet Arrakis, Dune is the story of the boy Paul Atreides."));
    EXPECT_EQ(QImage::fromData(result.cover).size(), QSize(128, 196));
    // The thumbnail is served by this same server through `services.other`, so its download is
    // counted like any other request.
    EXPECT_EQ(requests_to("/thumbnail/dune"), 1);
}

// Each case breaks the BnF, Open Library and Google in one way, or the covers alone, then checks
// the state, the words given for it, the cover and what was written to the cache. The SUDOC and
// Inventaire keep their usual answers.
TEST_F(Lookup, every_failure_of_a_service_is_dropped_with_its_reason_never_stored)
{
    using Reply = RecordedReply;
    // Makes a service that gives the same reply to every request. The reply is held by value, so
    // one function can be assigned to several services and outlive the case's temporaries.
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
             // Three different faults at once: XML whose elements are never closed, JSON that
             // stops before a value, and below them sound JSON about another book. The text
             // expected is Google's, the last of the three.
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
             // The final `true` makes the server accept the request and never answer. The timeout
             // of 1000 ms is what the expected message gives as "1 s".
             settings.limits.timeout_ms = 1000;
             s.bnf = s.openlibrary = s.google = answer(Reply{200, {}, {}, 0, true});
         },
         LookupResult::failed, "pas de réponse en 1 s", true},
        {"a reply trickling a byte at a time",
         [&](Services& s, LookupSettings& settings) {
             // The same limit as in the stall, but here bytes keep coming. A timer restarted at
             // each byte would never fire, so the limit has to cover the whole reply; the message
             // expected says "complète" to tell the two apart.
             settings.limits.timeout_ms = 1000;
             Reply drip{200, QByteArray(2000, ' ')};
             drip.trickle_ms = 20; // 40 s for the whole body, a byte well within each second
             s.bnf = s.openlibrary = s.google = answer(drip);
         },
         LookupResult::failed, "pas de réponse complète en 1 s", true},
        {"the whole look-up past its deadline",
         [&](Services& s, LookupSettings& settings) {
             // Here the limit for the whole look-up ends the wait, not the one for a single
             // request. The covers stall too, so nothing is left that could answer in time. The
             // expected text says 1 s for these 1500 ms.
             settings.deadline_ms = 1500;
             s.bnf = s.openlibrary = s.google = s.covers = answer(Reply{200, {}, {}, 0, true});
         },
         LookupResult::failed, "pas de réponse en 1 s", false},
        {"a body over the cap",
         [&](Services& s, LookupSettings&) {
             // A thousand bytes past the cap, which the expected message gives as 4096 Ko. The
             // other two answer 404, which is a real answer ("not known here"), so the BnF's
             // failure alone makes the result `failed` instead of `not_found`.
             s.bnf = answer({200, QByteArray(largest_record + 1000, 'x')});
             s.openlibrary = s.google = answer({404, "Not Found"});
         },
         LookupResult::failed, "BnF : réponse trop grande (plus de 4096 Ko)", true},
        {"a redirect to another scheme",
         [&](Services& s, LookupSettings&) {
             // The target is on the same machine and differs by its scheme alone, so it is the
             // scheme that gets the redirect refused.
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
        // A folder for each case: with a shared one, the sound answers stored by an earlier case
        // would be served from the cache and the failure under test would never be met.
        QTemporaryDir case_cache;
        services = usual_services(server.url());
        settings.cache_folder = case_cache.path();
        // Cases shorten the timeout and the deadline, so both are put back before the next one is
        // arranged. The high rate has to be set again as well, since FetchLimits{} resets it.
        settings.limits = FetchLimits{};
        settings.limits.per_host_per_second = 100;
        settings.deadline_ms = 20000;
        // Must come after all the resets above, which would otherwise wipe out what the case sets
        // up.
        c.arrange(services, settings);
        const LookupResult result = look_up(etranger);
        EXPECT_EQ(result.state, c.state);
        const QString expected = QString::fromUtf8(c.reason_or_log);
        // The reason may name several services, so only its end is compared; a log line must match
        // whole. A book that was found in spite of a refused cover has its explanation in the log.
        EXPECT_TRUE(expected.isEmpty() || result.reason.endsWith(expected) || result.log.contains(expected))
            << result.reason.toStdString() << " / " << result.log.join(QStringLiteral(" | ")).toStdString();
        // A cover is expected only with a book that was found. For the other states `with_cover`
        // has no effect.
        EXPECT_EQ(!result.cover.isEmpty(), c.with_cover && result.state == LookupResult::found);
        // Nothing that failed is kept: only sound answers reach the cache.
        for (const QString& name : QDir(case_cache.path()).entryList(QDir::Files)) {
            // A "bnf-" file may exist only where the BnF gave a real answer: its record, or a 404
            // saying that it does not know the book. In the failed cases its reply was broken,
            // refused or never came, and a stored copy would repeat that failure from the cache.
            const bool sound = name.startsWith(u"cover-") || name.startsWith(u"openlibrary-") || name.startsWith(u"googlebooks-")
                || name.startsWith(u"sudoc-") || name.startsWith(u"inventaire-")
                || (name.startsWith(u"bnf-") && (c.state == LookupResult::found || c.state == LookupResult::not_found));
            EXPECT_TRUE(sound) << name.toStdString();
        }
    }
}

TEST(Covers, only_whole_pictures_of_a_reasonable_size_are_kept)
{
    // fill() is needed because a new QImage holds uninitialised pixels. For comparison with the
    // size in the comment below, the 4000 x 2000 picture that is kept takes 32 MB at four bytes a
    // pixel.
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
    // The pictures cut short still state their size at the front: the first 60 bytes of a PNG hold
    // its 8-byte signature and the 25 bytes of its IHDR chunk. A check of width and height alone
    // would keep them, so the pixels have to be decoded to the end.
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
    // The buffer is left closed on purpose: QImageReader opens a closed device itself, for
    // reading.
    QBuffer buffer;
    buffer.setData(still);
    QImageReader reader(&buffer);
    EXPECT_EQ(reader.imageCount(), 1);
    EXPECT_EQ(reader.read().size(), QSize(20, 20));
}

TEST_F(Lookup, a_429_is_waited_out_as_retry_after_says_and_asked_once_more)
{
    int asked = 0;
    // `usual` copies the recorded service before the assignment replaces it. Calling
    // `services.openlibrary` from inside would call this lambda again, without end.
    services.openlibrary = [&asked, usual = services.openlibrary](const QByteArray& target) {
        if (++asked == 1)
            return RecordedReply{429, "Too Many Requests", {{"Retry-After", "1"}}};
        return usual(target);
    };
    const LookupResult result = look_up(dune);
    ASSERT_EQ(result.state, LookupResult::found);
    EXPECT_EQ(result.book.publisher, QStringLiteral("Ace Books"));
    // One refused request and one answered. A third would mean that the retry was repeated or that
    // the refusal was not waited out.
    EXPECT_EQ(asked, 2);
    const auto first = std::find_if(server.requests.cbegin(), server.requests.cend(), [](auto& r) { return r.target.startsWith("/ol/"); });
    const auto second = std::find_if(first + 1, server.requests.cend(), [](auto& r) { return r.target.startsWith("/ol/"); });
    ASSERT_NE(second, server.requests.cend());
    // Retry-After asks for 1 s. The times are taken by the server as it reads, so 100 ms are
    // allowed for a first request that was read late.
    EXPECT_GE(second->at_ms - first->at_ms, 900);
}

TEST_F(Lookup, with_no_service_reachable_the_book_waits_offline)
{
    // The test counts on nothing listening on port 9 of this machine: the connection is refused at
    // once, which is what tells `offline` from the `failed` of a service that answers badly.
    const QString closed = QStringLiteral("http://127.0.0.1:9");
    point_at(closed);
    EXPECT_EQ(look_up(etranger).state, LookupResult::offline);
}

// A host that cannot be reached does not cut short the requests still under way to another:
// its connections are dropped only once none is left.
TEST_F(Lookup, an_unreachable_host_leaves_the_other_requests_under_way_to_their_answer)
{
    // The 800 ms hold this answer back, so that the refused connection to the other address fails
    // while this request is still open.
    services.other = [](const QByteArray&) { return RecordedReply(200, "lent", {}, 800); };
    PoliteFetcher fetcher;
    FetchResult slow, closed;
    int left = 2;
    QEventLoop loop;
    // Makes a callback that stores into the given result. `into` is itself a reference, so the
    // inner lambda writes to `slow` or `closed`, which are still there once `done` has returned.
    // The last of the two answers ends the loop.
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
    // Open Library is the one source left, so three ISBNs make six requests, a record and a cover
    // each, twice what one second allows.
    settings.off = {QStringLiteral("bnf"), QStringLiteral("sudoc"), QStringLiteral("inventaire"), QStringLiteral("googlebooks")};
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
    // Stamped when the server reads them: a loaded machine (a sanitized build) delays some reads a
    // little, never by a second.
    for (int i = 3; i < server.requests.size(); ++i)
        EXPECT_GE(server.requests[i].at_ms - server.requests[i - 3].at_ms, 950) << i;
}

// One fetcher for the whole program: a title search and twenty ISBNs asked at once of one host
// keep together to the limit a second that each would keep alone.
TEST_F(Lookup, a_title_search_and_twenty_isbns_at_once_keep_one_limit_for_their_host)
{
    settings.limits.per_host_per_second = 10;
    // Copied after the limit is set, so both objects ask for ten a second. Only the look-ups lose
    // their other sources; the search keeps its three, all of them on this one host.
    LookupSettings lookup_settings = settings;
    lookup_settings.off = {QStringLiteral("bnf"), QStringLiteral("sudoc"), QStringLiteral("inventaire"), QStringLiteral("googlebooks")};
    BookLookup lookup(lookup_settings);
    TitleSearch search(settings);
    // The search and the twenty ISBNs each call back once.
    int left = 21;
    QEventLoop loop;
    const auto one_done = [&] {
        if (--left == 0)
            loop.quit();
    };
    search.search(title_query_of(QStringLiteral("Le Grand Meaulnes, Alain-Fournier")), [&](const SearchResult&) { one_done(); });
    // Twenty different numbers: i = 7 gives 978201000 + 007, then a plain 0, so 9782010000070. The
    // last digit is not computed as a check digit.
    for (int i = 0; i < 20; ++i)
        lookup.look_up(QStringLiteral("978201000%1").arg(i, 3, 10, QChar(u'0')).left(12) + u'0', [&](const LookupResult&) { one_done(); });
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(left, 0);
    ASSERT_GE(server.requests.size(), 40); // each ISBN's record and cover, and the search's three sources
    for (int i = 10; i < server.requests.size(); ++i)
        EXPECT_GE(server.requests[i].at_ms - server.requests[i - 10].at_ms, 950) << i;
}

} // namespace

namespace {

const QString only_sudoc = QStringLiteral("9782859401238");     // two SUDOC records, no other source
const QString vol_de_nuit = QStringLiteral("9782070408504");    // Inventaire, its author asked once more
const QString without_claims = QStringLiteral("9782290000014"); // Inventaire with an empty card
const QString nobody = QStringLiteral("9782010000010");         // known nowhere

TEST_F(Lookup, an_isbn_only_the_sudoc_knows_is_merged_from_its_records_fullest_first_then_cached)
{
    const LookupResult result = look_up(only_sudoc);
    ASSERT_EQ(result.state, LookupResult::found) << result.reason.toStdString();
    EXPECT_EQ(result.book.sources, QStringList{"SUDOC"});
    EXPECT_EQ(result.book.title, QStringLiteral("Chroniques de la vallée d'Aure"));
    EXPECT_EQ(result.book.subtitle, QStringLiteral("récits"));
    EXPECT_EQ(result.book.author.nom, QStringLiteral("Laborde"));
    EXPECT_EQ(result.book.publisher, QStringLiteral("Éditions du Pin")); // the fuller card's, not "Éd. du Pin"
    EXPECT_EQ(result.book.year, QStringLiteral("1978"));
    EXPECT_EQ(result.book.pages, QStringLiteral("212"));
    EXPECT_EQ(result.book.format, QStringLiteral("21 cm"));
    EXPECT_EQ(result.book.series, QStringLiteral("Mémoires du pays")); // only the other card has it
    EXPECT_EQ(result.book.summary, QStringLiteral("Souvenirs d'un instituteur des Hautes-Pyrénées."));
    EXPECT_EQ(requests_to("/sudoc/"), 3); // the PPNs, then both records
    for (const SeenRequest& r : server.requests) {
        if (r.target.startsWith("/sudoc/services/isbn2ppn/")) {
            EXPECT_EQ(r.accept, "application/json");
        }
    }
    // Counted after the first look-up, so any request by the second one shows. The series comes
    // from the less full card, so finding it again shows that the cache gives back the merge of
    // both cards.
    const qsizetype before = server.requests.size();
    EXPECT_EQ(look_up(only_sudoc).book.series, QStringLiteral("Mémoires du pays"));
    EXPECT_EQ(server.requests.size(), before) << "the month's answers come from the cache";
}

TEST_F(Lookup, inventaire_brings_the_work_s_author_in_one_more_request_and_its_cover)
{
    settings.off = {QStringLiteral("openlibrary")}; // no Open Library cover: Inventaire's picture is taken
    const LookupResult result = look_up(vol_de_nuit);
    ASSERT_EQ(result.state, LookupResult::found) << result.reason.toStdString();
    EXPECT_EQ(result.book.sources, QStringList{"Inventaire"});
    EXPECT_EQ(result.book.title, QStringLiteral("Vol de nuit"));
    EXPECT_EQ(result.book.author.nom, QStringLiteral("Saint-Exupéry"));
    EXPECT_EQ(result.book.author.prenom, QStringLiteral("Antoine de"));
    EXPECT_EQ(result.book.publisher, QStringLiteral("Gallimard"));
    EXPECT_EQ(result.book.year, QStringLiteral("1998"));
    EXPECT_EQ(result.book.pages, QStringLiteral("185"));
    EXPECT_EQ(result.book.language, QStringLiteral("Français"));
    EXPECT_EQ(QImage::fromData(result.cover).size(), QSize(200, 310));
    EXPECT_EQ(requests_to("/inventaire/"), 2);
    // The picture is not under "/inventaire/", so it is not among the two requests above, which
    // are the card and its author.
    EXPECT_EQ(requests_to("/img/entities/"), 1);
}

TEST_F(Lookup, a_book_is_introuvable_only_when_every_source_asked_said_so)
{
    // Only the SUDOC's address is replaced by this one, so a single source is out of reach while
    // the others answer.
    const QString closed = QStringLiteral("http://127.0.0.1:9/sudoc");
    const struct {
        const char* name;
        QString isbn;
        std::function<void(Services&, LookupSettings&)> arrange;
        LookupResult::State state;
        const char* reason_or_log;
    } cases[] = {
        {"every source says it does not know it", nobody, [](Services&, LookupSettings&) {}, LookupResult::not_found, ""},
        {"the SUDOC off line, the others do not know it", nobody,
         [&](Services&, LookupSettings& s) { s.urls[QStringLiteral("sudoc")] = closed; }, LookupResult::offline, ""},
        {"Inventaire down, the others do not know it", nobody,
         [](Services& s, LookupSettings&) { s.inventaire = [](const QByteArray&) { return RecordedReply{503, "down"}; }; },
         LookupResult::failed, "Inventaire : le service est en panne (code 503) : réessayez plus tard"},
        // A request the service refuses says nothing of the book: "Introuvable" stands, the refusal logged.
        {"Inventaire refuses the request, the others do not know it", nobody,
         [](Services& s, LookupSettings&) { s.inventaire = [](const QByteArray&) { return RecordedReply{400, "{\"status\":400}"}; }; },
         LookupResult::not_found, "Inventaire : le service refuse la demande (code 400)"},
        {"Inventaire with an empty card", without_claims, [](Services&, LookupSettings&) {}, LookupResult::failed,
         "Inventaire : la notice n'a aucune donnée"},
        {"the SUDOC off line, the BnF knows it", etranger,
         [&](Services&, LookupSettings& s) { s.urls[QStringLiteral("sudoc")] = closed; }, LookupResult::found, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir case_cache;
        services = usual_services(server.url());
        // Two cases send the SUDOC to the closed port. Without this, every case after them would
        // find it off line too.
        point_at(server.url());
        settings.cache_folder = case_cache.path();
        c.arrange(services, settings);
        const LookupResult result = look_up(c.isbn);
        EXPECT_EQ(result.state, c.state) << result.reason.toStdString();
        const QString expected = QString::fromUtf8(c.reason_or_log);
        EXPECT_TRUE(expected.isEmpty() || result.reason == expected || result.log.contains(expected))
            << result.reason.toStdString() << " / " << result.log.join(QStringLiteral(" | ")).toStdString();
    }
}

TEST_F(Lookup, a_429_stops_every_request_to_its_host_until_retry_after_while_other_hosts_answer)
{
    int busy = 0;
    services.other = [&busy](const QByteArray& target) {
        // The path is tested first, so `busy` counts only the requests for "/busy": the first is
        // refused, the repeat gets its answer.
        if (target.startsWith("/busy") && ++busy == 1)
            return RecordedReply{429, "Too Many Requests", {{"Retry-After", "1"}}};
        return RecordedReply{200, "ok"};
    };
    FetchLimits limits;
    limits.per_host_per_second = 100;
    PoliteFetcher fetcher(limits);
    QEventLoop loop;
    int left = 3;
    std::map<QString, FetchResult> results;
    // `url` is copied into the callback because the parameter, a reference to a temporary string,
    // is gone when the answer comes.
    const auto fetch = [&](const QString& url) {
        fetcher.fetch(QUrl(url), 1024, QUrl(url), [&, url](const FetchResult& r) {
            results[url] = r;
            if (--left == 0)
                loop.quit();
        });
    };
    const QString same_host = server.url();
    // The same server under another name. The fetcher tells hosts apart by name, so this one is
    // not held up by the refusal given to 127.0.0.1.
    const QString other_host = QStringLiteral("http://localhost:%1").arg(server.serverPort());
    fetch(same_host + QStringLiteral("/busy"));
    int waiting_during_block = 0;
    // At 300 ms the refusal has come and its wait of 1 s is still running. The count is read 100
    // ms later, inside that wait, when the other host's request has already gone out.
    QTimer::singleShot(300, &loop, [&] {
        fetch(same_host + QStringLiteral("/calm"));
        fetch(other_host + QStringLiteral("/calm"));
        QTimer::singleShot(100, &loop, [&] { waiting_during_block = fetcher.waiting(); });
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    ASSERT_EQ(left, 0);
    for (const auto& [url, r] : results)
        EXPECT_EQ(r.kind, FetchResult::ok) << url.toStdString() << " " << r.reason.toStdString();
    EXPECT_EQ(waiting_during_block, 2) << "the refused request and the one parked behind it";
    qint64 first_busy = -1;
    std::vector<qint64> calm; // the other host's first, then the same host's once the wait is over
    for (const SeenRequest& r : server.requests) {
        // The repeat of "/busy" matches neither branch: `first_busy` is set by then, and the
        // target is not "/calm".
        if (r.target == "/busy" && first_busy < 0)
            first_busy = r.at_ms;
        else if (r.target == "/calm")
            calm.push_back(r.at_ms);
    }
    ASSERT_EQ(calm.size(), 2u);
    // Both requests have the same target, so only their order of arrival tells which host each was
    // sent to.
    const qint64 other_calm = calm[0], same_calm = calm[1];
    // That request left at about 300 ms. A bound of 800 leaves half a second for a slow machine
    // and still lies below the wait of 1 s.
    EXPECT_LT(other_calm - first_busy, 800) << "another host is not held up";
    EXPECT_GE(same_calm - first_busy, 950) << "the same host waits out Retry-After, for every request";
}

TEST_F(Lookup, a_redirect_loop_ends_after_three_each_counted_by_the_politeness_limit)
{
    // The address sends back to itself, so only the count of redirects can end the fetch.
    services.other = [](const QByteArray&) { return RecordedReply{302, "", {{"Location", "/boucle"}}}; };
    FetchLimits limits;
    limits.per_host_per_second = 3;
    PoliteFetcher fetcher(limits);
    FetchResult result;
    QEventLoop loop;
    const QUrl url(server.url() + QStringLiteral("/boucle"));
    fetcher.fetch(url, 1024, url, [&](const FetchResult& r) {
        result = r;
        loop.quit();
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(result.kind, FetchResult::failed);
    EXPECT_EQ(result.reason, QStringLiteral("trop de redirections (plus de 3)"));
    // The first request and the three redirects followed. The fourth reply redirects once more,
    // and that one is refused without a request.
    ASSERT_EQ(server.requests.size(), 4);
    EXPECT_GE(server.requests[3].at_ms - server.requests[0].at_ms, 990) << "the fourth waits its turn";
}

TEST_F(Lookup, a_cancelled_isbn_takes_back_its_requests_and_is_never_answered_and_a_deadline_does_the_same)
{
    services.bnf = [](const QByteArray&) { return RecordedReply{200, {}, {}, 0, true}; }; // never answers
    BookLookup lookup(settings);
    bool answered = false;
    lookup.look_up(etranger, [&](const LookupResult&) { answered = true; });
    QEventLoop loop;
    // The loop runs on for half a second after the cancel, so a callback that still came would be
    // seen.
    QTimer::singleShot(300, &loop, [&] { lookup.cancel(etranger); });
    QTimer::singleShot(800, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_FALSE(answered);
    EXPECT_TRUE(lookup.idle()) << "the stalled request no longer holds a place";

    // At its deadline an ISBN is answered and its stalled request taken back at once.
    lookup.settings().deadline_ms = 700;
    LookupResult late;
    lookup.look_up(etranger, [&](const LookupResult& r) {
        late = r;
        answered = true;
        loop.quit();
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    ASSERT_TRUE(answered);
    EXPECT_EQ(late.state, LookupResult::found); // Open Library answered in time
    // The BnF's request would otherwise go on waiting for its own timeout after the book was
    // answered.
    EXPECT_TRUE(lookup.idle());
}

// Searching by title: the three search sources, the editions gathered by work.
TEST_F(Lookup, le_grand_meaulnes_is_found_without_an_isbn_its_editions_gathered_by_work)
{
    TitleSearch search(settings);
    SearchResult result;
    QEventLoop loop;
    search.search(title_query_of(QStringLiteral("Le Grand Meaulnes, Fournier")), [&](const SearchResult& r) {
        result = r;
        loop.quit();
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    // The three are the BnF, the SUDOC's search address and Open Library, as the requests checked
    // below show.
    EXPECT_EQ(result.asked, 3);
    ASSERT_EQ(result.works.size(), 2u) << result.log.join(u'|').toStdString();
    const CandidateWork& work = result.works[0];
    EXPECT_EQ(work.author, QStringLiteral("Alain-Fournier"));
    ASSERT_EQ(work.editions.size(), 4u);
    // A reference into `result`, good only until the second search assigns `result` anew. The
    // cover is therefore fetched before that.
    const BookRecord& first = work.editions[0];
    EXPECT_EQ(first.publisher, QStringLiteral("Émile-Paul"));
    EXPECT_EQ(first.year, QStringLiteral("1913"));
    EXPECT_EQ(first.format, QStringLiteral("19 cm"));
    // With no ISBN on this edition, its records from the three sources cannot have been joined by
    // one.
    EXPECT_TRUE(first.isbn.isEmpty());
    EXPECT_EQ(first.sources, (QStringList{"BnF", "SUDOC", "Open Library"})) << "one edition, three sources";
    EXPECT_TRUE(first.cover_url.endsWith(u"/covers/b/id/8231856-M.jpg")) << first.cover_url.toStdString();
    EXPECT_EQ(work.editions[2].isbn, QStringLiteral("2-253-00547-9"));
    EXPECT_EQ(work.editions[3].publisher, QStringLiteral("Émile-Paul frères"));
    EXPECT_EQ(result.works[1].author, QStringLiteral("Robert Gibson"));
    // The questions, as each service reads them.
    QByteArray bnf, sudoc, openlibrary;
    // The conditional picks one of the three variables itself, and the target is stored in it.
    // Anything that is neither "/sru" nor "/sudoc-sru" lands in `openlibrary`, so this has to run
    // before the cover is fetched, whose request would overwrite the question.
    for (const SeenRequest& r : server.requests)
        (r.target.startsWith("/sru") ? bnf : r.target.startsWith("/sudoc-sru") ? sudoc : openlibrary) = r.target;
    EXPECT_TRUE(QByteArray::fromPercentEncoding(bnf).contains("bib.title all \"Le Grand Meaulnes\" and bib.author all \"Fournier\""))
        << bnf.toStdString();
    // The SUDOC gets one term for each word of the title, where the BnF gets the title whole in
    // quotes. The comma in what was typed separates the title from the author in all three.
    EXPECT_TRUE(QByteArray::fromPercentEncoding(sudoc).contains("mti=Le and mti=Grand and mti=Meaulnes and aut=Fournier")) << sudoc.toStdString();
    EXPECT_TRUE(openlibrary.contains("title=Le%20Grand%20Meaulnes&author=Fournier")) << openlibrary.toStdString();

    // The cover of the edition chosen, checked as a picture.
    QByteArray cover;
    search.fetch_cover(first, [&](const QByteArray& bytes) {
        cover = bytes;
        loop.quit();
    });
    // The 10 s timer started for the search is still running, and it bounds this wait and the next
    // one as well.
    loop.exec();
    EXPECT_EQ(QImage::fromData(cover).size(), QSize(180, 280));

    // The same search again comes from the cache.
    const qsizetype before = server.requests.size();
    search.search(title_query_of(QStringLiteral("Le Grand Meaulnes, Fournier")), [&](const SearchResult& r) {
        result = r;
        loop.quit();
    });
    loop.exec();
    EXPECT_EQ(result.works.size(), 2u);
    EXPECT_EQ(server.requests.size(), before);
}

TEST_F(Lookup, a_search_says_when_no_source_could_be_reached)
{
    point_at(QStringLiteral("http://127.0.0.1:9"));
    TitleSearch search(settings);
    SearchResult result;
    QEventLoop loop;
    search.search(title_query_of(QStringLiteral("Le Grand Meaulnes")), [&](const SearchResult& r) {
        result = r;
        loop.quit();
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    // Tells an empty list for want of a network from one where the sources answered and knew no
    // such title.
    EXPECT_TRUE(result.none_reached());
    EXPECT_TRUE(result.works.empty());
}

} // namespace
