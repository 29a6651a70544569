// Book records from the sources' answers, without a network: ISBNs as typed, the three
// parsers on recorded answers, the merge, and what the catalogue receives.
#include "catalogue/isbn.h"
#include "formats/isbn_lists.h"
#include "lookup/isbn_list.h"
#include "lookup/isbn_lookup.h"
#include "lookup/lookup_sources.h"
#include "lookup/merge_records.h"
#include "lookup/search_parsers.h"
#include "lookup/source_parsers.h"
#include "lookup/source_text.h"
#include "lookup/unimarc.h"
#include "tests/support/recorded_server.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Covers read_book_isbn and isbn10_form. In the table each row fills either the ISBN-13 or the
// refusal, and both are compared, so an accepted entry must leave no reason behind and a refused
// one must leave no number.
TEST(IsbnInput, typed_isbns_become_isbn13_or_are_refused_with_their_reason)
{
    // The rows also pin the order of the checks. The first twelve digits of 9790230123451 call for
    // the key 7, not 1, yet the expected reason is the 979-0 prefix: the prefix has to be looked
    // at before the key.
    const struct {
        // Two key rules are at work. For 978207036002, weights 1 and 3 in turn add up to 86, so
        // the key is 4. For the ISBN-10 digits 207036002, weights 10 down to 2 give 128, and 4
        // more reaches 132, a multiple of 11. For 080442957 the sum is 199 and 10 is needed, which
        // is written X.
        const char* typed;
        const char* isbn13;
        const char* refusal;
    } cases[] = {
        {"9782070360024", "9782070360024", ""},
        {"978-2-07-036002-4", "9782070360024", ""},
        {" 978 2 07 036002 4 ", "9782070360024", ""},
        {"2-07-036002-4", "9782070360024", ""},   // ISBN-10 becomes its ISBN-13
        {"ISBN 2070360024", "9782070360024", ""},
        {"0-8044-2957-X", "9780804429573", ""},  // ISBN-10 ending in X
        {"080442957x", "9780804429573", ""},
        {"979-10-310-1001-4", "9791031010014", ""},
        {"9782070360025", "", "Clé de contrôle fausse : 4 attendu"},
        {"2070360025", "", "Clé de contrôle fausse : 4 attendu"},
        {"0804429570", "", "Clé de contrôle fausse : X attendu"},
        {"9790230123451", "", "Code 979-0 : une partition, pas un livre"},
        {"9771234567003", "", "Code 977 : un périodique, pas un livre"},
        {"4006381333931", "", "Ce n'est pas un ISBN"}, // an EAN-13 of something else
        {"12345", "", "Ce n'est pas un ISBN"},
        {"Dune", "", "Ce n'est pas un ISBN"},
    };
    for (const auto& c : cases) {
        const BookIsbn isbn = read_book_isbn(QString::fromUtf8(c.typed));
        EXPECT_EQ(isbn.isbn13, QString::fromUtf8(c.isbn13)) << c.typed;
        EXPECT_EQ(isbn.refusal, QString::fromUtf8(c.refusal)) << c.typed;
    }
    // An ISBN-10 exists for the 978 prefix alone. A 979 number has no short form, and the answer
    // is then an empty string, which callers have to expect.
    EXPECT_EQ(isbn10_form(QStringLiteral("9782070360024")), QStringLiteral("2070360024"));
    EXPECT_EQ(isbn10_form(QStringLiteral("9791031010014")), QString());
}

TEST(IsbnInput, a_file_of_isbns_is_told_from_a_file_of_books)
{
    // Each case: the file's text, then "line:isbn" for each ISBN read and "!line" for each line refused;
    // no entry at all when the file is not a list.
    const struct {
        // The byte order mark is a separate literal when a digit follows it, because a hex escape
        // in C++ goes on for as long as hex digits follow and would swallow the 9 of the ISBN.
        const char* text;
        QStringList read;
    } cases[] = {
        {"9782070360024\r\n978-2-266-32048-1\n\n2070360024\n", {"1:9782070360024", "2:978-2-266-32048-1", "4:2070360024"}},
        {"\xEF\xBB\xBFISBN\r\n9782070360024\r\n", {"2:9782070360024"}},           // a BOM, a header, CRLF
        {"\xEF\xBB\xBF" "9782070360024\n", {"1:9782070360024"}},                     // a BOM on the first ISBN
        {"EAN,Format,Date\n9782070360024,EAN_13,2026-12-01\n", {"2:9782070360024"}}, // a scanning app's export
        {"\"isbn\";\"date\"\n\"2-07-036002-4\";\"2026\"\n", {"2:2-07-036002-4"}},
        {"\n\n9782070360024\n   \n9782070360025\n", {"3:9782070360024", "5:9782070360025"}}, // a bad key is the look-up's to say
        {"9782070360024\nDune\n9782266320481\n", {"1:9782070360024", "!2", "3:9782266320481"}},
        {"Titre;Auteur\nDune;Herbert\n", {}},
        {"9782070360024\nDune\nLa Peste\n", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        // Whether a text is a list depends on the share of lines that are ISBNs: two out of three
        // make a list with one refused line, while one out of three gives nothing at all, not even
        // that one ISBN.
        const IsbnList list = read_isbn_list(QString::fromUtf8(c.text));
        QStringList read;
        for (const IsbnListLine& line : list.lines)
            read << QStringLiteral("%1:%2").arg(line.line).arg(line.text);
        for (const IsbnListLine& line : list.not_isbns)
            read << QStringLiteral("!%1").arg(line.line);
        std::sort(read.begin(), read.end(), [](const QString& a, const QString& b) {
            return a.section(u':', 0, 0).remove(u'!').toInt() < b.section(u':', 0, 0).remove(u'!').toInt();
        });
        EXPECT_EQ(read, c.read) << c.text;
        // is_list() has to agree with the lines: it is false exactly for the rows that expect no
        // entry.
        EXPECT_EQ(list.is_list(), !c.read.isEmpty()) << c.text;
    }
    // A million lines: the first 10,000 are read, the others counted, at once.
    QString million;
    for (int i = 0; i < 1000000; ++i)
        million += QStringLiteral("9782070360024\n");
    const IsbnList big = read_isbn_list(million);
    EXPECT_EQ(big.lines.size(), size_t(largest_isbn_list));
    // Lines read and lines left out must add up to the million, so that the user can be told how
    // many were not taken.
    EXPECT_EQ(big.left_out, 1000000 - largest_isbn_list);
}

TEST(BnfAnswer, the_record_of_the_isbn_asked_is_read_field_by_field)
{
    // The answer holds two editions, and the parser is given the ISBN asked so that it can choose
    // between them. The choice is made on the ISBN, not on the position in the answer.
    const ParsedAnswer answer = parse_bnf_answer(lookup_fixture(QStringLiteral("bnf_9782070360024.xml")), QStringLiteral("9782070360024"));
    EXPECT_EQ(answer.dropped, QString());
    ASSERT_EQ(answer.records.size(), 1u); // the other edition in the answer is left out
    const BookRecord& b = answer.records[0];
    // The record gives an ISBN-10 with hyphens while the question was an ISBN-13. The two are
    // matched as the same book, but the record keeps its own spelling; merge_records later uses
    // those hyphens.
    EXPECT_EQ(b.isbn, QStringLiteral("2-07-036002-4"));
    EXPECT_EQ(b.title, QStringLiteral("L'Étranger")); // the non-sorting marks removed
    EXPECT_EQ(b.author.nom, QStringLiteral("Camus"));
    EXPECT_EQ(b.author.prenom, QStringLiteral("Albert"));
    EXPECT_EQ(b.publisher, QStringLiteral("Gallimard"));
    EXPECT_EQ(b.year, QStringLiteral("1972"));
    EXPECT_EQ(b.pages, QStringLiteral("185"));
    EXPECT_EQ(b.series, QStringLiteral("Folio"));
    EXPECT_EQ(b.series_number, QStringLiteral("2"));
    EXPECT_EQ(b.language, QStringLiteral("Français"));
    EXPECT_EQ(b.summary, QStringLiteral("Meursault, employé de bureau à Alger, tue un Arabe sur une plage."));
    // The source's name travels with the record from here on: the merge ranks the records by it
    // and the notes cite it.
    EXPECT_EQ(b.sources, QStringList{"BnF"});

    // This second record covers what the first lacks: a subtitle, the other publisher field, a
    // legal deposit year and a translator. It is copied out because the parsed answer is a
    // temporary that ends with this statement.
    const BookRecord dune =
        parse_bnf_answer(lookup_fixture(QStringLiteral("bnf_9782266320481.xml")), QStringLiteral("9782266320481")).records.at(0);
    EXPECT_EQ(dune.subtitle, QStringLiteral("roman"));
    EXPECT_EQ(dune.publisher, QStringLiteral("Pocket")); // 214 when there is no 210
    EXPECT_EQ(dune.year, QStringLiteral("2021"));        // "DL 2021"
    EXPECT_EQ(dune.pages, QStringLiteral("828"));
    EXPECT_EQ(dune.translator.nom, QStringLiteral("Demuth"));
    EXPECT_TRUE(dune.co_author.empty()); // a translator is no co-author
}

// A parser has three ways to return no record, and callers tell them apart by the dropped text:
// empty when the source does not know the book, a count when it answered with another one, and a
// reason when the answer could not be read.
TEST(BnfAnswer, nothing_found_another_book_and_broken_answers_are_told_apart)
{
    const QString isbn = QStringLiteral("9782070360024");
    const ParsedAnswer empty = parse_bnf_answer(lookup_fixture(QStringLiteral("bnf_empty.xml")), isbn);
    EXPECT_TRUE(empty.records.empty());
    EXPECT_EQ(empty.dropped, QString());
    const ParsedAnswer other = parse_bnf_answer(lookup_fixture(QStringLiteral("bnf_other_only.xml")), isbn);
    EXPECT_TRUE(other.records.empty());
    EXPECT_EQ(other.dropped, QStringLiteral("BnF : 1 notice(s) pour un autre ISBN que 9782070360024"));
    QByteArray cut = lookup_fixture(QStringLiteral("bnf_9782070360024.xml"));
    // Taking 200 bytes off the end leaves the document's closing tags missing, as when a
    // connection stops early. The message goes on with a line number that depends on the recorded
    // file, hence the comparison of its beginning only.
    cut.chop(200);
    const ParsedAnswer broken = parse_bnf_answer(cut, isbn);
    // Nothing is kept from a broken answer, even if a record was complete before the cut.
    EXPECT_TRUE(broken.records.empty());
    EXPECT_TRUE(broken.dropped.startsWith(QStringLiteral("BnF : réponse XML illisible (réponse coupée avant sa fin, ligne ")))
        << broken.dropped.toStdString();
    // Why an answer is unreadable is said in French, never in the parser's English.
    const std::pair<ParsedAnswer, QString> unreadable[] = {
        {parse_bnf_answer("<a><b></a>", isbn), QStringLiteral("BnF : réponse XML illisible (XML mal formé, ligne 1, colonne 10)")},
        {parse_openlibrary_answer("{\"a\": [1, 2", isbn), QStringLiteral("Open Library : réponse JSON illisible (réponse coupée avant sa fin, octet 11)")},
        {parse_googlebooks_answer("{\"a\": tru}", isbn), QStringLiteral("Google Books : réponse JSON illisible (JSON mal formé, octet 7)")},
    };
    // Positions count from one: "<a><b></a>" fails at its tenth and last character, the cut JSON
    // at its full length of 11 bytes, and the bad word "tru" at byte 7, where it starts. Comparing
    // as std::string makes a failure print readable text.
    for (const auto& [answer, said] : unreadable)
        EXPECT_EQ(answer.dropped.toStdString(), said.toStdString());
    // This page is well-formed XML, so it passes the XML reader and has to be refused for its root
    // element instead, with another message than a malformed answer.
    EXPECT_EQ(parse_bnf_answer("<html><body>Service indisponible</body></html>", isbn).dropped,
              QStringLiteral("BnF : la réponse n'est pas une réponse SRU"));
    // A diagnostic nesting 200,000 elements (a recursive read overflowed the stack): said, cut short.
    const QByteArray deep = "<searchRetrieveResponse><diagnostics>Trop" + QByteArray("<d>").repeated(200000) + "x"
        + QByteArray("</d>").repeated(200000) + "</diagnostics></searchRetrieveResponse>";
    // The text of all levels is joined without separator: "Trop" at the top and "x" at the bottom
    // give "Tropx". The reader must therefore go down the 200,000 levels without using a stack
    // frame for each.
    EXPECT_EQ(parse_bnf_answer(deep, isbn).dropped, QStringLiteral("BnF : diagnostic SRU : Tropx"));
    const QByteArray long_one = "<searchRetrieveResponse><diagnostic>" + QByteArray(100000, 'a') + "</diagnostic></searchRetrieveResponse>";
    // The limit of 500 characters applies to the service's own text; the prefix naming the source
    // comes on top of it.
    EXPECT_EQ(parse_bnf_answer(long_one, isbn).dropped.size(), QStringLiteral("BnF : diagnostic SRU : ").size() + 500);
}

// Both JSON parsers keep the contract of the BnF one: a matching record, or none with an empty
// reason for an unknown book, or none with a reason for a wrong or unreadable answer.
TEST(JsonAnswers, open_library_and_google_books_give_the_isbn_asked_or_nothing)
{
    const QString dune = QStringLiteral("9780441172719");
    const ParsedAnswer ol = parse_openlibrary_answer(lookup_fixture(QStringLiteral("openlibrary_9780441172719.json")), dune);
    ASSERT_EQ(ol.records.size(), 1u);
    EXPECT_EQ(ol.records[0].title, QStringLiteral("Dune"));
    EXPECT_EQ(ol.records[0].author.nom, QStringLiteral("Herbert"));
    EXPECT_EQ(ol.records[0].author.prenom, QStringLiteral("Frank"));
    EXPECT_EQ(ol.records[0].publisher, QStringLiteral("Ace Books"));
    EXPECT_EQ(ol.records[0].pages, QStringLiteral("535"));
    // "{}": the service does not know the book.
    const ParsedAnswer unknown = parse_openlibrary_answer("{}", dune);
    EXPECT_TRUE(unknown.records.empty());
    EXPECT_EQ(unknown.dropped, QString());
    // The same recorded answer, asked about another ISBN, must give a reason, unlike "{}" above:
    // the service did say something, but not about this book.
    EXPECT_FALSE(parse_openlibrary_answer(lookup_fixture(QStringLiteral("openlibrary_9780441172719.json")),
                                          QStringLiteral("9782070360024"))
                     .dropped.isEmpty());
    EXPECT_TRUE(parse_openlibrary_answer("{\"ISBN:97804", dune).dropped.startsWith(QStringLiteral("Open Library : réponse JSON illisible")));

    // The recorded answer has a placeholder where the thumbnail's server goes. It is filled with
    // Google's plain http address here so that the change to https can be seen in cover_url.
    const ParsedAnswer google = parse_googlebooks_answer(
        lookup_fixture(QStringLiteral("google_9780441172719.json")).replace("{{SERVER}}", "http://books.google.com"), dune);
    ASSERT_EQ(google.records.size(), 1u);
    EXPECT_EQ(google.records[0].language, QStringLiteral("Anglais"));
    EXPECT_EQ(google.records[0].year, QStringLiteral("1990"));
    // Google's own http thumbnail addresses are asked in https.
    EXPECT_EQ(google.records[0].cover_url.toStdString(), "https://books.google.com/thumbnail/dune?zoom=1");
    // Google answers with another book: dropped, never taken for the one asked.
    const ParsedAnswer wrong = parse_googlebooks_answer(lookup_fixture(QStringLiteral("google_other_book.json")),
                                                        QStringLiteral("9782070360024"));
    EXPECT_TRUE(wrong.records.empty());
    EXPECT_EQ(wrong.dropped, QStringLiteral("Google Books : 1 réponse(s) pour un autre livre que 9782070360024"));
    EXPECT_TRUE(parse_googlebooks_answer(lookup_fixture(QStringLiteral("google_empty.json")), dune).records.empty());
}

// Builds a record as a parser would return it, with the fields given as pairs of a pointer to
// member and a text. It reaches QString members only, so tests that need an author set that
// structure afterwards. The source is a must: the merge orders records by it.
BookRecord record(const char* source, std::initializer_list<std::pair<QString BookRecord::*, const char*>> fields)
{
    BookRecord b;
    b.sources = QStringList{QString::fromUtf8(source)};
    for (const auto& [member, value] : fields)
        b.*member = QString::fromUtf8(value);
    return b;
}

TEST(Merge, each_field_comes_from_the_first_source_that_has_it_in_the_order_of_the_isbn)
{
    // The BnF's hyphens serve for the merged ISBN: "2-07-036002-4" becomes "978-2-07-036002-4".
    // When no record brings an ISBN, as with Google alone, the number asked is used without
    // hyphens.
    const BookRecord bnf = record("BnF", {{&BookRecord::isbn, "2-07-036002-4"}, {&BookRecord::title, "L'Étranger"},
                                          {&BookRecord::year, "1972"}, {&BookRecord::language, "Français"}});
    const BookRecord ol = record("Open Library", {{&BookRecord::isbn, "9782070360024"}, {&BookRecord::title, "L'étranger"},
                                                  {&BookRecord::year, "1971"}, {&BookRecord::publisher, "Gallimard"},
                                                  {&BookRecord::pages, "186"}});
    const BookRecord google = record("Google Books", {{&BookRecord::title, "L'Etranger"}, {&BookRecord::summary, "Un roman."},
                                                      {&BookRecord::cover_url, "https://books.example/t.jpg"}});
    const struct {
        const char* isbn13;
        std::vector<BookRecord> answers;
        const char* title;
        const char* year;
        // An empty text here means that the ISBN is not compared: the second row reuses records of
        // another book, so their ISBN has no meaning there. An empty year, on the contrary, is
        // compared, and means that no source had one.
        const char* isbn;
        QStringList sources;
    } cases[] = {
        // A French book: the BnF first, whatever order the answers came in.
        {"9782070360024", {google, ol, bnf}, "L'Étranger", "1972", "978-2-07-036002-4", {"BnF", "Open Library", "Google Books"}},
        // Another book (the same records, for the rule): Open Library first.
        {"9780441172719", {bnf, google, ol}, "L'étranger", "1971", "", {"Open Library", "BnF", "Google Books"}},
        // One source alone.
        {"9782070360024", {google}, "L'Etranger", "", "9782070360024", {"Google Books"}},
    };
    for (const auto& c : cases) {
        // Ranking is by source name and ISBN prefix, so the answers are given out of order on
        // purpose. They may arrive in any order, and the result must not depend on it.
        const BookRecord merged = merge_records(QString::fromUtf8(c.isbn13), c.answers);
        EXPECT_EQ(merged.title, QString::fromUtf8(c.title)) << c.isbn13;
        EXPECT_EQ(merged.year, QString::fromUtf8(c.year)) << c.isbn13;
        EXPECT_EQ(merged.sources, c.sources) << c.isbn13;
        if (*c.isbn) {
            EXPECT_EQ(merged.isbn, QString::fromUtf8(c.isbn)) << c.isbn13;
        }
    }
    const BookRecord merged = merge_records(QStringLiteral("9782070360024"), {google, ol, bnf});
    EXPECT_EQ(merged.publisher, QStringLiteral("Gallimard")); // BnF had none
    // The merge also remembers which source gave each field, under the field's French label. The
    // BnF comes first for this ISBN but has no publisher, so the value and its origin both come
    // from Open Library, the next in order.
    EXPECT_EQ(merged.origin.at(QStringLiteral("Éditeur")), QStringLiteral("Open Library"));
    EXPECT_EQ(merged.summary, QStringLiteral("Un roman."));
    EXPECT_EQ(merged.pages, QStringLiteral("186"));
}

// With all five sources answering, each record's title is its own source's name, so the merged
// title directly says which source won.
TEST(Merge, five_sources_in_the_order_believed_for_french_and_other_isbns)
{
    const char* names[] = {"BnF", "SUDOC", "Inventaire", "Open Library", "Google Books"};
    std::vector<BookRecord> answers;
    for (const char* name : names) // each source names itself in its title
        answers.push_back(record(name, {{&BookRecord::title, name}, {&BookRecord::year, "2001"}}));
    std::reverse(answers.begin(), answers.end()); // the order they came in says nothing
    const QStringList french{"BnF", "SUDOC", "Inventaire", "Open Library", "Google Books"};
    // For an ISBN that is not French, the two French library catalogues move down behind Open
    // Library and Inventaire; Google Books stays last in both orders.
    const QStringList other{"Open Library", "Inventaire", "BnF", "SUDOC", "Google Books"};
    const struct {
        const char* isbn13;
        QStringList order;
    } cases[] = {
        {"9782070360024", french}, // 978-2
        {"9791032305690", french}, // 979-10
        {"9780441172719", other},
        {"9783161484100", other},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(source_order(QString::fromLatin1(c.isbn13)), c.order) << c.isbn13;
        const BookRecord merged = merge_records(QString::fromLatin1(c.isbn13), answers);
        // The merged record lists all the sources that answered, not just those that supplied a
        // field: the first one has both title and year here, and the other four are still named.
        EXPECT_EQ(merged.sources, c.order) << c.isbn13;
        EXPECT_EQ(merged.title, c.order.first()) << c.isbn13;
        // Without its first source, the next one in the order gives the field.
        std::vector<BookRecord> fewer = answers;
        // Removing the preferred source must promote the next one, e.g. SUDOC for 9782070360024
        // and Inventaire for 9780441172719. This shows that the whole order is followed and not
        // only its head.
        std::erase_if(fewer, [&](const BookRecord& b) { return b.sources.first() == c.order.first(); });
        EXPECT_EQ(merge_records(QString::fromLatin1(c.isbn13), fewer).title, c.order.at(1)) << c.isbn13;
    }
    // The sentence that says where ISBNs go follows the sources turned on.
    EXPECT_EQ(sent_to_sentence({"bnf", "sudoc", "inventaire", "openlibrary", "googlebooks"}),
              QStringLiteral("Les ISBN sont envoyés à la BnF, au SUDOC, à Inventaire, à Open Library et à Google Books"));
    // The function takes the sources' short identifiers, not their display names, and picks the
    // French form for each: "au SUDOC", "à la BnF", "à Inventaire".
    EXPECT_EQ(sent_to_sentence({"sudoc"}), QStringLiteral("Les ISBN sont envoyés au SUDOC"));
    // With no source turned on there is no list to build, so the sentence has a wording of its own
    // rather than an empty ending.
    EXPECT_EQ(sent_to_sentence({}), QStringLiteral("Aucune source n'est choisie : les ISBN ne sont envoyés nulle part"));
}

// What is typed is split at its last comma: "Guerre et paix, tome 1, Tolstoï" gives the title
// "Guerre et paix tome 1" and the author Tolstoï. Without a comma it is all title, and an empty
// part adds no clause.
TEST(TitleSearch, the_questions_built_from_the_fields)
{
    const struct {
        const char* typed;
        const char* year;
        const char* publisher;
        // The BnF takes one quoted phrase for each field. Quotation marks and backslashes are
        // taken out of what was typed, since either could end or alter the quoted text and break
        // the question.
        const char* bnf;
        // SUDOC takes one clause for each word, joined by "and". An elided article goes in both
        // languages of query: "L'Étranger" is searched as "Étranger", while a full "Le" or "Les"
        // stays.
        const char* sudoc;
    } cases[] = {
        {"Le Grand Meaulnes, Fournier", "", "", "bib.title all \"Le Grand Meaulnes\" and bib.author all \"Fournier\"",
         "mti=Le and mti=Grand and mti=Meaulnes and aut=Fournier"},
        {"Le Grand Meaulnes", "1913", "Émile-Paul", // no author: no author clause
         "bib.title all \"Le Grand Meaulnes\" and bib.date all \"1913\" and bib.publisher all \"Émile-Paul\"",
         "mti=Le and mti=Grand and mti=Meaulnes"},
        {"L'Étranger, Camus", "", "", "bib.title all \"Étranger\" and bib.author all \"Camus\"", "mti=Étranger and aut=Camus"},
        {"Les Trois Mousquetaires, d’Artagnan", "", "", // a typographic apostrophe too
         "bib.title all \"Les Trois Mousquetaires\" and bib.author all \"Artagnan\"", "mti=Les and mti=Trois and mti=Mousquetaires and aut=Artagnan"},
        {"Le \"Horla\" \\ et autres, Maupassant", "", "", "bib.title all \"Le Horla et autres\" and bib.author all \"Maupassant\"",
         "mti=Le and mti=Horla and mti=et and mti=autres and aut=Maupassant"},
        {"Guerre et paix, tome 1, Tolstoï", "", "", "bib.title all \"Guerre et paix tome 1\" and bib.author all \"Tolstoï\"",
         "mti=Guerre and mti=et and mti=paix and mti=tome and mti=1 and aut=Tolstoï"},
        {"  , Colette", "", "", "bib.author all \"Colette\"", "aut=Colette"},
    };
    for (const auto& c : cases) {
        TitleQuery query = title_query_of(QString::fromUtf8(c.typed));
        // Year and publisher are not part of the typed text, so they are added after the split.
        // The BnF question uses them; the SUDOC question is the same with or without them.
        query.year = QString::fromUtf8(c.year);
        query.publisher = QString::fromUtf8(c.publisher);
        EXPECT_EQ(bnf_search_cql(query), QString::fromUtf8(c.bnf)) << c.typed;
        EXPECT_EQ(sudoc_search_cql(query), QString::fromUtf8(c.sudoc)) << c.typed;
    }
    EXPECT_TRUE(title_query_of(QStringLiteral("  ")).empty());
}

// A name is a pair that must not be assembled from two sources. The Open Library record has the
// surname alone and comes first in the answers, but for a 978-2 ISBN the BnF's complete pair is
// taken, and its co-author with it.
TEST(Merge, the_author_and_the_co_author_come_whole_from_one_source)
{
    BookRecord bnf = record("BnF", {{&BookRecord::title, "Astérix"}});
    bnf.author = {QStringLiteral("Goscinny"), QStringLiteral("René")};
    bnf.co_author = {QStringLiteral("Uderzo"), QStringLiteral("Albert")};
    BookRecord ol = record("Open Library", {{&BookRecord::title, "Asterix"}});
    ol.author = {QStringLiteral("Goscinny"), QString()};
    const BookRecord merged = merge_records(QStringLiteral("9782012101333"), {ol, bnf});
    EXPECT_EQ(merged.author.prenom, QStringLiteral("René"));
    EXPECT_EQ(merged.co_author.nom, QStringLiteral("Uderzo"));
}

TEST(Merge, the_catalogue_receives_title_names_notes_and_cover)
{
    const BookRecord dune =
        parse_bnf_answer(lookup_fixture(QStringLiteral("bnf_9782266320481.xml")), QStringLiteral("9782266320481")).records.at(0);
    const BookRecord merged = merge_records(QStringLiteral("9782266320481"), {dune});
    // The cover is handed over as bytes beside the record, because a BookRecord has just the
    // address of a picture and not the picture itself.
    const ImportBook b = import_book_of(merged, QByteArray("picture"));
    // Title and subtitle become one text joined by " : ".
    EXPECT_EQ(b.titre, QStringLiteral("Dune : roman"));
    EXPECT_EQ(b.nom, QStringLiteral("Herbert"));
    EXPECT_EQ(b.prenom, QStringLiteral("Frank"));
    EXPECT_EQ(b.editeur, QStringLiteral("Pocket"));
    EXPECT_EQ(b.annee, QStringLiteral("2021"));
    EXPECT_EQ(b.isbn, QStringLiteral("978-2-266-32048-1"));
    EXPECT_EQ(b.langue, QStringLiteral("Français"));
    // Pages, series, translator and source are gathered in the note, one to a line. The translator
    // is written first name first here, although the record holds the two parts separately.
    EXPECT_EQ(b.note, QStringLiteral("Pages : 828\nSérie : Pocket. Science-fiction, 5703\nTraduction : Michel Demuth\nNotice : BnF"));
    EXPECT_EQ(b.cover, QByteArray("picture"));
}

// Makes a line of the list with its four main values; the other members keep the defaults of
// IsbnLine, and a test changes those it is about.
IsbnLine list_line(const QString& typed, const QString& isbn13, IsbnLine::State state, const QString& detail = {})
{
    IsbnLine line;
    line.typed = typed;
    line.isbn13 = isbn13;
    line.state = state;
    line.detail = detail;
    return line;
}

TEST(IsbnList, the_list_comes_back_as_it_was_left_with_its_covers_beside_it)
{
    QTemporaryDir folder;
    // The length is given so that the array holds exactly these six bytes. The readable word
    // inside is what the test later looks for in the saved list.
    const QByteArray jpeg("\xff\xd8jpeg", 6);
    IsbnLine found = list_line(QStringLiteral("2-07-036002-4"), QStringLiteral("9782070360024"), IsbnLine::found);
    found.book.title = QStringLiteral("L'Étranger");
    found.book.author = {QStringLiteral("Camus"), QStringLiteral("Albert")};
    found.book.sources = QStringList{"BnF", "Open Library"};
    found.chosen = false;
    found.origin = IsbnLine::camera;
    found.categorie = QStringLiteral("ROMANS");
    found.souscategorie = QStringLiteral("policier");
    found.rangement = QStringLiteral("Salon");
    // Covers are filed by ISBN-13, apart from the list's own path. Storing the picture and setting
    // has_cover are two separate steps, and both are needed for the line to be shown with its
    // cover.
    ASSERT_TRUE(keep_line_cover(found.isbn13, jpeg));
    found.has_cover = true;
    const IsbnLine refused = list_line(QStringLiteral("9782070360025"), {}, IsbnLine::refused, QStringLiteral("Clé de contrôle fausse : 4 attendu"));
    const IsbnLine offline = list_line(QStringLiteral("9780441172719"), QStringLiteral("9780441172719"), IsbnLine::offline);
    IsbnLine added = list_line(QStringLiteral("9782266320481"), QStringLiteral("9782266320481"), IsbnLine::added, QStringLiteral("1010-0007"));
    // The added book gets a cover too, so that its removal can be observed when the list is
    // loaded.
    ASSERT_TRUE(keep_line_cover(added.isbn13, jpeg));
    added.has_cover = true;
    const QString path = folder.filePath(QStringLiteral("liste.json"));
    ASSERT_TRUE(save_isbn_list(path, {found, refused, offline, added}));
    // Texts only: the covers are files of their own.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("jpeg"));
    file.close();

    // Reading with isbn_list_lines changes nothing, so all four lines are there. It is done before
    // load_isbn_list, which also deletes the cover of a book already added.
    EXPECT_EQ(isbn_list_lines(path).size(), 4u); // as it is, for --liste
    const std::vector<IsbnLine> back = load_isbn_list(path);
    ASSERT_EQ(back.size(), 3u); // the book added at the last run has left the list, its cover too
    EXPECT_FALSE(QFile::exists(line_cover_path(added.isbn13)));
    // The text depends on the state: a found line names its book's sources, a refused one shows
    // its detail, and an offline one has a fixed sentence.
    EXPECT_EQ(line_state_text(back[0]), QStringLiteral("Trouvé (BnF, Open Library)"));
    EXPECT_EQ(back[0].book.author.prenom, QStringLiteral("Albert"));
    EXPECT_TRUE(back[0].has_cover);
    EXPECT_EQ(line_cover(back[0].isbn13), jpeg);
    EXPECT_FALSE(back[0].chosen);
    EXPECT_EQ(line_origin_text(back[0].origin), QStringLiteral("caméra"));
    // The parentheses around the braces are needed: the preprocessor would otherwise take the
    // commas inside them for separators between the macro's arguments.
    EXPECT_EQ(QStringList({back[0].categorie, back[0].souscategorie, back[0].rangement}), QStringList({"ROMANS", "policier", "Salon"}));
    EXPECT_EQ(line_state_text(back[1]), QStringLiteral("Clé de contrôle fausse : 4 attendu"));
    EXPECT_EQ(line_state_text(back[2]), QStringLiteral("Hors ligne : gardé pour plus tard"));
    // A list that does not exist yet reads as an empty one, so a first run needs no special case.
    EXPECT_TRUE(load_isbn_list(folder.filePath(QStringLiteral("absent.json"))).empty());

    // Another program's lines join the file, each ISBN once.
    const IsbnLine not_found = list_line(QStringLiteral("9791031010014"), QStringLiteral("9791031010014"), IsbnLine::not_found);
    // The return value counts the lines really added. The offline ISBN is already in the file and
    // the new one is given twice, so three lines add one. The total becomes five, not four,
    // because loading left the added book's line in the file itself.
    EXPECT_EQ(append_to_isbn_list(path, {offline, not_found, not_found}), 1);
    EXPECT_EQ(isbn_list_lines(path).size(), 5u);

    // Written on a worker, the newest bytes win.
    for (int i = 0; i < 20; ++i)
        save_isbn_list_soon(path, isbn_list_bytes(std::vector<IsbnLine>(size_t(i) + 1, offline)));
    // The wait is required before reading, since the writes are done on another thread. The last
    // of the twenty calls holds 20 lines, so any other count would mean that an older state was
    // written over it. These lines repeat one ISBN: saving does not remove duplicates, appending
    // does.
    wait_for_isbn_list_writes();
    EXPECT_EQ(isbn_list_lines(path).size(), 20u);
}

TEST(IsbnList, a_list_of_an_older_run_has_its_covers_moved_out)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("ancienne.json"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The text is written by hand because the picture sits inside the line here, which
    // save_isbn_list does not produce.
    file.write(R"([{"saisi":"9782070360024","isbn13":"9782070360024","etat":1,"detail":"","coche":true,)"
               R"("livre":{"titre":"L'Étranger","sources":["BnF"]},"couverture":"/9hqcGVn"}])");
    // Closing flushes what is still buffered; without it, the load below could read an incomplete
    // file.
    file.close();
    const std::vector<IsbnLine> back = load_isbn_list(path);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_TRUE(back[0].has_cover);
    // Loading alone is enough to move the picture: it is then found by ISBN in the store of
    // covers, byte for byte.
    EXPECT_EQ(line_cover(QStringLiteral("9782070360024")), QByteArray("\xff\xd8jpeg", 6));
}

TEST(JsonAnswers, page_counts_are_whole_numbers_a_book_may_have)
{
    const QString dune = QStringLiteral("9780441172719");
    const struct {
        // The value goes into the JSON as it stands, so a row can be a number or, with its own
        // quotes, a string. Whole counts from 1 to 100000 are kept, a fraction loses its decimals,
        // and a string is refused. 1e308 is a valid JSON number that fits no integer type, so the
        // range has to be tested before converting.
        const char* pages;
        const char* kept;
    } cases[] = {{"535", "535"}, {"1e308", ""}, {"-3", ""}, {"0", ""}, {"\"535\"", ""}, {"100000", "100000"}, {"100001", ""}, {"12.7", "12"}};
    for (const auto& c : cases) {
        const QByteArray body = QByteArray("{\"ISBN:9780441172719\": {\"title\": \"Dune\", \"number_of_pages\": ") + c.pages + "}}";
        const ParsedAnswer answer = parse_openlibrary_answer(body, dune);
        // A refused page count empties that one field; the record and its title are still
        // returned.
        ASSERT_EQ(answer.records.size(), 1u) << c.pages;
        EXPECT_EQ(answer.records[0].pages, QString::fromLatin1(c.kept)) << c.pages;
    }
}

// The thumbnail's address comes from the answer, so it is checked before being asked. It passes if
// it is https on a Google host, or if it is on the same host and port as the configured service.
TEST(GoogleThumbnail, only_google_s_hosts_or_the_service_s_own_are_asked)
{
    const QUrl service(QStringLiteral("https://mirror.example/books/v1/volumes")); // what FOLIAN_GOOGLEBOOKS_URL names
    const QUrl mirror(QStringLiteral("http://127.0.0.1:8765/google"));
    const struct {
        // Host names are compared on whole labels from the end: "evilgoogle.com" lacks the dot
        // before "google.com", and "books.google.com.evil.example" ends in another domain. With
        // the local mirror, port 8765 passes and 9999 does not.
        const char* thumbnail;
        const QUrl& service;
        bool asked;
    } cases[] = {
        {"https://books.google.com/books/content?id=x&printsec=frontcover", service, true},
        {"https://lh3.googleusercontent.com/abc", service, true},
        {"http://books.google.com/books/content?id=x", service, false}, // the parser makes it https first
        {"https://evilgoogle.com/x.jpg", service, false},
        {"https://books.google.com.evil.example/x.jpg", service, false},
        {"file:///tmp/fifo", service, false},
        {"http://192.168.1.1/admin.png", service, false},
        {"ftp://books.google.com/x", service, false},
        {"http://127.0.0.1:8765/thumbnail/dune", mirror, true},
        {"http://127.0.0.1:9999/thumbnail/dune", mirror, false},
        {"", service, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_google_thumbnail(QUrl(QString::fromLatin1(c.thumbnail)), c.service), c.asked) << c.thumbnail;
}

TEST(SourceText, what_a_source_sends_is_made_plain)
{
    const struct {
        // One row splits its literal before "evil" because the e would be read as part of the hex
        // escape. Its control characters go, but the printable "[2J" that followed one of them
        // stays as ordinary text.
        const char* sent;
        // When false, all white space, line ends included, shrinks to single spaces. When true,
        // paragraph and break tags become line ends, and a run of empty lines is reduced to one.
        bool paragraphs;
        // A lone "<" is not a tag and stays, and so do an unknown entity and "&#0;", which would
        // otherwise put a null character into the text.
        const char* kept;
    } cases[] = {
        {"<b>Dune</b>", false, "Dune"},
        {"Tintin &amp; Milou", false, "Tintin & Milou"},
        {"L&#39;&Eacute;tranger &#x2014; roman", false, "L'Étranger — roman"},
        {"Le  Petit\tPrince\n", false, "Le Petit Prince"},
        {"a \x1b[2Jclear\x07 \xe2\x80\xae" "evil", false, "a [2Jclear evil"},
        {"x < y et 3 > 2", false, "x < y et 3 > 2"},
        {"&unknown; &#0; reste", false, "&unknown; &#0; reste"},
        {"<p>Premier.</p><p>Second<br/>ligne</p>", true, "Premier.\nSecond\nligne"},
        {"Un.\r\n\r\n\r\n\r\nDeux.", true, "Un.\n\nDeux."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(plain_source_text(QString::fromUtf8(c.sent), c.paragraphs), QString::fromUtf8(c.kept)) << c.sent;
    // Through the merge, every text of every source.
    BookRecord google;
    google.sources = QStringList{"Google Books"};
    google.title = QStringLiteral("<i>Dune</i>");
    google.author = {QStringLiteral("Herbert") + QChar(0), QStringLiteral("Frank")};
    google.summary = QStringLiteral("<p>Sur Arrakis&hellip;</p><p>La suite.</p>");
    BookRecord huge;
    huge.sources = QStringList{"Open Library"};
    huge.title = QString(50000, u'x');
    huge.summary = QString(200000, u'y');
    // The merge limits lengths as well, even with a single source, so an oversized answer cannot
    // fill the catalogue.
    const BookRecord cut = merge_records(QStringLiteral("9780441172719"), {huge});
    EXPECT_EQ(cut.title.size(), 1000);
    // The ellipsis counts within the limit: 999 letters and the mark make the 1000 characters.
    EXPECT_TRUE(cut.title.endsWith(u'…'));
    EXPECT_EQ(cut.summary.size(), 100000);
    const BookRecord merged = merge_records(QStringLiteral("9780441172719"), {google});
    EXPECT_EQ(merged.title, QStringLiteral("Dune"));
    // The null character added to the surname above must be gone, which shows that names are
    // cleaned like the other texts.
    EXPECT_EQ(merged.author.nom, QStringLiteral("Herbert"));
    EXPECT_EQ(merged.summary, QStringLiteral("Sur Arrakis…\nLa suite."));
}

} // namespace

namespace {

// Lets a card be written as nested braces: a tag, then pairs of subfield code and value.
MarcRecord marc(std::initializer_list<MarcField> fields) { return MarcRecord(fields); }

TEST(Librarian, fields_are_read_as_a_librarian_reads_a_card)
{
    // Page counts in the extent forms of French and other catalogues.
    const std::pair<const char*, const char*> extents[] = {
        {"245 p.", "245"}, {"1 vol. (245 p.)", "245"}, {"1 volume (245 pages)", "245"}, {"245 p. : ill. ; 24 cm", "245"},
        {"XII-245 p.", "245"}, {"In-8° (23 cm), 203 p. [Acq. 5094-68]", "203"}, {"[12]-245 p.", "245"}, {"1 vol. (non paginé)", ""},
        {"In-18", ""}, {"24 cm", ""},
    };
    // The number wanted is the one attached to the word for pages, not the first in the text: "1
    // vol. (245 p.)" gives 245, and "XII-245 p." skips the preliminary pages. A format or a height
    // in centimetres gives nothing.
    for (const auto& [extent, pages] : extents)
        EXPECT_EQ(pages_of_extent(QString::fromUtf8(extent)).toStdString(), pages) << extent;

    // Names: a person cut in two, an organisation whole.
    const std::pair<const char*, QStringList> names[] = {
        {"Victor Hugo", {"Hugo", "Victor"}},
        {"Educational Research Corporation", {"Educational Research Corporation", ""}},
        {"Société des amis de Marcel Proust", {"Société des amis de Marcel Proust", ""}},
        {"Iain M. Banks", {"Banks", "Iain M."}},
    };
    for (const auto& [written, expected] : names) {
        // For a person the last word is the surname and all before it the first name, so "Iain M.
        // Banks" gives "Banks" and "Iain M.". A body's name stays in nom with an empty prenom.
        const PersonName name = person_or_body(QString::fromUtf8(written));
        EXPECT_EQ((QStringList{name.nom, name.prenom}), expected) << written;
    }

    // A card's ISBD punctuation belongs to no field; an organisation (710) is an author whole.
    const BookRecord book = book_of_marc(
        marc({{"010", {{u'a', "2-07-054127-4"}}},
              {"200", {{u'a', "Le livre des fourmis ;"}, {u'e', "roman /"}}},
              {"210", {{u'c', "Albin Michel ,"}, {u'd', "1991."}}},
              {"215", {{u'a', "1 volume (310 pages) :"}, {u'd', "23 cm"}}},
              {"225", {{u'a', "Le Livre de poche ."}, {u'v', "9012 ;"}}},
              {"710", {{u'a', "Educational Research Corporation"}, {u'b', "Département des études ."}}},
              {"330", {{u'a', "Une fourmilière sous Paris."}}}}),
        QStringLiteral("BnF"));
    // A trailing mark set off by a space is the card's punctuation and goes, such as " ;" here. A
    // period attached to its word stays, as "Etc." shows further down.
    EXPECT_EQ(book.title, QStringLiteral("Le livre des fourmis"));
    EXPECT_EQ(book.subtitle, QStringLiteral("roman"));
    EXPECT_EQ(book.publisher, QStringLiteral("Albin Michel"));
    EXPECT_EQ(book.year, QStringLiteral("1991"));
    EXPECT_EQ(book.pages, QStringLiteral("310"));
    EXPECT_EQ(book.series, QStringLiteral("Le Livre de poche"));
    EXPECT_EQ(book.series_number, QStringLiteral("9012"));
    // The two subfields of the body are joined by ". ", after the second has lost its own closing
    // " .".
    EXPECT_EQ(book.author.nom, QStringLiteral("Educational Research Corporation. Département des études"));
    EXPECT_EQ(book.author.prenom, QString());
    EXPECT_EQ(book.summary, QStringLiteral("Une fourmilière sous Paris.")); // a sentence keeps its period
    // Initials and abbreviations keep their periods.
    const BookRecord initials = book_of_marc(marc({{"700", {{u'a', "Rowling"}, {u'b', "J. K."}}}, {"225", {{u'a', "Etc."}}}}), QStringLiteral("BnF"));
    EXPECT_EQ(initials.author.prenom, QStringLiteral("J. K."));
    EXPECT_EQ(initials.series, QStringLiteral("Etc."));
}

// A record the service could not send (a diagnostic in its place) is left out, the others read;
// a diagnostic of the whole answer refuses it.
TEST(Librarian, an_sru_answer_is_read_record_by_record)
{
    const QByteArray record = "<srw:record><srw:recordData><mxc:record xmlns:mxc=\"info:lc/xmlns/marcxchange-v2\">"
                              "<mxc:datafield tag=\"010\"><mxc:subfield code=\"a\">978-2-07-036002-4</mxc:subfield></mxc:datafield>"
                              "<mxc:datafield tag=\"200\"><mxc:subfield code=\"a\">L'Étranger</mxc:subfield></mxc:datafield>"
                              "</mxc:record></srw:recordData></srw:record>";
    // Here the diagnostic stands inside recordData, where the book should be. This place is what
    // limits the damage to one record.
    const QByteArray damaged = "<srw:record><srw:recordData><srw:diagnostics><sd:diagnostic xmlns:sd=\"http://www.loc.gov/zing/srw/diagnostic/\">"
                               "<sd:uri>info:srw/diagnostic/1/130</sd:uri> <sd:message>problème de connexion</sd:message></sd:diagnostic>"
                               "</srw:diagnostics></srw:recordData></srw:record>";
    const auto answer = [](const QByteArray& records) {
        return "<srw:searchRetrieveResponse xmlns:srw=\"http://www.loc.gov/zing/srw/\"><srw:records>" + records
            + "</srw:records></srw:searchRetrieveResponse>";
    };
    const QString isbn = QStringLiteral("9782070360024");
    const QString note = QStringLiteral("BnF : notice 1 omise, diagnostic SRU : info:srw/diagnostic/1/130 problème de connexion");
    // The search by ISBN and the search by title must treat the damaged record alike. It is put
    // first so that a reader that gave up at the first diagnostic would lose the good one.
    for (const ParsedAnswer& read : {parse_bnf_answer(answer(damaged + record), isbn), parse_sru_search(answer(damaged + record), QStringLiteral("BnF"))}) {
        EXPECT_EQ(read.dropped, QString());
        ASSERT_EQ(read.records.size(), 1u);
        EXPECT_EQ(read.records[0].title, QStringLiteral("L'Étranger"));
        // The omission goes into notes and leaves dropped empty, because the answer as a whole was
        // usable. The record's number in the message counts from one.
        EXPECT_EQ(read.notes, QStringList{note});
    }
    // The diagnostic is now directly under the response, outside any record, so it concerns the
    // whole answer. Its namespace prefix differs from the one above, and the reader must not
    // depend on it.
    const QByteArray whole = "<srw:searchRetrieveResponse xmlns:srw=\"http://www.loc.gov/zing/srw/\"><srw:diagnostics>"
                             "<diag:diagnostic xmlns:diag=\"http://www.loc.gov/zing/srw/diagnostic/\"><diag:uri>info:srw/diagnostic/1/7</diag:uri>"
                             "</diag:diagnostic></srw:diagnostics></srw:searchRetrieveResponse>";
    EXPECT_EQ(parse_sru_search(whole, QStringLiteral("SUDOC")).dropped, QStringLiteral("SUDOC : diagnostic SRU : info:srw/diagnostic/1/7"));
}

} // namespace
