// Answers the services really sent (recorded by other projects, kept in the shared folder beside
// the checkout), read by the program's own readers, each beside what a librarian reads from it.
// Registered only when that folder is there.
#include "lookup/isbn_lookup.h"
#include "lookup/merge_records.h"
#include "lookup/search_parsers.h"
#include "lookup/source_parsers.h"
#include "lookup/source_text.h"
#include "tests/support/recorded_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <optional>

namespace {

// Returns the whole recorded file as bytes. EXPECT_TRUE does not stop the caller: when the file
// cannot be opened, the failure is noted with its name and an empty array comes back, so the
// checks that follow fail as well.
QByteArray real_answer(const QString& name)
{
    // REAL_ANSWERS must be a string literal set by the build, since it is joined to "/" at compile
    // time.
    QFile file(QStringLiteral(REAL_ANSWERS "/") + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return file.readAll();
}

// What a librarian reads from a record, field by field ("" where the answer says nothing).
struct Expected {
    const char* title;
    const char* subtitle;
    const char* author;     // "Nom, Prénom"
    const char* co_author;
    const char* translator;
    const char* publisher;
    const char* year;
    const char* pages;
    const char* series;     // "Nom, N" as the notes say it
    const char* language;
};

// "Nom, Prénom" as in Expected. With no prenom, the nom stands alone without a comma, as for 小野雅裕,
// and a person left empty gives "", which matches an expected "".
QString name_of(const PersonName& p) { return p.prenom.isEmpty() ? p.nom : p.nom + QStringLiteral(", ") + p.prenom; }

// Joins name and number as the expected value writes them: "Harry Potter" and "1" give "Harry
// Potter, 1", while a series without a number, such as "Folio. Classique", stays as it is.
QString series_of(const BookRecord& b)
{
    return b.series_number.isEmpty() ? b.series : b.series + QStringLiteral(", ") + b.series_number;
}

// Fields right of the fields expected or read, per source, printed at the end of the run.
std::map<std::string, std::pair<int, int>>& tally()
{
    // Built at the first call and kept until the program ends, so every test adds to the same
    // counts and Tally can still read them after the last one.
    static std::map<std::string, std::pair<int, int>> counts;
    return counts;
}

// Checks ten fields of one record and adds them to the counts of its source. The checks are
// EXPECT, so one wrong field does not hide the others; file only serves the failure message.
void compare(const std::string& source, const std::string& file, const BookRecord& got, const Expected& want)
{
    // The pairs hold their own QString, because name_of() and series_of() return temporaries that
    // must last through the loop below.
    const std::pair<const char*, std::pair<QString, const char*>> fields[] = {
        {"title", {got.title, want.title}},
        {"subtitle", {got.subtitle, want.subtitle}},
        {"author", {name_of(got.author), want.author}},
        {"co-author", {name_of(got.co_author), want.co_author}},
        {"translator", {name_of(got.translator), want.translator}},
        {"publisher", {got.publisher, want.publisher}},
        {"year", {got.year, want.year}},
        {"pages", {got.pages, want.pages}},
        {"series", {series_of(got), want.series}},
        {"language", {got.language, want.language}},
    };
    for (const auto& [label, pair] : fields) {
        const auto& [read, expected] = pair;
        // Only a field empty on both sides is left out of the count. A value read where none is
        // expected still counts as a field, and as a wrong one.
        if (read.isEmpty() && QString::fromUtf8(expected).isEmpty())
            continue; // nothing said, nothing read
        // The first field of a source creates its entry at 0 and 0. Both names are references into
        // the map, so the two lines below change the stored counts.
        auto& [right, all] = tally()[source];
        ++all;
        // The comparison adds 1 when the field is right and 0 otherwise.
        right += read == QString::fromUtf8(expected);
        EXPECT_EQ(read.toStdString(), expected) << file << ": " << label;
    }
}

// Takes the single record of an answer through merge_records(), so the tests compare the merged
// book and not the parser's raw record. An answer with no record fails the size check and gives an
// empty BookRecord, since front() must not be called on an empty list; compare() then reports each
// expected field as missing.
BookRecord stored(const QString& isbn13, const ParsedAnswer& answer)
{
    EXPECT_EQ(answer.dropped, QString());
    EXPECT_EQ(answer.records.size(), 1u);
    return answer.records.empty() ? BookRecord() : merge_records(isbn13, {answer.records.front()});
}

TEST(RealAnswers, each_book_is_read_as_a_librarian_reads_its_record)
{
    // The source is both the key that chooses the parser below and the label under which the
    // fields are counted.
    const struct {
        const char* source;
        const char* file;
        const char* isbn13;
        Expected want;
    } books[] = {
        {"BnF", "bnf/isbn_9782070541270.xml", "9782070541270",
         {"Harry Potter à l'école des sorciers", "", "Rowling, J. K.", "", "Ménard, Jean-François", "Gallimard", "1999", "232",
          "Harry Potter, 1", "Français"}},
        {"BnF", "bnf/isbn_9782072862014.xml", "9782072862014",
         {"Les contemplations", "", "Hugo, Victor", "", "", "Gallimard", "2019", "534", "Folio. Classique", "Français"}},
        {"BnF", "bnf/isbn_9782378831233.xml", "9782378831233",
         {"L'emploi, l'emploi, l'emploi", "l'indispensable révolution", "Gattaz, Yvon", "", "", "Jacques-Marie Laffont", "2020",
          "290", "", "Français"}},
        {"Open Library", "openlibrary/books_9780316030571.json", "9780316030571",
         {"Use of Weapons", "", "Banks, Iain M.", "", "", "Orbit", "2008", "480", "", ""}},
        {"Open Library", "openlibrary/books_9780734418227.json", "9780734418227",
         {"Wundersmith", "The Calling of Morrigan Crow", "", "", "", "Lothian Children's Books", "", "473", "", ""}},
        {"Open Library", "openlibrary/books_9780980200447.json", "9780980200447",
         {"Slow reading", "", "Miedema, John", "", "", "Litwin Books", "2009", "92", "", ""}},
        {"Google Books", "googlebooks/volumes_isbn_9781785650406.json", "9781785650406",
         {"Genesis Fleet - Vanguard", "", "Campbell, Jack", "", "", "", "2017", "", "", "Anglais"}},
        {"Google Books", "googlebooks/volumes_isbn_9784815602666.json", "9784815602666",
         {"宇宙の話をしよう", "", "小野雅裕", "", "", "", "2020", "239", "", "Japonais"}},
    };
    for (const auto& b : books) {
        const QByteArray body = real_answer(QString::fromUtf8(b.file));
        const QString isbn13 = QString::fromLatin1(b.isbn13);
        const std::string source = b.source;
        // Any label other than the first two goes to the Google Books parser, so a row from a
        // further source needs its own branch here.
        const ParsedAnswer answer = source == "BnF"            ? parse_bnf_answer(body, isbn13)
                                    : source == "Open Library" ? parse_openlibrary_answer(body, isbn13)
                                                               : parse_googlebooks_answer(body, isbn13);
        compare(source, b.file, stored(isbn13, answer), b.want);
    }
}

// Inventaire's edition as the service sends it now (under an inv: URI its isbn: URI redirects to)
// and as it sent it in 2024, then the entities it names, each asked once more.
TEST(RealAnswers, inventaire_s_edition_its_work_author_and_series)
{
    const QString isbn13 = QStringLiteral("9782290349229");
    // The .invalid domain is reserved and never resolves, so no address built on this base can
    // reach a real service.
    const QUrl base(QStringLiteral("https://inventaire.invalid"));
    const std::vector<QByteArray> more = {real_answer(QStringLiteral("inventaire/wd_Q3203603.work.json")),
                                          real_answer(QStringLiteral("inventaire/wd_Q237087.author.json")),
                                          real_answer(QStringLiteral("inventaire/wd_Q27536277.serie.json"))};
    for (const char* file : {"inventaire/isbn_9782290349229.edition-2026.json", "inventaire/isbn_9782290349229.edition-2024.json"}) {
        const QByteArray first = real_answer(QString::fromLatin1(file));
        // The first answer names the entities it lacks; the publisher was not recorded.
        const SourceReading asking = read_inventaire(first, nullptr, isbn13, base);
        EXPECT_FALSE(asking.more.empty()) << file;
        const SourceReading reading = read_inventaire(first, &more, isbn13, base);
        // Both recordings must give the same book, so its six filled fields enter the Inventaire
        // count twice, 12 in all.
        compare("Inventaire", file, stored(isbn13, reading.answer),
                {"L'homme aux cercles bleus", "", "Vargas, Fred", "", "", "", "2005", "220", "Commissaire Jean-Baptiste Adamsberg, 1",
                 "Français"});
    }
}

// A BnF search of 50 records, one of which is a diagnostic in place of its data: the 49 others read.
TEST(RealAnswers, a_bnf_search_keeps_every_record_but_the_damaged_one)
{
    const ParsedAnswer answer = parse_sru_search(real_answer(QStringLiteral("bnf/search_peter.xml")), QStringLiteral("BnF"));
    EXPECT_EQ(answer.dropped, QString());
    EXPECT_EQ(answer.records.size(), size_t(most_candidates)); // the first 20 of the 49
    // The same body read with a limit of 100, above the 50 records it holds, so that nothing is
    // cut and the omitted record can be counted.
    const ParsedAnswer all = parse_sru_search(real_answer(QStringLiteral("bnf/search_peter.xml")), QStringLiteral("BnF"), 100);
    // ASSERT, because front() and at(45) below need these records to be there.
    ASSERT_EQ(all.records.size(), 49u);
    EXPECT_EQ(all.notes, QStringList{QStringLiteral("BnF : notice 46 omise, diagnostic SRU : info:srw/diagnostic/1/130 problème de connexion")});
    // A copy, since make_record_plain() changes the record it is given and the list is const.
    BookRecord first = all.records.front();
    make_record_plain(first);
    compare("BnF (recherche)", "bnf/search_peter.xml #1", first,
            {"Delphin Strunck and Peter Mohrhardt. Original compositions for organ, edited by Willi Apel", "", "Strunck, Delphin", "",
             "", "American institute of musicology", "1973", "101", "Corpus of early Keyboard music, 23", "Français"});
    // Records 1 to 45 take indexes 0 to 44 and record 46 is omitted, so index 45 holds record 47:
    // reading goes on after the damaged one.
    BookRecord after = all.records.at(45); // the 47th of the answer
    make_record_plain(after);
    EXPECT_FALSE(after.title.isEmpty());
}

// Google's search answer as kept by its recorder, with the byte order mark its editor added.
TEST(RealAnswers, google_s_search_answer_gives_the_isbn_asked)
{
    const QByteArray body = real_answer(QStringLiteral("googlebooks/volumes_q_children_of_time_2015.json"));
    const QString isbn13 = QStringLiteral("9782072853319");
    // stored() also requires that exactly one record comes out of the answer for this ISBN.
    compare("Google Books", "googlebooks/volumes_q_children_of_time_2015.json", stored(isbn13, parse_googlebooks_answer(body, isbn13)),
            {"Dans la toile du temps", "", "Tchaikovsky, Adrian", "", "", "Editions Gallimard", "2019", "478", "", "Français"});
}

// The whole look-up against a stand-in that answers Inventaire's real entities by URI and refuses
// what the service refuses: the book, its author and its series come in two requests.
TEST(RealAnswers, inventaire_asked_as_the_service_speaks_it)
{
    const std::map<QString, QString> files = {{QStringLiteral("isbn:9782290349229"), QStringLiteral("isbn_9782290349229.edition-2026.json")},
                                              {QStringLiteral("wd:Q3203603"), QStringLiteral("wd_Q3203603.work.json")},
                                              {QStringLiteral("wd:Q237087"), QStringLiteral("wd_Q237087.author.json")},
                                              {QStringLiteral("wd:Q27536277"), QStringLiteral("wd_Q27536277.serie.json")}};
    // The handler refers to files, which is declared before the server and so outlives it.
    RecordedServer server([&](const QByteArray& target) {
        return inventaire_answer(target, [&](const QString& uri) {
            const auto file = files.find(uri);
            // A URI that is not in the table gives an empty body and never reaches real_answer(),
            // where a missing file would fail the test.
            return file == files.end() ? QByteArray() : real_answer(QStringLiteral("inventaire/") + file->second);
        });
    });
    // A new, empty folder for each run: an answer kept from an earlier run could replace a request
    // and upset the count checked at the end.
    QTemporaryDir cache;
    LookupSettings settings;
    settings.cache_folder = cache.path();
    settings.urls[QStringLiteral("inventaire")] = server.url();
    // Every other source is switched off, so that the result and the requests counted come from
    // Inventaire alone.
    for (const LookupSource& source : lookup_sources())
        if (source.key != u"inventaire")
            settings.off.insert(source.key);
    BookLookup lookup(settings);
    std::optional<LookupResult> result;
    lookup.look_up(QStringLiteral("9782290349229"), [&](const LookupResult& r) { result = r; });
    QElapsedTimer clock;
    clock.start();
    // The callback sets result while events are processed here. After 20 seconds the loop gives up
    // and the ASSERT below fails instead of the test hanging.
    while (!result && clock.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    ASSERT_TRUE(result);
    // On failure, the reason and the log of the look-up are printed with the state.
    ASSERT_EQ(result->state, LookupResult::found) << result->reason.toStdString() << result->log.join(u'|').toStdString();
    EXPECT_EQ(result->book.title, QStringLiteral("L'homme aux cercles bleus"));
    EXPECT_EQ(name_of(result->book.author), QStringLiteral("Vargas, Fred"));
    EXPECT_EQ(series_of(result->book).toStdString(), "Commissaire Jean-Baptiste Adamsberg, 1");
    EXPECT_TRUE(notes_of(result->book).contains(QStringLiteral("Série : Commissaire Jean-Baptiste Adamsberg, 1")));
    int asked = 0;
    for (const SeenRequest& request : server.requests)
        if (request.target.startsWith("/api/entities")) {
            ++asked;
            EXPECT_EQ(inventaire_refusal(request.target).status, 0) << request.target.toStdString();
        }
    // Four entities are needed, the edition, its work, its author and its series; asking for each
    // one separately would make 4 requests and fail here.
    EXPECT_EQ(asked, 2);
}

// Prints the counts once all tests have run, when they are complete: one line for each source that
// compare() met, in the order of their names, and none if it was never called.
class Tally : public ::testing::Environment {
public:
    void TearDown() override
    {
        for (const auto& [source, counts] : tally())
            std::printf("%s: %d fields right of %d\n", source.c_str(), counts.first, counts.second);
    }
};
// Initialising this variable registers the environment before main() runs the tests. GoogleTest
// owns the object and deletes it, so nothing here may do so.
const auto* tally_printer = ::testing::AddGlobalTestEnvironment(new Tally);

} // namespace
