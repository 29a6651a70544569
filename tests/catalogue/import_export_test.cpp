// Import from the files other catalogues write, export to CSV, and the round trip between them.
#include "catalogue/base.h"
#include "catalogue/categories.h"
#include "catalogue/isbn.h"
#include "catalogue/statistics.h"
#include "catalogue/storing_rule.h"
#include "formats/csv_reader.h"
#include "formats/export_books.h"
#include "formats/import_books.h"
#include "platform/text_folding.h"
#include "tests/support/catalogue_fixture.h"

#include <QFile>

namespace {

// The formats are read and written back here as the files spell them: the rule that stores
// titles, languages and types in capitals (the default) is tested on its own below.
class Exchanges : public CatalogueTest {
protected:
    // The base fixture is set up first and the switch turned on after it; TearDown undoes the two
    // in the reverse order.
    void SetUp() override
    {
        CatalogueTest::SetUp();
        set_keeps_source_case(true);
    }
    // The switch is set through a free function and so outlives the fixture object. Left on, it
    // would reach the StoringRuleTest cases of the same run, which expect capitals without setting
    // anything themselves.
    void TearDown() override
    {
        set_keeps_source_case(false);
        CatalogueTest::TearDown();
    }
};
using StoringRuleTest = CatalogueTest;

// The function has to return void, because ASSERT_TRUE leaves it with a bare return. A failed open
// therefore ends this helper only: the failure is recorded and the calling test goes on.
void write_file(const QString& path, const QByteArray& bytes)
{
    // Opened without the Text flag, so "\r\n", NUL and invalid UTF-8 reach the disk exactly as
    // given. WriteOnly empties a file that already exists, which lets a test reuse one name, and
    // the destructor closes the file before the caller reads it back.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The first line where two sorted lists differ, for a readable failure.
void expect_same_books(const QStringList& actual, const QStringList& expected)
{
    // An EXPECT rather than an ASSERT, so that lists of different lengths still go through the
    // loop and show where they part.
    EXPECT_EQ(actual.size(), expected.size());
    // The shorter length bounds the index. When one list is just the beginning of the other, the
    // loop finds nothing and the size check above is the one that reports.
    for (qsizetype i = 0; i < std::min(actual.size(), expected.size()); ++i)
        if (actual[i] != expected[i]) {
            // Stops at the first difference: in sorted lists one missing book shifts all the lines
            // after it, and with ten thousand rows the rest would be noise.
            ADD_FAILURE() << "line " << i << ":\n  " << actual[i].toStdString() << "\n  " << expected[i].toStdString();
            return;
        }
}

// Reads and previews in one step for the tests that don't look at the ImportFile itself. The
// preview compares the file with the base open at that moment, so a base has to be opened first.
ImportPreview preview_of(const QString& path)
{
    const ImportFile file = read_import_file(path);
    // ASSERT can't be used in a function that returns a value. A read error is recorded here and
    // the preview is still computed, so a test may show a second failure that follows from this
    // one.
    EXPECT_TRUE(file.error.isEmpty()) << file.error.toStdString();
    return preview_import(file.source);
}

// Every book with the names around it, one line each, sorted: what a round trip must keep.
QStringList books_of(const QString& base)
{
    // Names are selected instead of ids, since a base filled by import may number its authors and
    // publishers differently. The co-author comes through a LEFT JOIN, as a book without one
    // stores 0 there, and coalesce turns the missing name into an empty text. The other joins are
    // inner: a book whose author, publisher, category or place has no row drops out of the list
    // and shows up as a difference in size. The shelf number (classement) and the loans are not
    // part of the comparison.
    QStringList rows = query_file(
        base, QStringLiteral("SELECT livres.titre, a.nom, a.prenom, coalesce(c.nom, ''), coalesce(c.prenom, ''), "
                             "e.nomediteur, livres.sortie, livres.isbn, livres.type, livres.langue, livres.resume, "
                             "livres.note, categories.nomcate, souscategorie.nomsouscat, rangement.nom "
                             "FROM livres JOIN auteur a ON a.id = livres.auteur LEFT JOIN auteur c ON c.id = livres.coauteur "
                             "JOIN editeur e ON e.id = livres.edition JOIN categories ON categories.idc = livres.categorie "
                             "JOIN souscategorie ON souscategorie.idsc = livres.souscategorie "
                             "JOIN rangement ON rangement.id = livres.rangement"));
    // The query has no ORDER BY, and two bases may hold the same books in another order, so the
    // lines are sorted before anyone compares them.
    rows.sort();
    return rows;
}

TEST(CsvReading, quotes_separators_line_breaks_and_encodings)
{
    // The first record holds a separator, a line break and doubled quotes inside its quotes; a
    // blank line separates it from the second record.
    const CsvTable semicolons = read_csv("Titre;Notes\r\n\"Un; deux\";\"ligne 1\nligne 2 \"\"cit\xC3\xA9\"\"\"\r\n\r\nB;\n");
    ASSERT_TRUE(semicolons.error.isEmpty());
    EXPECT_EQ(semicolons.separator, QChar(u';'));
    // An ASSERT, because the lines below index into the rows and would read past the end of a
    // shorter vector.
    ASSERT_EQ(semicolons.rows.size(), 2u);
    EXPECT_EQ(semicolons.rows[0], (QStringList{QStringLiteral("Un; deux"), QStringLiteral("ligne 1\nligne 2 \"cité\"")}));
    EXPECT_EQ(semicolons.lines, (std::vector<int>{2, 5}));
    // This header holds one tab and one comma, and the tab wins.
    EXPECT_EQ(read_csv("Title\tAuthor, Name\nA\tB\n").separator, QChar(u'\t'));
    // A tab file whose header is not quoted: a field quoted whole on its line is read as quoted,
    // a quote that opens a comment stays as written.
    const CsvTable tabs = read_csv("Titre\tNotes\n\"Dune, roman\"\t\"Un \"\"grand\"\" livre\"\n\"Superbe\" dit-elle\t\"\n");
    ASSERT_EQ(tabs.rows.size(), 2u);
    // In a tab file too, the outer quotes are taken off, the doubled ones become single and the
    // comma stays part of the text.
    EXPECT_EQ(tabs.rows[0], (QStringList{QStringLiteral("Dune, roman"), QStringLiteral("Un \"grand\" livre")}));
    // The first field goes on after its closing quote and the second is a lone quote. Taken as an
    // opening quote, that last one would run to the end of the file.
    EXPECT_EQ(tabs.rows[1], (QStringList{QStringLiteral("\"Superbe\" dit-elle"), QStringLiteral("\"")}));
    EXPECT_EQ(read_csv("Title,Author\nA,B\n").separator, QChar(u','));

    // Windows-1252 (é, œ, the euro sign), UTF-16 with its byte order mark, UTF-8 with its own.
    EXPECT_EQ(decode_text_file("Caf\xE9 \x9C \x80"), QStringLiteral("Café œ €"));
    // The length 6 is given because the text contains NUL bytes, where a QByteArray built from a
    // plain char pointer would stop. After the FF FE mark the low byte comes first: C9 00 is É, 74
    // 00 is t, E9 00 is é.
    EXPECT_EQ(decode_text_file(QByteArray("\xFF\xFE") + QByteArray("\xC9\0t\0\xE9\0", 6)), QStringLiteral("Été"));
    // The three bytes of the mark are dropped: the result has three characters and no U+FEFF in
    // front.
    EXPECT_EQ(decode_text_file("\xEF\xBB\xBF\xC3\x89t\xC3\xA9"), QStringLiteral("Été"));

    struct Bad {
        QByteArray bytes;
        const char* error;
    };
    // A file of blank lines counts as empty, just like one of no bytes at all. The third case
    // gives its length, 14, because of the NUL bytes in it; these make it refused as binary
    // instead of being split into nonsense rows.
    const Bad bad[] = {
        {"", "Le fichier est vide."},
        {"\n  \n", "Le fichier est vide."},
        {QByteArray("PK\x03\x04\0\0\x08\0binary", 14), "Le fichier n'est pas un fichier texte (CSV ou tabulé)."},
    };
    for (const Bad& b : bad)
        EXPECT_EQ(read_csv(b.bytes).error, QString::fromUtf8(b.error)) << b.bytes.toStdString();
}

// What files of other programs do: each quirk keeps every other row whole and says what it left.
TEST(CsvReading, quotes_that_never_close_mixed_encodings_and_nul_characters)
{
    // One input and all that the reader must say about it. A case lists its refused lines and its
    // warnings even when there are none, so an unexpected remark fails the test as surely as a
    // missing one.
    struct Case {
        const char* name;
        QByteArray bytes;
        QList<QStringList> rows;
        QStringList refused; // "line: reason"
        QStringList warnings;
        int windows_lines = 0;
    };
    // Filled until it passes 9000 bytes, so that the NUL characters added at the end lie beyond
    // the first 8192.
    QByteArray long_file = "Titre;Notes\n";
    for (int i = 0; long_file.size() < 9000; ++i)
        long_file += "Livre " + QByteArray::number(i) + ";note\n";
    // Each line so far ends with "\n", so the next one to be added has the number of line breaks
    // plus one: after the header and 10 books there are 11 breaks, and the new line is the 12th.
    const int nul_line = int(long_file.count('\n')) + 1;
    // 13 bytes with the two NUL characters and the final line break; without the count the array
    // would end after "Ti".
    long_file += QByteArray("Ti\0tre;n\0ote\n", 13);
    QList<QStringList> long_rows;
    // The expected rows are worked out from the same bytes: mid(1) skips the header, the empty
    // piece after the last line break is passed over, and the NUL characters are taken out, so the
    // last row must read "Titre" and "note".
    for (const QByteArray& line : long_file.split('\n').mid(1))
        if (!line.isEmpty())
            long_rows << QString::fromUtf8(QByteArray(line).replace('\0', "")).split(u';');
    // 18 bytes are nine characters of two bytes, from the T to the last é. The final line break
    // falls outside that count, so this case also has a last row that simply ends with the file.
    QByteArray utf16("T\0i\0t\0r\0e\0\n\0\xC9\0t\0\xE9\0\n\0", 18);
    const Case cases[] = {
        {"a tab file whose comment opens a quote", "Title\tComments\nA\t\"un commentaire\nB\tx\nC\t\"cité\" ici\n",
         {{"A", "\"un commentaire"}, {"B", "x"}, {"C", "\"cité\" ici"}}, {}, {}},
        {"a tab file that quotes its fields", "\"Title\"\t\"Comments\"\n\"A\"\t\"deux\nlignes\"\n", {{"A", "deux\nlignes"}}, {}, {}},
        {"a quote that swallows rows", "Titre;Auteur;Notes\nA;Jean A;ok\nB;Jean B;\"pas fermé\nC;Jean C;ok\nD;Jean D;\"vu\"\nE;Jean E;ok\n",
         {{"A", "Jean A", "ok"}, {"C", "Jean C", "ok"}, {"D", "Jean D", "vu"}, {"E", "Jean E", "ok"}}, {"3: guillemet non fermé"}, {}},
        {"a quote never closed", "Titre;Notes\nA;\"jamais fermé\nB;C\n", {{"B", "C"}}, {"2: guillemet non fermé"}, {}},
        {"a quoted note over two lines stays one", "Titre;Notes\nA;\"un\nvoir p. 3; chapitre 2\"\nB;C\n",
         {{"A", "un\nvoir p. 3; chapitre 2"}, {"B", "C"}}, {}, {}},
        {"one Windows line in a UTF-8 file", "Titre\nLes Mis\xC3\xA9rables\nCaf\xE9 cr\xE8me\n", {{"Les Misérables"}, {"Café crème"}}, {}, {}, 1},
        {"UTF-16 without its mark", utf16, {{"Été"}}, {}, {}},
        {"NUL characters past the first 8 KB", long_file, long_rows, {}, {QStringLiteral("%1: caractères nuls retirés").arg(nul_line)}},
    };
    for (const Case& c : cases) {
        const CsvTable table = read_csv(c.bytes);
        EXPECT_TRUE(table.error.isEmpty()) << c.name << ": " << table.error.toStdString();
        // Copied from the reader's container into a QList, so that it can be compared with the
        // expected rows.
        QList<QStringList> rows(table.rows.begin(), table.rows.end());
        EXPECT_EQ(rows, c.rows) << c.name;
        // The notes are flattened to the "line: reason" form of the cases, which checks the number
        // and the wording in one comparison.
        QStringList refused, warnings;
        for (const CsvNote& note : table.refused)
            refused << QStringLiteral("%1: %2").arg(note.line).arg(note.reason);
        for (const CsvNote& note : table.warnings)
            warnings << QStringLiteral("%1: %2").arg(note.line).arg(note.reason);
        EXPECT_EQ(refused, c.refused) << c.name;
        EXPECT_EQ(warnings, c.warnings) << c.name;
        // Counts the lines that were not valid UTF-8 and were read as Windows-1252. The case with
        // "Café crème" expects 1, while "Les Misérables" in the same file is still read as UTF-8.
        EXPECT_EQ(table.windows_1252_lines, c.windows_lines) << c.name;
    }
}

// A file read in pieces gives the rows a whole read gives: lines, "\r\n" pairs, quoted line breaks
// and UTF-16 characters cut by the end of a piece are put back together.
TEST(CsvReading, a_file_larger_than_one_piece_reads_as_a_whole)
{
    // The text and what it must give are built side by side: whatever adds bytes below also adds a
    // row to expected and a starting line to lines.
    QByteArray text = "Titre;Notes\r\n";
    QList<QStringList> expected;
    std::vector<int> lines;
    int line = 1;
    for (int i = 0; text.size() < 3 * 1024 * 1024; ++i) {
        // Between 0 and 96 letters x follow the number, so the lengths vary and the records don't
        // fall at regular places in a piece.
        const QByteArray title = "Livre " + QByteArray::number(i) + QByteArray(i % 97, 'x');
        ++line;
        // A "\r" last in the first piece, then one inside quotes last in the second.
        const qsizetype piece_end = text.size() < (1 << 20) ? (1 << 20) - 1 : (2 << 20) - 1;
        // True when the next boundary is less than 300 bytes away. An ordinary record here takes
        // some 130 bytes at most, so the window can't be jumped over, and on entering it at least
        // 170 bytes are left, enough for the title and a filling of positive length. The record
        // written then runs past the boundary, so each boundary gets one.
        if (text.size() < piece_end && text.size() + 300 > piece_end) {
            // The first boundary gets a plain field, the second a quoted one with a line break in
            // it.
            const bool quoted = piece_end > (1 << 20);
            // For the plain field, the title, one semicolon and the filling end just before byte
            // 1048575, so the "\r" is the last byte of the first 1 << 20 and its "\n" opens the
            // next piece.
            const QByteArray fill(piece_end - text.size() - title.size() - (quoted ? 3 : 1), 'y');
            text += title + (quoted ? ";\"" : ";") + fill + (quoted ? "\r\nz\"\r\n" : "\r\n");
            expected << QStringList{QString::fromUtf8(title), QString::fromUtf8(fill) + (quoted ? QStringLiteral("\r\nz") : QString())};
            lines.push_back(line);
            // A bool adds 0 or 1. The quoted record covers two lines of the file, and its starting
            // line has already been stored.
            line += quoted;
            continue;
        }
        // Tested before the 333 rule, so a number divisible by both, such as 0 or 16650, gets the
        // quoted record and not the Windows line.
        if (i % 50 == 0) {
            text += title + ";\"deux\r\nlignes \xC3\xA9t\xC3\xA9\"\r\n";
            expected << QStringList{QString::fromUtf8(title), QStringLiteral("deux\r\nlignes été")};
            lines.push_back(line++);
        } else if (i % 333 == 0) {
            text += title + ";caf\xE9\r\n"; // one line from Windows
            expected << QStringList{QString::fromUtf8(title), QStringLiteral("café")};
            lines.push_back(line);
        } else {
            text += title + ";\xC3\xA9t\xC3\xA9\r\n";
            expected << QStringList{QString::fromUtf8(title), QStringLiteral("été")};
            lines.push_back(line);
        }
    }
    const CsvTable table = read_csv(text);
    ASSERT_TRUE(table.error.isEmpty()) << table.error.toStdString();
    EXPECT_EQ(QList<QStringList>(table.rows.begin(), table.rows.end()), expected);
    // A line break lost or counted twice at a boundary would shift the numbers from there on, even
    // with the rows themselves right.
    EXPECT_EQ(table.lines, lines);
    // Just more than zero: how many such lines there are depends on where the loop above stops.
    EXPECT_GT(table.windows_1252_lines, 0);

    // The same text in UTF-16 (without its Windows line), whose pieces end inside characters.
    QString utf16_text = QStringLiteral("Titre;Notes\r\n");
    // The size counts UTF-16 units of two bytes, so 700 * 1024 of them make 1433600 bytes, more
    // than the 1048576 of one piece.
    for (int i = 0; utf16_text.size() < 700 * 1024; ++i)
        utf16_text += QStringLiteral("Été %1 ;\"a\r\nb\"\r\n").arg(i);
    // utf16() gives the units in the byte order of the machine, and this mark announces the low
    // byte first, so the two agree on a little-endian machine.
    QByteArray utf16_bytes("\xFF\xFE");
    // Twice the number of units, as the array is measured in bytes. The length is needed because
    // the ASCII letters have a NUL as their second byte.
    utf16_bytes += QByteArray(reinterpret_cast<const char*>(utf16_text.utf16()), utf16_text.size() * 2);
    const CsvTable wide = read_csv(utf16_bytes);
    // back() on an empty vector is undefined, so the test ends here if nothing was read.
    ASSERT_FALSE(wide.rows.empty());
    // A quote followed by "\r\n" occurs once in each record, at its end: the break inside the
    // field comes after the letter a, and the header has no quotes. The count is thus the number
    // of rows.
    EXPECT_EQ(wide.rows.size(), size_t(utf16_text.count(QStringLiteral("\"\r\n"))));
    // Records are numbered from 0, so the last carries the number of rows minus one; any row lost
    // or cut in two on the way would show here. The space before the semicolon is part of the
    // field and is kept.
    EXPECT_EQ(wide.rows.back().at(0), QStringLiteral("Été %1 ").arg(wide.rows.size() - 1));
    EXPECT_EQ(wide.rows.back().at(1), QStringLiteral("a\r\nb"));
}

TEST(Isbns, forms_and_check_digits)
{
    // The old check digit is dropped, 978 put in front and a new digit computed. For 978207036002
    // the digits weighted 1 and 3 in turn add up to 86, and 4 brings that to 90. That it equals
    // the old digit is chance.
    EXPECT_EQ(isbn13_form(QStringLiteral("2-07-036002-4")), QStringLiteral("9782070360024"));
    EXPECT_EQ(isbn13_form(QStringLiteral("978 2 07 036002 4")), QStringLiteral("9782070360024"));
    // The X, worth 10 in the short form, can't stay: 978080442957 gives a weighted sum of 117, and
    // the new digit is 3.
    EXPECT_EQ(isbn13_form(QStringLiteral("0-8044-2957-X")), QStringLiteral("9780804429573"));
    // A text that is no ISBN gives an empty string, not a partial number.
    EXPECT_EQ(isbn13_form(QStringLiteral("1234")), QString());
    struct Case {
        const char* text;
        bool checked;
        bool valid;
        char expected;
    };
    // In the short form the digits are weighted 10 down to 2 and the total with the check digit
    // must divide by 11: 207036002 gives 128, and 4 makes 132, while 080442957 gives 199, and the
    // X makes 209. The expected character is the one that would be right, so a wrong 5 still
    // reports 4. Texts that aren't checked, among them thirteen digits beginning with 123, come
    // out as valid, so that "not valid" means a digit was computed and didn't match.
    const Case cases[] = {
        {"978-2-07-036002-4", true, true, '4'}, {"978-2-07-036002-5", true, false, '4'}, {"2070360024", true, true, '4'},
        {"2070360020", true, false, '4'},       {"080442957X", true, true, 'X'},         {"0804429571", true, false, 'X'},
        {"1234567890123", false, true, 0},      {"ISBN inconnu", false, true, 0},        {"", false, true, 0},
    };
    for (const Case& c : cases) {
        const IsbnCheck check = check_isbn(QString::fromLatin1(c.text));
        EXPECT_EQ(check.checked, c.checked) << c.text;
        EXPECT_EQ(check.valid, c.valid) << c.text;
        // The expected character has a meaning only when the check took place; the cases without
        // one carry 0 there.
        if (c.checked) {
            EXPECT_EQ(check.expected, QChar(QLatin1Char(c.expected))) << c.text;
        }
    }
}

TEST(Folding, case_accents_and_ligatures)
{
    // One letter may become two, as Œ does, so a folded text can be longer than its source. The
    // apostrophe and the spaces stay.
    EXPECT_EQ(folded(QStringLiteral("Éditions À L'ŒUVRE ça")), QStringLiteral("editions a l'oeuvre ca"));
    EXPECT_EQ(folded(QStringLiteral("Mise\u0301rables")), QStringLiteral("miserables")); // accent typed apart
    // The stricter form for comparing words: the apostrophe, the exclamation mark and the brackets
    // become breaks, runs of breaks become one space, and none is left at either end.
    EXPECT_EQ(folded_words(QStringLiteral("  L'Étranger ! (Folio) ")), QStringLiteral("l etranger folio"));
    // Folded straight into UTF-8 (the search index), the same as folded then encoded.
    for (const QString& text : {QStringLiteral("Éditions À L'ŒUVRE ça ß Æ"), QStringLiteral("Mise\u0301rables ΣΟΦΙΑ Ǆ"),
                                QStringLiteral("emoji \U0001F600 fin"), QStringLiteral("no-break\u00A0space"), QString(),
                                // Runs of ASCII read eight at a time, broken at every place of a group.
                                QStringLiteral("@AZ[`az{ THE QUICK BROWN FOX, 1234567\u007F\u0080Jumps"),
                                QStringLiteral("ABCDEFGÉHIJKLMNOP\uFF21BCDEFGHIJ\U0001F600KLMNOPQRS\u00C0"),
                                QStringLiteral("Eight!!!\u0152UVRE sixteen chars..Z")}) {
        // Starts with an x to prove that the function adds to what is there and doesn't replace
        // it. For the null string in the list the result must be that x alone.
        QByteArray out = "x";
        append_folded_utf8(out, text);
        EXPECT_EQ(out, "x" + folded(text).toUtf8()) << text.toStdString();
    }
}

TEST_F(Exchanges, each_format_is_recognised_and_read_by_column_name)
{
    // Nothing is imported in this test, but a preview looks its books up in the open base.
    open_sample_base();
    struct FormatCase {
        const char* file;
        QByteArray bytes;
        ImportFormat format;
        const char* title;
        const char* nom;
        const char* prenom;
        const char* editeur;
        const char* annee;
        const char* isbn;
    };
    // Each case holds a trap. Goodreads puts the series in the title, wraps its numbers as ="..."
    // and gives two years, where 1990, the year published, is taken over 1965. LibraryThing writes
    // "Gallimard (1972), Poche", from which the publisher alone is kept, and puts its ISBN in
    // square brackets. Libib and Calibre give whole dates, cut to the year, and Calibre joins its
    // authors with "&". The last file has its columns in another order, a name in capitals and a
    // column nobody knows, which is ignored.
    const FormatCase cases[] = {
        {"goodreads.csv",
         "Book Id,Title,Author,Author l-f,Additional Authors,ISBN,ISBN13,My Rating,Average Rating,Publisher,Binding,"
         "Number of Pages,Year Published,Original Publication Year,Date Read,Date Added,Bookshelves,"
         "Bookshelves with positions,Exclusive Shelf,My Review,Spoiler,Private Notes,Read Count,Owned Copies\n"
         "234225,\"Dune (Dune, #1)\",Frank Herbert,\"Herbert, Frank\",\"Brian Herbert, Kevin J. Anderson\","
         "\"=\"\"0441172717\"\"\",\"=\"\"9780441172719\"\"\",5,4.25,Ace Books,Paperback,535,1990,1965,2020/01/05,"
         "2019/12/01,,,read,Superbe.,,,1,0\n",
         ImportFormat::goodreads, "Dune", "Herbert", "Frank", "Ace Books", "1990", "9780441172719"},
        {"librarything.tsv",
         "Book Id\tTitle\tSort Character\tPrimary Author\tPrimary Author Role\tSecondary Author\tSecondary Author Roles\t"
         "Publication\tDate\tReview\tRating\tComment\tPrivate Comment\tSummary\tMedia\tLanguages\tISBN\tISBNs\t"
         "Lending Patron\tLending Status\tLending Start\tLending End\n"
         "1\tL'\xC3\x89tranger\t\tCamus, Albert\t\t\t\tGallimard (1972), Poche\t1942\t\t\t\t\t"
         "L'\xC3\x89tranger by Albert Camus\tLivre de poche\tFran\xC3\xA7" "ais\t[2070360024]\t2070360024\t"
         "Marie\tPr\xC3\xAAt\xC3\xA9\t[2013-07-01]\t\n",
         ImportFormat::librarything, "L'Étranger", "Camus", "Albert", "Gallimard", "1942", "2070360024"},
        {"libib.csv",
         "item_type,title,creators,first_name,last_name,ean_isbn13,upc_isbn10,description,publisher,publish_date,group\n"
         "book,Germinal,\xC3\x89mile Zola,\xC3\x89mile,Zola,9782253004226,,Mineurs.,Le Livre de Poche,1885-03-01,\n",
         ImportFormat::libib, "Germinal", "Zola", "Émile", "Le Livre de Poche", "1885", "9782253004226"},
        {"calibre.csv",
         "authors,author_sort,title,isbn,publisher,pubdate,comments,tags,series,languages\n"
         "Alexandre Dumas & Auguste Maquet,\"Dumas, Alexandre & Maquet, Auguste\",Vingt ans apr\xC3\xA8s,,"
         "Hachette,1845-01-01T00:00:00+00:00,<p>Suite.</p>,roman,,fra\n",
         ImportFormat::calibre, "Vingt ans après", "Dumas", "Alexandre", "Hachette", "1845", ""},
        {"other.csv", "\xEF\xBB\xBF" "ANNÉE;Titre;Éditeur;auteur;colonne inconnue\n1999;Ravel;Minuit;Jean Echenoz;x\n",
         ImportFormat::other, "Ravel", "Echenoz", "Jean", "Minuit", "1999", ""},
    };
    for (const FormatCase& c : cases) {
        const QString file = path(QString::fromLatin1(c.file));
        write_file(file, c.bytes);
        const ImportFile read = read_import_file(file);
        // Ends the whole test and not just this case, so the name of the file goes into the
        // message.
        ASSERT_TRUE(read.error.isEmpty()) << c.file << read.error.toStdString();
        EXPECT_EQ(read.source.format, c.format) << c.file;
        const ImportPreview preview = preview_import(read.source);
        // The reference taken below points into this vector, so it must hold a book.
        ASSERT_EQ(preview.books.size(), 1u) << c.file;
        const ImportBook& b = preview.books[0];
        EXPECT_EQ(b.titre, QString::fromUtf8(c.title)) << c.file;
        EXPECT_EQ(b.nom, QString::fromUtf8(c.nom)) << c.file;
        EXPECT_EQ(b.prenom, QString::fromUtf8(c.prenom)) << c.file;
        EXPECT_EQ(b.editeur, QString::fromUtf8(c.editeur)) << c.file;
        EXPECT_EQ(b.annee, QString::fromUtf8(c.annee)) << c.file;
        EXPECT_EQ(b.isbn, QString::fromUtf8(c.isbn)) << c.file;
    }
}

TEST_F(Exchanges, goodreads_quirks_become_co_author_notes_and_series)
{
    open_sample_base();
    const QString file = path(QStringLiteral("gr.csv"));
    // The empty numbers are written as ="", which must come out as no ISBN at all and not as an
    // equals sign or quotes.
    write_file(file, "Book Id,Title,Author,Author l-f,Additional Authors,ISBN,ISBN13,Publisher,Binding,Year Published,"
                     "Exclusive Shelf,My Review,Private Notes\n"
                     "1,\"Dune (Dune, #1)\",Frank Herbert,\"Herbert, Frank\",\"Brian Herbert, Kevin J. Anderson\","
                     "=\"\",=\"\",Ace,Paperback,1990,read,\"Bien.\nVraiment.\",\xC3\xA0 relire\n");
    const ImportPreview preview = preview_of(file);
    ASSERT_EQ(preview.books.size(), 1u);
    const ImportBook& b = preview.books[0];
    // The first of the additional authors fills the co-author's fields. The base has room for one,
    // so Kevin J. Anderson goes to the notes.
    EXPECT_EQ(b.co_nom, QStringLiteral("Herbert"));
    EXPECT_EQ(b.co_prenom, QStringLiteral("Brian"));
    EXPECT_EQ(b.isbn, QString());
    EXPECT_EQ(b.type, QStringLiteral("Paperback"));
    // The parts stand in a fixed order with an empty line between them. The line break inside the
    // review stays a single one, so the parts can still be told apart, and "(Dune, #1)" becomes
    // "Dune, 1".
    EXPECT_EQ(b.note, QStringLiteral("Critique : Bien.\nVraiment.\n\nNotes privées : à relire\n\nAutres auteurs : Kevin J. Anderson\n\n"
                                     "Série : Dune, 1"));
}

TEST_F(Exchanges, fields_each_format_writes_its_own_way)
{
    open_sample_base();
    // The expected list has two meanings by its size: three texts for a book that is read, one for
    // the reason of a refused row.
    struct Case {
        const char* name;
        QByteArray file;
        QStringList expected; // titre, année, notes; or the refusal
    };
    // "5.0" loses its zero and "12/05/1942" keeps its year only. A bare 4, three stars out of five
    // and "3.5/5" all end as a note out of five, the last with a decimal comma. The review is
    // labelled "Critique" only where private notes stand beside it; alone, as in the first case,
    // it is stored bare.
    const Case cases[] = {
        {"Goodreads' line breaks", "Book Id,Title,Author,Author l-f,My Review,Exclusive Shelf\n1,Dune,Frank Herbert,\"Herbert, Frank\","
                                   "\"Bien.<br/>Vraiment.<br /><BR>Oui\",read\n",
         {"Dune", "", "Bien.\nVraiment.\n\nOui"}},
        {"Calibre's series number", "authors,title,author_sort,series,series_index\nRoger Martin du Gard,Le Cahier gris,"
                                    "\"Martin du Gard, Roger\",Les Thibault,5.0\n",
         {"Le Cahier gris", "", "Série : Les Thibault, 5"}},
        {"a series volume", "Title;Author;Series;Volume\nAstérix le Gaulois;René Goscinny;Astérix;1\n",
         {"Astérix le Gaulois", "", "Série : Astérix, 1"}},
        {"a French reading site", "Titre;Auteur(s);Éditeur;Date de publication;Note;Nombre de pages\n"
                                  "L'Étranger;Albert Camus;Gallimard;12/05/1942;4;185\n",
         {"L'Étranger", "1942", "Note : 4/5\n\nPages : 185"}},
        {"a rating of stars and notes apart", "Title;Author;My Rating;Notes\nCandide;Voltaire;★★★☆☆;Relu\n",
         {"Candide", "", "Relu\n\nNote : 3/5"}},
        {"a review and private notes told apart", "Book Id,Title,Author,My Review,Private Notes\n1,Dune,Frank Herbert,Superbe.,Prêté à Paul\n",
         {"Dune", "", "Critique : Superbe.\n\nNotes privées : Prêté à Paul"}},
        {"a rating written the English way, said the French way", "Title;Author;My Rating\nZadig;Voltaire;3.5/5\n",
         {"Zadig", "", "Note : 3,5/5"}},
        {"a film in a Libib file", "title,creators,ean_isbn13,type\nAmélie,Jean-Pierre Jeunet,,movie\n", {"pas un livre (movie)"}},
        {"a year to come", "Titre;Auteur;Année\nDemain;Jean Futur;2020\n", {"Demain", "", ""}},
    };
    for (const Case& c : cases) {
        // The same name serves all the cases, as write_file empties the file before it writes.
        const QString file = path(QStringLiteral("quirk.csv"));
        write_file(file, c.file);
        const ImportPreview preview = preview_of(file);
        // A refused row leaves no book to look at, so the reason is checked and the rest of the
        // loop skipped.
        if (c.expected.size() == 1) {
            ASSERT_EQ(preview.refused.size(), 1u) << c.name;
            EXPECT_EQ(preview.refused[0].reason, c.expected[0]) << c.name;
            continue;
        }
        ASSERT_EQ(preview.books.size(), 1u) << c.name;
        const ImportBook& b = preview.books[0];
        EXPECT_EQ((QStringList{b.titre, b.annee, b.note}), c.expected) << c.name;
    }
    // The year to come is said; a film is kept when the user asks.
    write_file(path(QStringLiteral("futur.csv")), "Titre;Auteur;Année\nDemain;Jean Futur;2020\n");
    // The year is emptied but the book is kept, so a warning is the right place for it and not a
    // refusal. This holds as long as the current year the import goes by is before 2020.
    const ImportPreview future = preview_of(path(QStringLiteral("futur.csv")));
    ASSERT_EQ(future.warnings.size(), 1u);
    EXPECT_EQ(future.warnings[0].line, 2);
    EXPECT_EQ(future.warnings[0].reason, QStringLiteral("année 2020 laissée vide (après l'année en cours)"));
    write_file(path(QStringLiteral("film.csv")), "title,creators,ean_isbn13,type\nAmélie,Jean-Pierre Jeunet,,movie\n");
    ImportFile film = read_import_file(path(QStringLiteral("film.csv")));
    // The choice is part of the source and is read when the preview is made, so it has to be set
    // between reading the file and previewing it.
    film.source.reading.keep_other_media = true;
    EXPECT_EQ(preview_import(film.source).books.size(), 1u);

    // Goodreads shelves are listed, and the books of one left out.
    write_file(path(QStringLiteral("etageres.csv")), "Book Id,Title,Author,Author l-f,Exclusive Shelf\n1,Dune,Frank Herbert,\"Herbert, Frank\",read\n"
                                                     "2,Hyperion,Dan Simmons,\"Simmons, Dan\",to-read\n3,Ubik,Philip K. Dick,\"Dick, Philip K.\",to-read\n");
    ImportFile shelves = read_import_file(path(QStringLiteral("etageres.csv")));
    // The shelves come with the number of their books in the file, before any is left out: one
    // read, two to read.
    EXPECT_EQ(preview_import(shelves.source).shelves,
              (std::vector<std::pair<QString, int>>{{QStringLiteral("read"), 1}, {QStringLiteral("to-read"), 2}}));
    shelves.source.left_out_shelves = {QStringLiteral("to-read")};
    const ImportPreview read_only = preview_import(shelves.source);
    EXPECT_EQ(read_only.books.size(), 1u);
    // Books on a shelf left out have a count of their own and are not mixed with the refused rows
    // or the duplicates.
    EXPECT_EQ(read_only.left_out, 2);
}

TEST_F(Exchanges, import_reuses_names_skips_duplicates_refuses_rows_and_records_loans)
{
    const QString base = open_sample_base();
    const QString file = path(QStringLiteral("livres.csv"));
    // Literals are cut in two after some escapes, as in "\x89" "diteur": a hexadecimal escape
    // takes in every hexadecimal digit that follows, and the d would become part of it.
    write_file(file, "Titre;Auteur;\xC3\x89" "diteur;ISBN;Pr\xC3\xAAt\xC3\xA9 \xC3\xA0;Pr\xC3\xAAt\xC3\xA9 depuis\n"
                     "LES MISERABLES;Victor Hugo;GALLIMARD;;;\n"               // already there, by folded title and author
                     "Quatrevingt-treize;hugo, victor;gallimard;2-07-036002-4;Paul;01/07/2013\n"
                     ";Sans titre;X;;;\n"                                      // refused: no title
                     "Le Rouge et le Noir;Stendhal;;978-2-07-036002-4;;\n"     // duplicate of the line above, by ISBN-13
                     "Lettres de mon moulin;Alphonse Daudet;Nouvel \xC3\x89" "diteur;;;\n");
    const ImportPreview preview = preview_of(file);
    EXPECT_EQ(preview.books.size(), 2u);
    EXPECT_EQ(preview.duplicates.size(), 2u);
    ASSERT_EQ(preview.refused.size(), 1u);
    EXPECT_EQ(preview.refused[0].line, 4);
    EXPECT_EQ(preview.refused[0].reason, QStringLiteral("pas de titre"));
    EXPECT_EQ(preview.authors_reused, 1);
    EXPECT_EQ(preview.authors_new, 1);
    EXPECT_EQ(preview.publishers_reused, 1);
    EXPECT_EQ(preview.publishers_new, 1);
    EXPECT_EQ(preview.loans, 1);

    // A second program previews the same file before the first imports it.
    const ImportPreview meanwhile = preview_of(file);
    const ImportOutcome outcome = run_import(preview, ImportChoice{});
    ASSERT_EQ(outcome.kind, ImportOutcome::done) << outcome.reason.toStdString();
    EXPECT_EQ(outcome.books, 2);
    EXPECT_EQ(outcome.duplicates_skipped, 2);
    // Its import finds, under the write lock, that the books arrived meanwhile.
    const ImportOutcome late = run_import(meanwhile, ImportChoice{});
    EXPECT_EQ(late.kind, ImportOutcome::nothing_to_import);
    // Two were known as duplicates when this preview was made; the other two are the books the
    // first import has just written.
    EXPECT_EQ(late.duplicates_skipped, 4);
    // The sample has categories 10 and 11, so the new one takes 12, and its first sub-category is
    // 1210, the category followed by 10. The book is number 1 there. Author and publisher are both
    // the existing number 1, although the file writes them "hugo, victor" and "gallimard".
    EXPECT_EQ(query_file(base, QStringLiteral("SELECT auteur, edition, categorie, souscategorie, classement, rangement FROM livres "
                                              "WHERE titre='Quatrevingt-treize'")),
              QStringList{QStringLiteral("1|1|12|1210|1|3")});
    EXPECT_EQ(query_file(base, QStringLiteral("SELECT nomcate FROM categories WHERE idc=12")), QStringList{QStringLiteral("IMPORTS")});
    EXPECT_EQ(query_file(base, QStringLiteral("SELECT nomsouscat, refdanscat FROM souscategorie WHERE idsc=1210")),
              QStringList{QStringLiteral("à classer|10")});
    EXPECT_EQ(query_file(base, QStringLiteral("SELECT nom FROM rangement WHERE id=3")), QStringList{QStringLiteral("À ranger")});
    // The second book placed in the same sub-category takes the next number in it.
    EXPECT_EQ(query_file(base, QStringLiteral("SELECT classement FROM livres WHERE titre='Lettres de mon moulin'")),
              QStringList{QStringLiteral("2")});
    // 01/07/2013 is read with the day first: 1372636800 is midnight UTC on 1 July 2013. The loan
    // has no return date yet, so the second date is NULL.
    EXPECT_EQ(query_file(base, QStringLiteral("SELECT pretnom, pretdateA, pretdateB IS NULL FROM pret")),
              QStringList{QStringLiteral("Paul|1372636800|1")});
    // The sample's four and Daudet. Stendhal would make six if the authors of skipped rows were
    // written too.
    EXPECT_EQ(query_file(base, QStringLiteral("SELECT count(*) FROM auteur")), QStringList{QStringLiteral("5")});

    // The same file again: everything is a duplicate, nothing is written.
    const ImportOutcome again = run_import(preview_of(file), ImportChoice{});
    EXPECT_EQ(again.kind, ImportOutcome::nothing_to_import);
    // The sample's five books and the two from the first import.
    EXPECT_EQ(query_file(base, QStringLiteral("SELECT count(*) FROM livres")), QStringList{QStringLiteral("7")});
}

TEST_F(Exchanges, an_import_numbers_and_writes_categories_as_the_options_tab_does)
{
    const QString base = open_sample_base();
    ImportBook book;
    book.titre = QStringLiteral("Le Dahlia noir");
    book.categorie = QStringLiteral("Policiers étrangers");
    book.souscategorie = QStringLiteral("Romans Noirs");
    // "romans" is the sample's ROMANS (case and accents aside): no new category for it.
    ImportBook second = book;
    // A copy of the first book, so the fields not set again are the same in both.
    second.titre = QStringLiteral("Le Grand Nulle Part");
    second.categorie = QStringLiteral("rômans");
    second.souscategorie = QStringLiteral("POLICIER");
    ImportOutcome outcome = run_import(preview_books({book, second}), ImportChoice{});
    ASSERT_EQ(outcome.kind, ImportOutcome::done) << outcome.reason.toStdString();
    // The new name goes in as capitals although this fixture keeps the case of the sources: that
    // switch doesn't govern the names of categories.
    EXPECT_EQ(query_file(base, QStringLiteral("SELECT idc, nomcate FROM categories ORDER BY idc")),
              (QStringList{"10|ROMANS", "11|ESSAIS", "12|POLICIERS ÉTRANGERS"}));
    // Sub-categories go the other way, into small letters, and their numbering inside a new
    // category starts at 10.
    EXPECT_EQ(query_file(base, QStringLiteral("SELECT idsc, nomsouscat, refdanscat FROM souscategorie WHERE refmere = 12")),
              QStringList{"1210|romans noirs|10"});
    // POLICIER matches the sample's "policier" below ROMANS, so the book takes its number, 1010,
    // and no second sub-category appears.
    EXPECT_EQ(query_file(base, QStringLiteral("SELECT souscategorie FROM livres WHERE titre = 'Le Grand Nulle Part'")), QStringList{"1010"});
    // The Options tab goes on from there.
    ASSERT_EQ(create_category(QStringLiteral("JEUNESSE"), QStringLiteral("contes")), CategoryOutcome::done);
    // The category made by the import took 12, so 13 must follow: both ways of creating one share
    // a single sequence.
    EXPECT_EQ(query_file(base, QStringLiteral("SELECT idc FROM categories WHERE nomcate = 'JEUNESSE'")), QStringList{"13"});
    EXPECT_EQ(create_sub_category(12, QStringLiteral("Thrillers")), CategoryOutcome::done);
    // The numbering inside category 12 goes on from the import's 10 as well, and the capital of
    // "Thrillers" is gone.
    EXPECT_EQ(query_file(base, QStringLiteral("SELECT idsc, nomsouscat FROM souscategorie WHERE refmere = 12 ORDER BY idsc")),
              (QStringList{"1210|romans noirs", "1211|thrillers"}));
}

TEST_F(Exchanges, a_cancelled_or_failed_import_leaves_the_base_as_it_was)
{
    const QString base = open_sample_base();
    QByteArray bytes = "Titre;Auteur\n";
    for (int i = 0; i < 500; ++i)
        bytes += "Livre " + QByteArray::number(i) + ";Auteur" + QByteArray::number(i % 7) + " Pr\xC3\xA9nom\n";
    const QString file = path(QStringLiteral("lot.csv"));
    write_file(file, bytes);
    const QStringList before = books_of(base);
    // The callback gets the number of books done and answers whether to go on. It says no from 300
    // of the 500, when there is already work to undo.
    const ImportOutcome cancelled = run_import(preview_of(file), ImportChoice{}, [](int done, int) { return done < 300; });
    EXPECT_EQ(cancelled.kind, ImportOutcome::cancelled);
    EXPECT_EQ(books_of(base), before);
    // Counted apart, because books_of sees an author only through a book: one left behind without
    // a book would go unnoticed there.
    EXPECT_EQ(query_file(base, QStringLiteral("SELECT count(*) FROM auteur")), QStringList{QStringLiteral("4")});
    EXPECT_EQ(query_file(base, QStringLiteral("SELECT count(*) FROM categories")), QStringList{QStringLiteral("2")});

    // 99 categories already: the new one cannot be made, and nothing else is kept either.
    // Two of them differ only by case: they are two categories all the same.
    exec_on_file(base, QStringLiteral("INSERT INTO categories VALUES (12, 'romans')"));
    // The sample's 10 and 11, the 12 added above and the 96 from 13 to 108 make 99.
    for (int c = 13; c <= 108; ++c)
        exec_on_file(base, QStringLiteral("INSERT INTO categories VALUES (%1, 'C%1')").arg(c));
    const ImportOutcome failed = run_import(preview_of(file), ImportChoice{});
    EXPECT_EQ(failed.kind, ImportOutcome::failed);
    // The message names the category that could not be made, here the default one for books whose
    // file gives none.
    EXPECT_EQ(failed.reason, QStringLiteral("la base a déjà 99 catégories, la catégorie « IMPORTS » ne peut pas être créée."));
    // The failure must leave no book and no half-finished import, just like the cancellation.
    EXPECT_EQ(books_of(base), before);
}

// The preview keeps the first books only and counts the others; the import reads the file again,
// and refuses one changed since its preview rather than import what nobody saw.
TEST_F(Exchanges, a_large_file_is_previewed_by_count_and_read_again_at_import)
{
    const QString base = open_sample_base();
    const QString file = path(QStringLiteral("grand.csv"));
    QByteArray bytes = "Titre;Auteur;ISBN\n";
    // Titles repeat from row 2500 on, which gives 500 duplicates. The author is taken from i %
    // 2500 as well, so that a repeated title has its first author again: row 2500 is "Livre 0" by
    // "Auteur 0". With i % 40 alone it would be "Auteur 20", and no longer the same book.
    for (int i = 0; i < 3000; ++i)
        bytes += "Livre " + QByteArray::number(i % 2500) + ";Auteur " + QByteArray::number(i % 2500 % 40) + ";\n";
    write_file(file, bytes);
    const ImportPreview preview = preview_of(file);
    EXPECT_EQ(preview.rows, 3000);
    EXPECT_EQ(preview.new_books, 2500);
    // The list stops at a fixed number, the last kept being "Livre 19", while the counts beside it
    // cover the whole file.
    EXPECT_EQ(preview.books.size(), previewed_books);
    EXPECT_EQ(preview.books.back().titre, QStringLiteral("Livre 19"));
    EXPECT_EQ(preview.duplicates.size(), 500u);
    // All 40 authors are counted, although the 20 books kept name only half of them.
    EXPECT_EQ(preview.authors_new, 40);

    // Changed after the preview (same size, a later time): nothing is imported.
    QByteArray changed = bytes;
    // Replaces both lines that hold this title, rows 7 and 2507, by a text of the same length, so
    // the size of the file can't give the change away.
    changed.replace("Livre 7;", "Livre X;");
    write_file(file, changed);
    QFile touched(file);
    // Qt needs an open file to set its time, and ReadWrite opens it without emptying it, as
    // WriteOnly would.
    ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
    // Set by hand, because the two writes may come so close together that the file system gives
    // them the same time.
    ASSERT_TRUE(touched.setFileTime(preview.source.modified.addSecs(5), QFileDevice::FileModificationTime));
    touched.close();
    const QStringList before = books_of(base);
    const ImportOutcome refused = run_import(preview, ImportChoice{});
    EXPECT_EQ(refused.kind, ImportOutcome::failed);
    EXPECT_EQ(refused.reason, QStringLiteral("le fichier a changé depuis son aperçu : ouvrez-le de nouveau pour l'importer."));
    EXPECT_EQ(books_of(base), before);

    const ImportOutcome outcome = run_import(preview_of(file), ImportChoice{});
    ASSERT_EQ(outcome.kind, ImportOutcome::done) << outcome.reason.toStdString();
    // The new preview takes the changed file as it now is. "Livre X" stands in it twice, once as a
    // book and once as a duplicate, so the totals don't move.
    EXPECT_EQ(outcome.books, 2500);
    EXPECT_EQ(outcome.duplicates_skipped, 500);
    EXPECT_EQ(query_file(base, QStringLiteral("SELECT count(*) FROM livres WHERE titre = 'Livre X'")), QStringList{QStringLiteral("1")});
}

TEST_F(Exchanges, files_that_cannot_be_imported_say_why)
{
    open_sample_base();
    write_file(path(QStringLiteral("sans_titre.csv")), "Auteur;Editeur\nHugo;Gallimard\n");
    EXPECT_EQ(read_import_file(path(QStringLiteral("sans_titre.csv"))).error,
              QStringLiteral("La première ligne du fichier ne nomme aucune colonne de titre (« Titre » ou « Title »)."));
    // Compared by its beginning only; the rest of the message is left open.
    EXPECT_TRUE(read_import_file(path(QStringLiteral("absent.csv"))).error.startsWith(QStringLiteral("Le fichier ne peut pas être lu")));

    // A row of 10,000 columns is read as a book like any other: the extra columns are ignored.
    QByteArray wide = "Titre;Auteur\nLarge;Victor Hugo";
    // The row ends up with 10002 fields against the two columns of the header.
    wide += QByteArray(10000, ';');
    wide += "\n";
    write_file(path(QStringLiteral("wide.csv")), wide);
    EXPECT_EQ(preview_of(path(QStringLiteral("wide.csv"))).books.size(), 1u);
}

TEST_F(Exchanges, export_then_import_into_an_empty_base_gives_the_same_books)
{
    const QString sample = open_sample_base();
    // Both files are written while the sample is open; they are read back into other bases further
    // down.
    for (const ExportLayout layout : {ExportLayout::french, ExportLayout::goodreads}) {
        const QString csv = path(layout == ExportLayout::french ? QStringLiteral("tout.csv") : QStringLiteral("goodreads.csv"));
        const ExportOutcome exported = export_books(csv, layout);
        ASSERT_TRUE(exported.done) << exported.reason.toStdString();
        EXPECT_EQ(exported.books, 5);
        QFile file(csv);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
        if (layout == ExportLayout::french) {
            // The order and the names of the columns are fixed here, since the import finds its
            // fields by these names. The literal is cut wherever a hexadecimal escape would
            // swallow the next letter.
            EXPECT_TRUE(bytes.contains("R\xC3\xA9" "f\xC3\xA9rence;Titre;Auteur;Co-auteur;\xC3\x89" "diteur;Ann\xC3\xA9" "e;ISBN;Type;"
                                       "Langue;Cat\xC3\xA9gorie;Sous-cat\xC3\xA9gorie;Rangement;R\xC3\xA9sum\xC3\xA9;Notes;"
                                       "Pr\xC3\xAAt\xC3\xA9 \xC3\xA0;Pr\xC3\xAAt\xC3\xA9 depuis\r\n"));
            // The reference is the sub-category, a dash and the number in it, filled to four
            // digits. The empty field after the author is the missing co-author.
            EXPECT_TRUE(bytes.contains("1010-0007;Les Mis\xC3\xA9rables;Hugo, Victor;;Gallimard;1862;978-2-07;Roman;"));
        }
    }
    // Taken before the base is closed, to be compared with the copy filled from the file.
    const QStringList before = books_of(sample);
    close_current_base();

    const QString copy = path(QStringLiteral("copie.mir"));
    make_base(copy);
    ASSERT_TRUE(open_current_base(copy));
    const ImportFile file = read_import_file(path(QStringLiteral("tout.csv")));
    // Recognising its own layout matters: the file is then read as this program's export and not
    // as a general list with French headers.
    ASSERT_EQ(file.source.format, ImportFormat::folian);
    const ImportOutcome outcome = run_import(preview_import(file.source), ImportChoice{});
    ASSERT_EQ(outcome.kind, ImportOutcome::done) << outcome.reason.toStdString();
    expect_same_books(books_of(copy), before);
    // Dumas and Maquet each appear in two books, Maquet as a co-author; finding them again each
    // time keeps the count at the sample's four.
    EXPECT_EQ(query_file(copy, QStringLiteral("SELECT count(*) FROM auteur")), QStringList{QStringLiteral("4")});

    // The Goodreads layout read back field by field: each value under its own header (a row
    // three values short once put the binding under "Publisher").
    const ImportFile goodreads = read_import_file(path(QStringLiteral("goodreads.csv")));
    ASSERT_EQ(goodreads.source.format, ImportFormat::goodreads);
    QFile raw(path(QStringLiteral("goodreads.csv")));
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    const QList<QByteArray> rows = raw.readAll().split('\n');
    // No name in this header contains a comma, so the columns are the commas plus one.
    EXPECT_EQ(rows.at(0).count(',') + 1, 24);
    // The copy already holds these five books, and a preview made against it would call them
    // duplicates. The source read above is kept and previewed once an empty base is open.
    close_current_base();
    make_base(path(QStringLiteral("vide.mir")));
    ASSERT_TRUE(open_current_base(path(QStringLiteral("vide.mir"))));
    const ImportPreview read_back = preview_import(goodreads.source);
    ASSERT_EQ(read_back.books.size(), 5u);
    QStringList fields;
    for (const ImportBook& b : read_back.books)
        fields << QStringList{b.titre, b.nom, b.prenom, b.co_nom, b.editeur, b.annee, b.type, b.note}.join(u'|');
    // The books come in the order of the export, which is not what is being tested.
    fields.sort();
    EXPECT_EQ(fields, (QStringList{"L'Assommoir|Zola|Émile||Gallimard|1877|Roman|", "La Reine Margot|Dumas|Alexandre|Maquet|Gallimard|1845|Roman|",
                                   "Les Misérables|Hugo|Victor||Gallimard|1862|Roman|Relié", "Les Trois Mousquetaires|Dumas|Alexandre|Maquet|Hachette|1844|Roman|",
                                   "Notre-Dame de Paris|Hugo|Victor||Hachette|1831|Roman|"}));
}

TEST_F(Exchanges, round_trip_of_ten_thousand_books)
{
    const QString base = path(QStringLiteral("grande.mir"));
    make_base(base);
    exec_on_file(base, QStringLiteral("INSERT INTO categories VALUES (10, 'ROMANS'), (11, 'ESSAIS')"));
    exec_on_file(base, QStringLiteral("INSERT INTO souscategorie VALUES (1010, 'policier', 10, 10), (1110, 'histoire', 10, 11)"));
    exec_on_file(base, QStringLiteral("INSERT INTO rangement VALUES (1, 'Salon'), (2, 'Cave')"));
    // The recursive query counts from 1 to 700 inside SQLite, one statement in place of 700
    // inserts.
    exec_on_file(base, QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 700) "
                                      "INSERT INTO auteur (id, nom, prenom) SELECT i, 'Nom' || i, 'Prénom' || i FROM n"));
    exec_on_file(base, QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 90) "
                                      "INSERT INTO editeur (id, nomediteur) SELECT i, 'Éditions ' || i FROM n"));
    // Book 6 has author 7, co-author 8, publisher 7, year 1906 and sub-category 1010. The
    // co-author is always the next author along, so the two never coincide: at 699 they are 700
    // and 1. The number i is used as the shelf number and can't clash. Titles hold a semicolon and
    // quotes, notes a line break and summaries a comma, so that nearly all the fields put the CSV
    // quoting to work.
    exec_on_file(base, QStringLiteral(
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000) "
                           "INSERT INTO livres (titre, auteur, edition, sortie, isbn, note, resume, rangement, type, langue, "
                           "categorie, souscategorie, classement, coauteur) SELECT 'Titre « ' || i || ' »; \"cité\"', "
                           "1 + i % 700, 1 + i % 90, 1900 + i % 110, '978' || (1000000000 + i), 'note ' || i || char(10) || 'suite', "
                           "'résumé, ' || i, 1 + i % 2, 'Poche', 'français', 10 + i % 2, CASE i % 2 WHEN 0 THEN 1010 ELSE 1110 END, "
                           "i, CASE WHEN i % 3 = 0 THEN 1 + (i + 1) % 700 ELSE 0 END FROM n"));
    // Names without a first name or with an article, and titles a spreadsheet would run.
    exec_on_file(base, QStringLiteral("UPDATE auteur SET nom = 'Le Corbusier', prenom = '' WHERE id = 1"));
    exec_on_file(base, QStringLiteral("UPDATE auteur SET nom = 'Saint-John Perse', prenom = '' WHERE id = 2"));
    // The first name ends with "de" and the surname begins with an article, so the exported "La
    // Fontaine, Jean de" must be split at its comma and nowhere else.
    exec_on_file(base, QStringLiteral("UPDATE auteur SET nom = 'La Fontaine', prenom = 'Jean de' WHERE id = 3"));
    exec_on_file(base, QStringLiteral("UPDATE livres SET titre = '=HYPERLINK(\"http://x\";\"y\")' WHERE id = 5"));
    exec_on_file(base, QStringLiteral("UPDATE livres SET titre = '@SUM(A1)', note = '-2+3' WHERE id = 6"));
    // The doubled apostrophes are SQL's way of writing one inside a text.
    exec_on_file(base, QStringLiteral("UPDATE livres SET titre = '+33 1 00', resume = '=cmd|'' /C calc''!A0' WHERE id = 7"));
    ASSERT_TRUE(open_current_base(base));
    const QString csv = path(QStringLiteral("grande.csv"));
    ASSERT_EQ(export_books(csv, ExportLayout::french).books, 10000);
    const QStringList before = books_of(base);
    // books_of leaves the numbers out, so the references are kept in a list of their own.
    const QStringList references = query_file(base, QStringLiteral("SELECT titre, souscategorie, classement FROM livres ORDER BY 1, 2, 3"));
    close_current_base();
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // An apostrophe is put in front of the equals sign first, and the whole field is then quoted
    // for its semicolon and quotes.
    EXPECT_TRUE(bytes.contains(";\"'=HYPERLINK(\"\"http://x\"\";\"\"y\"\")\";")) << "a formula is written as text";
    EXPECT_TRUE(bytes.contains(";'@SUM(A1);"));
    // None of these signs may directly follow a separator. The titles made above contain "; " as
    // well, but with a space after it, so they don't disturb the search.
    EXPECT_FALSE(bytes.contains(";=") || bytes.contains(";@") || bytes.contains(";+") || bytes.contains(";-"));

    const QString copy = path(QStringLiteral("copie.mir"));
    make_base(copy);
    ASSERT_TRUE(open_current_base(copy));
    const ImportOutcome outcome = run_import(preview_of(csv), ImportChoice{});
    ASSERT_EQ(outcome.kind, ImportOutcome::done) << outcome.reason.toStdString();
    EXPECT_EQ(outcome.books, 10000);
    // An empty base has none of these numbers, so each book keeps the reference written in the
    // file.
    EXPECT_EQ(outcome.references_renumbered, 0);
    // The list holds the titles as they were before the export, so this also proves that the added
    // apostrophes are taken off again on reading.
    expect_same_books(books_of(copy), before);
    EXPECT_EQ(query_file(copy, QStringLiteral("SELECT titre, souscategorie, classement FROM livres ORDER BY 1, 2, 3")), references);

    // Into a base where those numbers are taken, the books are numbered afresh, and it is said.
    const ImportOutcome again = run_import(preview_of(csv), ImportChoice{QStringLiteral("IMPORTS"), QStringLiteral("à classer"),
                                                                          QStringLiteral("À ranger"), true});
    // With the default choice this file would give nothing but duplicates, as the earlier tests
    // show; the true at the end of the choice lets the books in a second time.
    ASSERT_EQ(again.kind, ImportOutcome::done) << again.reason.toStdString();
    EXPECT_EQ(again.references_renumbered, 10000);
    EXPECT_EQ(renumbered_text(again), QStringLiteral("10000 références étaient déjà prises : ces livres ont reçu un nouveau numéro."));
    // Twice the ten thousand: the second set has numbers different from the first and from one
    // another.
    EXPECT_EQ(query_file(copy, QStringLiteral("SELECT count(DISTINCT souscategorie || '-' || classement) FROM livres")),
              QStringList{QStringLiteral("20000")});
}

TEST(Names, french_surnames_and_lists_of_authors)
{
    struct Case {
        const char* written;
        const char* nom;
        const char* prenom;
    };
    // An article or "du", "Van der" belongs to the surname, while "de" stays with the first name.
    // "Jean de La Fontaine" is cut between the two, and a name that begins with its article, such
    // as "Le Corbusier", is a surname as a whole.
    const Case cases[] = {
        {"Victor Hugo", "Hugo", "Victor"},
        {"Hugo, Victor", "Hugo", "Victor"},
        {"Jean de La Fontaine", "La Fontaine", "Jean de"},
        {"Honoré de Balzac", "Balzac", "Honoré de"},
        {"Daphne du Maurier", "du Maurier", "Daphne"},
        {"J. M. G. Le Clézio", "Le Clézio", "J. M. G."},
        {"Maxence Van der Meersch", "Van der Meersch", "Maxence"},
        {"Le Corbusier", "Le Corbusier", ""},
        {"Homère", "Homère", ""},
        {"Antoine de Saint-Exupéry", "Saint-Exupéry", "Antoine de"},
    };
    for (const Case& c : cases) {
        QString nom, prenom;
        split_person_name(QString::fromUtf8(c.written), nom, prenom);
        EXPECT_EQ(nom, QString::fromUtf8(c.nom)) << c.written;
        EXPECT_EQ(prenom, QString::fromUtf8(c.prenom)) << c.written;
    }

    // Lists, in the columns each format fills: the first name is the author, the second the
    // co-author, the rest in the notes.
    struct ListCase {
        QByteArray file;
        QStringList expected; // nom, prénom, co nom, co prénom, notes
    };
    // A comma has two meanings. "Hugo, Victor" is one person and "Colette, Muriel Barbery" two, as
    // the second part there is a whole name; several words alone don't decide it, since "Le
    // Clézio, J. M. G." and "La Fontaine, Jean de" stay one person. The other separators, "&",
    // "et", "and", "|" and ";", always part two people in these cases. Where Libib repeats its
    // first author in the list of creators, he must not return as his own co-author.
    const ListCase lists[] = {
        {"authors,title,author_sort\n\"Frank Herbert & Brian Herbert\",Dune,\"Herbert, Frank & Herbert, Brian\"\n",
         {"Herbert", "Frank", "Herbert", "Brian", ""}},
        {"title,creators,ean_isbn13\nLa Quête d'Ewilan,\"Pierre Bottero, René Goscinny\",\n",
         {"Bottero", "Pierre", "Goscinny", "René", ""}},
        {"Titre;Auteur\nLes Misérables;Hugo, Victor\n", {"Hugo", "Victor", "", "", ""}},
        {"Titre;Auteur\nÀ deux voix;Colette, Muriel Barbery\n", {"Colette", "", "Barbery", "Muriel", ""}},
        // Three names or more, some of a single word ("Hergé"): each name kept whole. Two remain
        // "Nom, Prénom" unless both are whole names.
        {"title,creators,ean_isbn13\nTintin,\"Hergé, Bob de Moor, Greg\",\n", {"Hergé", "", "Moor", "Bob de", "Autres auteurs : Greg"}},
        {"Titre;Auteur\nAstérix;René Goscinny, Uderzo, Hergé\n", {"Goscinny", "René", "Uderzo", "", "Autres auteurs : Hergé"}},
        {"Titre;Auteur\nLes Thibault;Martin du Gard, Roger\n", {"Martin du Gard", "Roger", "", "", ""}},
        {"Titre;Auteur\nContes;Charles Perrault et Jean de La Fontaine | Hans Christian Andersen\n",
         {"Perrault", "Charles", "La Fontaine", "Jean de", "Autres auteurs : Hans Christian Andersen"}},
        {"Titre;Auteur\nBons présages;Terry Pratchett and Neil Gaiman\n", {"Pratchett", "Terry", "Gaiman", "Neil", ""}},
        {"Référence;Titre;Auteur;Co-auteur;Sous-catégorie;Prêté à\n1010-0001;Vers une architecture;Le Corbusier;Saint-John Perse;policier;\n",
         {"Le Corbusier", "", "Saint-John Perse", "", ""}},
        {"Titre;Auteur\nLes Fables;La Fontaine, Jean de\n", {"La Fontaine", "Jean de", "", "", ""}},
        {"Titre;Auteur\nLe Procès-verbal;Le Clézio, J. M. G.\n", {"Le Clézio", "J. M. G.", "", "", ""}},
        // Libib gives the first author apart and again in its list of creators.
        {"item_type,title,creators,first_name,last_name,ean_isbn13\nbook,Astérix,\"René Goscinny, Albert Uderzo\",René,Goscinny,\n",
         {"Goscinny", "René", "Uderzo", "Albert", ""}},
        {"Item Type,Title,Creators,First Name,Last Name,EAN/ISBN13,Publish Date\nbook,Astérix,René Goscinny,René,Goscinny,9782012101333,1961-10-29\n",
         {"Goscinny", "René", "", "", ""}},
        // BookBuddy's fullest column: every author "Nom, Prénom".
        {"Title,Series,Volume,Author,\"Author (Last, First)\"\nLes Trois Mousquetaires,,,Alexandre Dumas,\"Dumas, Alexandre; Maquet, Auguste; Lacroix, Paul\"\n",
         {"Dumas", "Alexandre", "Maquet", "Auguste", "Autres auteurs : Lacroix, Paul"}},
        {"Book Id,Title,Author,Author l-f,Exclusive Shelf\n1,\"Astérix le Gaulois (Astérix, #1)\",René Goscinny,\"Goscinny, René\",read\n",
         {"Goscinny", "René", "", "", "Série : Astérix, 1"}},
        {"Book Id,Title,Author,Author l-f,Exclusive Shelf\n1,\"Mort (Discworld #4)\",Terry Pratchett,\"Pratchett, Terry\",read\n",
         {"Pratchett", "Terry", "", "", "Série : Discworld, 4"}},
    };
    for (const ListCase& c : lists) {
        const CsvTable table = read_csv(c.file);
        // The two steps of a real import done directly on the header, so these cases need neither
        // a file on disk nor an open base.
        const std::vector<ImportField> fields = default_column_fields(detect_import_format(table.header), table.header);
        const ImportRow row = read_import_row(fields, table.rows.at(0), 2);
        // A refused row has no book, and the optional must not be read then.
        ASSERT_TRUE(row.book.has_value()) << c.file.constData();
        const ImportBook& b = *row.book;
        EXPECT_EQ((QStringList{b.nom, b.prenom, b.co_nom, b.co_prenom, b.note}), c.expected) << c.file.constData();
    }
}

// The Goodreads export edited in a spreadsheet and saved as "Unicode text": UTF-16 with its mark,
// tabs, CRLF, the header unquoted, a field quoted only when it holds a line break or a quote.
TEST_F(Exchanges, a_goodreads_export_saved_by_a_spreadsheet_as_unicode_text)
{
    open_sample_base();
    // Row 1 has a quoted review over several lines, row 2 leaves "Author l-f" empty, and row 3 has
    // a title that begins with a quote but is not a quoted field.
    const QString text = QStringLiteral(
        "Book Id\tTitle\tAuthor\tAuthor l-f\tAdditional Authors\tISBN13\tPublisher\tYear Published\tExclusive Shelf\tMy Review\r\n"
        "1\tLa Vagabonde\tColette\tColette\t\t9782253010548\tLe Livre de Poche\t1973\tread\t\"Belle.\r\nÀ relire \"\"vite\"\".\r\n\"\r\n"
        "2\tÀ deux voix\tColette, Muriel Barbery\t\t\t\tGallimard\t2020\tto-read\t\"Cité : \"\"Je\"\"\"\r\n"
        "3\t\"Le Blé en herbe\" (poche)\tColette\tColette\t\t\tFlammarion\t1923\tread\tcourt\r\n");
    QByteArray bytes("\xFF\xFE");
    bytes += QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    const QString file = path(QStringLiteral("goodreads.txt"));
    write_file(file, bytes);
    const ImportPreview preview = preview_of(file);
    ASSERT_EQ(preview.books.size(), 3u);
    EXPECT_EQ(preview.books[0].titre, QStringLiteral("La Vagabonde"));
    // The "\r\n" of the spreadsheet becomes "\n", and the line break that ended the review is cut
    // off. With no private notes beside it, the review has no label.
    EXPECT_EQ(preview.books[0].note.toStdString(), "Belle.\nÀ relire \"vite\".");
    // With no sorted name to go by, the Author column is used, and its comma parts two people.
    EXPECT_EQ((QStringList{preview.books[1].nom, preview.books[1].prenom, preview.books[1].co_nom, preview.books[1].co_prenom}),
              (QStringList{QStringLiteral("Colette"), QString(), QStringLiteral("Barbery"), QStringLiteral("Muriel")}));
    // The outer quotes mark the field and go; of the three at the end, the first two are one quote
    // of the text.
    EXPECT_EQ(preview.books[1].note.toStdString(), "Cité : \"Je\"");
    // A quote that opens a title and closes inside it is written as it came.
    EXPECT_EQ(preview.books[2].titre, QStringLiteral("\"Le Blé en herbe\" (poche)"));
}

TEST_F(Exchanges, export_of_the_filtered_books_and_a_write_that_fails)
{
    open_sample_base();
    const QString csv = path(QStringLiteral("filtre.csv"));
    // The ids of the books to write; without this list the whole base is exported.
    const ExportOutcome two = export_books(csv, ExportLayout::french, std::vector<qint64>{1, 5});
    EXPECT_EQ(two.books, 2);
    const ExportOutcome refused = export_books(path(QStringLiteral("absent/dossier/x.csv")), ExportLayout::french);
    EXPECT_FALSE(refused.done);
    EXPECT_EQ(refused.reason, QStringLiteral("Le dossier n'existe pas."));
    // The refused export must not have created the missing folders on its way.
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("absent/dossier/x.csv"))));
    // On a full disk the export before stays as it was.
    ExportOutcome full;
    // With files held to 100 bytes the writing breaks off inside the header, as it might on a full
    // disk.
    with_file_size_limit(100, [&] { full = export_books(csv, ExportLayout::french); });
    EXPECT_FALSE(full.done);
    EXPECT_EQ(full.reason, QStringLiteral("Le disque est plein."));
    QFile before(csv);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    // The header and the two books of the first export: the failed one neither emptied the file
    // nor wrote over it.
    EXPECT_EQ(before.readAll().count('\n'), 3);
}

TEST_F(StoringRuleTest, every_book_that_enters_the_base_has_its_title_language_and_type_in_capitals)
{
    const QString base = open_sample_base();
    // A file, as the preview shows it and as the import writes it.
    const QString file = path(QStringLiteral("livres.csv"));
    write_file(file, "Titre;Auteur;Langue;Type\n"
                     "l'écume des jours;Boris Vian;français;poche\n"
                     "Œuvres complètes;Rimbaud, Arthur;Français;Broché\n");
    const ImportPreview preview = preview_of(file);
    ASSERT_EQ(preview.books.size(), 2u);
    // The capitals already show in the preview, so the user sees what will be stored. They keep
    // their accents and the cedilla.
    EXPECT_EQ((QStringList{preview.books[0].titre, preview.books[0].langue, preview.books[0].type}),
              (QStringList{"L'ÉCUME DES JOURS", "FRANÇAIS", "POCHE"}));
    ASSERT_EQ(run_import(preview, ImportChoice{}).kind, ImportOutcome::done);
    // Books given whole (an ISBN look-up): the same rule; the names keep their case.
    ImportBook found;
    found.titre = QStringLiteral("La Peste");
    found.nom = QStringLiteral("Camus");
    found.prenom = QStringLiteral("Albert");
    found.langue = QStringLiteral("Français");
    ASSERT_EQ(run_import(preview_books({found}), ImportChoice{}).kind, ImportOutcome::done);
    // The sample's books have the ids 1 to 5. The last line ends with a bar because that book was
    // given no type.
    EXPECT_EQ(query_file(base, QStringLiteral("SELECT titre, langue, type FROM livres WHERE id > 5 ORDER BY id")),
              (QStringList{"L'ÉCUME DES JOURS|FRANÇAIS|POCHE", "ŒUVRES COMPLÈTES|FRANÇAIS|BROCHÉ", "LA PESTE|FRANÇAIS|"}));
    EXPECT_EQ(query_file(base, QStringLiteral("SELECT nom FROM auteur WHERE prenom = 'Albert'")), QStringList{"Camus"});
    // The same book in the other case is a duplicate.
    found.titre = QStringLiteral("la peste");
    // Books are compared by their folded text, so the capitals stored for the first one don't hide
    // it.
    EXPECT_EQ(run_import(preview_books({found}), ImportChoice{}).kind, ImportOutcome::nothing_to_import);

    // A user who prefers the sources' case.
    set_keeps_source_case(true);
    found.titre = QStringLiteral("Noces");
    ASSERT_EQ(run_import(preview_books({found}), ImportChoice{}).kind, ImportOutcome::done);
    // This fixture doesn't touch the switch when it ends, so the test puts it back itself.
    set_keeps_source_case(false);
    // Books 6 to 8 came from the imports above and the duplicate took no number, so this one is 9.
    EXPECT_EQ(query_file(base, QStringLiteral("SELECT titre, langue FROM livres WHERE id = 9")), QStringList{"Noces|Français"});
}

TEST_F(Exchanges, libib_s_first_and_last_words_never_cut_a_name_in_two)
{
    open_sample_base();
    const QString file = path(QStringLiteral("libib.csv"));
    // The file's last word "Tellier" is at odds with "Hervé Le Tellier" in the creators, and
    // "Andre" has lost its accent. The full name from the creators wins in both, and is still
    // recognised as the same person, so nobody becomes a co-author of himself.
    write_file(file, "item_type,title,creators,first_name,last_name,ean_isbn13\n"
                     "book,L'Anomalie,Hervé Le Tellier,Hervé,Tellier,9782072895098\n"
                     "book,Le Horla,\"Guy de Maupassant, Jean Dupont\",Guy,Maupassant,\n"
                     "book,Nadja,André Breton,Andre,Breton,\n");
    const ImportPreview preview = preview_of(file);
    ASSERT_EQ(preview.books.size(), 3u);
    QStringList names;
    for (const ImportBook& b : preview.books)
        names << QStringList{b.nom, b.prenom, b.co_nom, b.co_prenom}.join(u'|');
    EXPECT_EQ(names, (QStringList{"Le Tellier|Hervé||", "Maupassant|Guy de|Dupont|Jean", "Breton|André||"})); // "Maupassant, Guy de", as libraries file him
}

TEST_F(Exchanges, control_characters_of_a_file_are_never_stored)
{
    const QString base = open_sample_base();
    const QString file = path(QStringLiteral("piégé.csv"));
    // An escape that clears a terminal, a bell, a C1 character, a right-to-left override, a BOM inside.
    write_file(file, "Titre;Auteur;Notes\n"
                     "Dune\x1b[2J\x07;Frank Herbert;a\xC2\x85" "bc\xE2\x80\xAE" "d\xEF\xBB\xBF" "e\n");
    const ImportOutcome outcome = run_import(preview_of(file), ImportChoice{});
    ASSERT_EQ(outcome.kind, ImportOutcome::done) << outcome.reason.toStdString();
    // The invisible characters go and nothing takes their place. What followed the escape, "[2J",
    // is ordinary printable text and stays. The sample ends at 5, so the book has the id 6.
    EXPECT_EQ(query_file(base, QStringLiteral("SELECT titre, note FROM livres WHERE id = 6")), QStringList{"Dune[2J|abcde"});
}

TEST_F(Exchanges, a_title_of_a_broken_file_is_cut_and_said)
{
    const QString base = open_sample_base();
    const QString file = path(QStringLiteral("cassé.csv"));
    // The title is five times the limit and the notes are ten characters over 1 << 20, so both
    // cuts happen on the same line.
    write_file(file, "Titre;Auteur;Notes\n" + QByteArray(5000, 't') + ";Jean Long;" + QByteArray((1 << 20) + 10, 'n') + "\n");
    const ImportPreview preview = preview_of(file);
    // Two fields were cut, but a line gets one warning with both reasons in it.
    ASSERT_EQ(preview.warnings.size(), 1u);
    EXPECT_EQ(preview.warnings[0].line, 2);
    EXPECT_EQ(preview.warnings[0].reason, QStringLiteral("texte coupé à 1 000 caractères ; notes coupées à 1 Mo"));
    ASSERT_EQ(run_import(preview, ImportChoice{}).kind, ImportOutcome::done);
    // The ellipsis counts within the limit: 999 letters and the sign make 1000. The notes are cut
    // to 1 << 20, that is 1048576.
    EXPECT_EQ(query_file(base, QStringLiteral("SELECT length(titre), substr(titre, 1000), length(note) FROM livres WHERE id = 6")),
              QStringList{"1000|…|1048576"});
}

TEST_F(StoringRuleTest, statistics_count_a_language_or_a_type_written_two_ways_as_one)
{
    const QString base = open_sample_base();
    // Values stored before the rule, in both forms: they fall together, under the capitals.
    exec_on_file(base, QStringLiteral("UPDATE livres SET langue = CASE WHEN id % 2 = 0 THEN 'FRANÇAIS' ELSE 'Français' END, "
                                      "type = CASE WHEN id = 1 THEN 'POCHE' WHEN id = 2 THEN ' poche ' ELSE 'Poche' END"));
    // The day is passed in, so the result doesn't depend on when the test runs.
    const LibraryStatistics s = read_statistics(QDate(2013, 7, 21));
    ASSERT_EQ(s.per_language.size(), 1u);
    EXPECT_EQ(s.per_language[0].label, QStringLiteral("FRANÇAIS"));
    // Books 2 and 4 have the capitals, 1, 3 and 5 the other form, and together they are the
    // sample's five.
    EXPECT_EQ(s.per_language[0].count, 5);
    ASSERT_EQ(s.per_type.size(), 1u);
    EXPECT_EQ(s.per_type[0].label, QStringLiteral("POCHE"));
    // Book 2 has its type with a space on either side, so the grouping must trim the value as well
    // as fold its case.
    EXPECT_EQ(s.per_type[0].count, 5);
}

} // namespace
