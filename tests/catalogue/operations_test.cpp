// The catalogue's operations on a real base in a temporary folder, without any window.
#include "catalogue/base.h"
#include "catalogue/cards.h"
#include "catalogue/categories.h"
#include "catalogue/deletion.h"
#include "catalogue/document_families.h"
#include "catalogue/lists.h"
#include "catalogue/loans.h"
#include "catalogue/places.h"
#include "tests/support/catalogue_fixture.h"

#include <QDateTime>

namespace {

using Operations = CatalogueTest;

// Gives a calendar day in seconds since the epoch, at noon UTC unless another hour is passed. Noon
// falls on the same date in zones less than twelve hours from UTC, so a day read back in local
// time there does not slip to the one before. The range filter of the loans passes hour 0 instead.
qint64 day(int d, int m, int y, int hour = 12)
{
    return QDateTime(QDate(y, m, d), QTime(hour, 0), Qt::UTC).toSecsSinceEpoch();
}

TEST_F(Operations, lists_are_ordered_and_filtered_by_prefix)
{
    open_sample_base();
    // Whole titles are sorted, article included: the apostrophe puts L'Assommoir ahead of La Reine
    // Margot, and "Les M" comes before "Les T".
    EXPECT_EQ(book_rows().texts.to_list(), (QStringList{QStringLiteral("L'Assommoir"), QStringLiteral("La Reine Margot"),
                                              QStringLiteral("Les Misérables"), QStringLiteral("Les Trois Mousquetaires"),
                                              QStringLiteral("Notre-Dame de Paris")}));
    // ids runs parallel to texts: position 0 is L'Assommoir, book 4, and position 2 is Les
    // Misérables, book 1. Sorting one without the other would open the wrong book.
    EXPECT_EQ(book_rows().ids, (std::vector<qint64>{4, 3, 1, 2, 5}));
    // Typed in lower case, the prefix still finds titles that begin with a capital.
    EXPECT_EQ(books_with_title_prefix(QStringLiteral("les")).texts.to_list(),
              (QStringList{QStringLiteral("Les Misérables"), QStringLiteral("Les Trois Mousquetaires")}));
    // Misérables stands in a title but does not begin it, so the prefix filter finds nothing.
    EXPECT_TRUE(books_with_title_prefix(QStringLiteral("Misérables")).texts.isEmpty());
    // Lists put the surname first, which is also what they sort on; the book card writes the same
    // people first name first.
    EXPECT_EQ(author_rows().texts.to_list(), (QStringList{QStringLiteral("Dumas Alexandre"), QStringLiteral("Hugo Victor"),
                                                QStringLiteral("Maquet Auguste"), QStringLiteral("Zola Émile")}));
    EXPECT_EQ(authors_with_name_prefix(QStringLiteral("Hu")).ids, std::vector<qint64>{1});
    // An empty prefix filters nothing out: the three publishers are the same three that the
    // counters give below.
    EXPECT_EQ(publishers_with_name_prefix(QStringLiteral("")).texts.size(), 3);
    EXPECT_EQ(place_rows().texts.to_list(), (QStringList{QStringLiteral("Bureau"), QStringLiteral("Salon")}));
    const Counters counters = catalogue_counters();
    EXPECT_EQ(counters.books, 5);
    EXPECT_EQ(counters.authors, 4);
    EXPECT_EQ(counters.publishers, 3);
    EXPECT_EQ(counters.categories, 2);
}

TEST_F(Operations, a_return_dated_before_the_loan_began_is_dated_on_its_first_day)
{
    const QString base = open_sample_base();
    ASSERT_EQ(create_loan(1, QStringLiteral("Marie"), day(11, 3, 2013), day(11, 3, 2013)).kind, LoanOutcome::recorded);
    // Returned on 2 March, nine days before the loan began on 11 March. The return is accepted,
    // not refused, and only its date is moved.
    EXPECT_EQ(return_loan(1, day(2, 3, 2013)).kind, LoanOutcome::recorded);
    // pretdateB holds the return date, and it now equals the first day, so the end of a loan never
    // comes before its start here.
    EXPECT_EQ(query_file(base, QStringLiteral("SELECT pretdateB FROM pret")), QStringList{QString::number(day(11, 3, 2013))});
}

TEST_F(Operations, the_category_tree_and_a_node_s_details)
{
    open_sample_base();
    const std::vector<CategoryNode> tree = category_tree();
    ASSERT_EQ(tree.size(), 2u);
    EXPECT_EQ(tree[0].text, QStringLiteral("10: ROMANS"));
    ASSERT_EQ(tree[0].sub_categories.size(), 2u);
    // A sub-category's id is its category times 100 plus its own number: 10 * 100 + 11 = 1011. The
    // text shows only the number within the category, 11.
    EXPECT_EQ(tree[0].sub_categories[1], (std::pair<qint64, QString>{1011, QStringLiteral("11: aventure")}));
    // The argument is the category, not a sub-category: category 11 has a single one, numbered 10
    // inside it.
    EXPECT_EQ(sub_category_rows(11).texts.to_list(), QStringList{QStringLiteral("10: histoire")});

    // For a sub-category the first line names its category and the second the sub-category itself.
    // Maquet, co-author of Les Trois Mousquetaires, shows that co-authors are listed among the
    // authors.
    const CategoryDetails sub = read_category_details(NodeKind::sub_category, 1011);
    EXPECT_EQ(sub.name_line, QStringLiteral("ROMANS"));
    EXPECT_EQ(sub.second_line, QStringLiteral("aventure"));
    EXPECT_EQ(sub.authors.texts.to_list(), (QStringList{QStringLiteral("Dumas Alexandre"), QStringLiteral("Maquet Auguste")}));
    EXPECT_EQ(sub.publishers.texts.to_list(), (QStringList{QStringLiteral("Gallimard"), QStringLiteral("Hachette")}));
    const CategoryDetails whole = read_category_details(NodeKind::category, 10);
    // A whole category has no sub-category name to show, so the second line carries a fixed text
    // instead.
    EXPECT_EQ(whole.second_line, QStringLiteral("Toutes les sous-catégories"));
    // Four of the five books are filed under category 10, across its sub-categories.
    EXPECT_EQ(whole.books.texts.size(), 4);
}

TEST_F(Operations, the_book_card_reads_every_name_around_the_book)
{
    open_sample_base();
    const BookCard card = read_book_card(2);
    EXPECT_EQ(card.book.titre, QStringLiteral("Les Trois Mousquetaires"));
    EXPECT_EQ(card.sortie, QStringLiteral("1844"));
    // The reference joins the sub-category's id and the filing number, the latter written on four
    // digits: 1011 and 0012.
    EXPECT_EQ(book_reference(card.book.souscategorie, card.book.classement), QStringLiteral("1011-0012"));
    EXPECT_EQ(card.nomcate + QLatin1Char('/') + card.nomsouscat, QStringLiteral("ROMANS/aventure"));
    EXPECT_EQ(card.author_name, QStringLiteral("Alexandre Dumas"));
    EXPECT_EQ(card.co_author_name, QStringLiteral("Auguste Maquet"));
    EXPECT_EQ(card.publisher_name, QStringLiteral("Hachette"));
    EXPECT_EQ(card.place_name, QStringLiteral("Bureau"));
    // A book without co-author gives an empty optional, not an empty string, so the card can tell
    // the two apart.
    EXPECT_FALSE(read_book_card(1).co_author_name.has_value());
    // An unknown id is no error: the card comes back with an empty title, and a caller has to test
    // for that.
    EXPECT_TRUE(read_book_card(99).book.titre.isEmpty());
    // Author 3 is the co-author of book 2, so the search covers that role as well as the main
    // author's.
    EXPECT_EQ(books_of_author(3).texts.to_list(), (QStringList{QStringLiteral("La Reine Margot"), QStringLiteral("Les Trois Mousquetaires")}));
    // The names are written first name first but still sorted by surname: Dumas, Hugo, Maquet,
    // Zola. Sorting the displayed text would put Auguste Maquet ahead of Victor Hugo and Émile
    // Zola.
    EXPECT_EQ(authors_of_publisher(1).texts.to_list(),
              (QStringList{QStringLiteral("Alexandre Dumas"), QStringLiteral("Victor Hugo"), QStringLiteral("Auguste Maquet"),
                           QStringLiteral("Émile Zola")}));
    EXPECT_FALSE(read_author(77).has_value());
    EXPECT_EQ(read_publisher(3)->codepostal.toString(), QStringLiteral("75006"));
}

TEST_F(Operations, categories_are_numbered_from_10_and_sub_categories_after_the_highest)
{
    const QString base = path(QStringLiteral("vide.mir"));
    make_base(base);
    ASSERT_TRUE(open_current_base(base));
    // A category is created together with its first sub-category, so it does not start out empty.
    // On a new base the first one gets number 10.
    EXPECT_EQ(create_category(QStringLiteral("ROMANS"), QStringLiteral("policier")), CategoryOutcome::done);
    EXPECT_EQ(create_category(QStringLiteral("ESSAIS"), QStringLiteral("histoire")), CategoryOutcome::done);
    // query_file gives one string for each row, its columns joined by a vertical bar.
    EXPECT_EQ(query_file(base, QStringLiteral("SELECT idc, nomcate FROM categories")),
              (QStringList{QStringLiteral("10|ROMANS"), QStringLiteral("11|ESSAIS")}));
    EXPECT_EQ(create_sub_category(10, QStringLiteral("aventure")), CategoryOutcome::done);
    // policier came with the category and took 10; aventure takes the next number, 11. The ids
    // follow from them: 10 * 100 + 10 = 1010 and 10 * 100 + 11 = 1011.
    EXPECT_EQ(query_file(base, QStringLiteral("SELECT idsc, refdanscat, refmere FROM souscategorie WHERE refmere=10")),
              (QStringList{QStringLiteral("1010|10|10"), QStringLiteral("1011|11|10")}));

    // The highest number decides, not the count; 99 is the last one.
    exec_on_file(base, QStringLiteral("INSERT INTO souscategorie VALUES (1099, 'fin', 99, 10)"));
    // Only 10, 11 and 99 are taken, yet the next number would be 100. Its id, 10 * 100 + 100 =
    // 1100, would fall among those of category 11, which is why two digits are the limit.
    EXPECT_EQ(create_sub_category(10, QStringLiteral("trop")), CategoryOutcome::limit_reached);
    // A category left without sub-category starts again at 10.
    exec_on_file(base, QStringLiteral("INSERT INTO categories VALUES (12, 'SEULE')"));
    // With no highest number to start from, the count begins at 10, hence the id 12 * 100 + 10 =
    // 1210.
    EXPECT_EQ(create_sub_category(12, QStringLiteral("première")), CategoryOutcome::done);
    EXPECT_EQ(query_file(base, QStringLiteral("SELECT idsc FROM souscategorie WHERE refmere=12")), QStringList{QStringLiteral("1210")});

    // 10, 11 and 12 exist already; the 96 rows added here bring the total to 99. They are written
    // by SQL, without sub-categories, because only the number of categories matters for the next
    // check.
    for (int idc = 13; idc < 109; ++idc) // 99 categories, 10 to 108
        exec_on_file(base, QStringLiteral("INSERT INTO categories VALUES (%1, 'C')").arg(idc));
    EXPECT_EQ(create_category(QStringLiteral("CENTIÈME"), QStringLiteral("x")), CategoryOutcome::limit_reached);
}

TEST_F(Operations, deletions_of_categories_keep_every_filed_book)
{
    const QString base = open_sample_base();
    EXPECT_EQ(delete_category(10), CategoryOutcome::books_remain);
    EXPECT_EQ(delete_sub_category(1010), CategoryOutcome::books_remain);
    // Sub-category 1110 is the only one of category 11. Removing it would leave the category
    // without any, so this has an answer of its own, distinct from books_remain.
    EXPECT_EQ(delete_sub_category(1110), CategoryOutcome::last_sub_category);
    // The books of category 11 are taken out directly in the file, so that nothing is filed there
    // any more and the deletion can go through.
    exec_on_file(base, QStringLiteral("DELETE FROM livres WHERE categorie=11"));
    EXPECT_EQ(delete_category(11), CategoryOutcome::done);
    // Deleting a category takes its sub-categories along. Rows left behind would point through
    // refmere to a category that is gone.
    EXPECT_EQ(query_file(base, QStringLiteral("SELECT count(*) FROM souscategorie WHERE refmere=11")), QStringList{QStringLiteral("0")});
    // The new name comes first and the id second, as in rename_storage_place.
    EXPECT_EQ(rename_sub_category(QStringLiteral("noir"), 1010), CategoryOutcome::done);
    EXPECT_EQ(query_file(base, QStringLiteral("SELECT nomsouscat FROM souscategorie WHERE idsc=1010")), QStringList{QStringLiteral("noir")});
}

TEST_F(Operations, places_are_created_renamed_and_deleted)
{
    const QString base = open_sample_base();
    // The apostrophe would end an SQL text literal early if the name were pasted into the
    // statement as it is.
    EXPECT_TRUE(create_storage_place(QStringLiteral("Grenier d'été")));
    EXPECT_TRUE(rename_storage_place(QStringLiteral("Cave"), 1));
    EXPECT_TRUE(delete_storage_place(2));
    EXPECT_EQ(place_rows().texts.to_list(), (QStringList{QStringLiteral("Cave"), QStringLiteral("Grenier d'été")}));
}

TEST_F(Operations, a_deleted_book_takes_its_loans_with_it_or_nothing_at_all)
{
    const QString base = open_sample_base();
    // Written by SQL because create_loan would answer already_lent for a second open loan of book
    // 2. The loan of book 5 is there to show that other books keep theirs.
    exec_on_file(base, QStringLiteral("INSERT INTO pret (pretidlivre, pretnom, pretdateA) VALUES (2, 'Marie', 41000), "
                                      "(2, 'Paul', 40000), (5, 'Marie', 41000)"));
    {
        // Another program holds the base: neither the book nor its loans go.
        const HeldBase held(base, QStringLiteral("BEGIN IMMEDIATE"));
        // BEGIN IMMEDIATE takes SQLite's write lock at once, so the deletion cannot write and
        // reports false. The lock lasts until held goes out of scope.
        EXPECT_FALSE(delete_book_row(2));
    }
    // Both counts are checked after the failure: a book removed without its loans, or the reverse,
    // would leave the base half changed.
    EXPECT_EQ(query_file(base, QStringLiteral("SELECT count(*) FROM livres WHERE id = 2")), QStringList{"1"});
    EXPECT_EQ(query_file(base, QStringLiteral("SELECT count(*) FROM pret")), QStringList{"3"});
    // The other connection has let go, so the same call now succeeds.
    ASSERT_TRUE(delete_book_row(2));
    EXPECT_EQ(query_file(base, QStringLiteral("SELECT pretidlivre FROM pret")), QStringList{"5"});
}

TEST_F(Operations, a_deleted_book_leaves_its_people_and_loans_to_decide)
{
    const QString base = open_sample_base();
    // An empty optional means the author still has books; a name means that none are left and the
    // author may be offered for deletion.
    EXPECT_FALSE(author_without_books(3).has_value());
    // Read before the deletion: once the row is gone, the base can no longer tell which people to
    // ask about.
    const BookToDelete book = book_to_delete(2);
    EXPECT_EQ(book.title, QStringLiteral("Les Trois Mousquetaires"));
    EXPECT_EQ(book.co_author, 3);
    ASSERT_TRUE(delete_book_row(2));
    // Maquet still co-wrote La Reine Margot; Hachette still has Notre-Dame de Paris.
    EXPECT_FALSE(author_without_books(3).has_value());
    EXPECT_FALSE(publisher_without_books(2).has_value());
    ASSERT_TRUE(delete_book_row(3));
    // With both of his books deleted, Maquet has none left, and the answer carries the name to
    // show.
    EXPECT_EQ(author_without_books(3), QStringLiteral("Auguste Maquet"));
    EXPECT_EQ(publisher_without_books(3), QStringLiteral("Seuil"));
    ASSERT_TRUE(delete_author(3));
    EXPECT_EQ(query_file(base, QStringLiteral("SELECT count(*) FROM auteur")), QStringList{QStringLiteral("3")});
}

TEST_F(Operations, loans_are_made_returned_and_refused_on_overlap)
{
    const QString base = open_sample_base();
    EXPECT_EQ(create_loan(1, QStringLiteral("Marie"), day(1, 3, 2013), day(1, 3, 2013)).kind, LoanOutcome::recorded);
    // open_loan_of gives the loan not yet returned, with its borrower; after the return below,
    // current_loan answers 0 for the same book.
    const std::optional<OpenLoan> open = open_loan_of(1);
    ASSERT_TRUE(open.has_value());
    EXPECT_EQ(open->borrower, QStringLiteral("Marie"));
    EXPECT_EQ(return_loan(1, day(10, 3, 2013)).kind, LoanOutcome::recorded);
    EXPECT_EQ(current_loan(1), 0);
    // The book has no open loan any more, so a second return has nothing to close and is refused.
    EXPECT_EQ(return_loan(1, day(11, 3, 2013)).kind, LoanOutcome::refused);
    // A day inside the returned loan, its ends included, is refused with the earlier borrower.
    for (qint64 start : {day(1, 3, 2013), day(5, 3, 2013), day(10, 3, 2013)}) {
        const LoanOutcome refused = create_loan(1, QStringLiteral("Paul"), start, start);
        EXPECT_EQ(refused.kind, LoanOutcome::overlap);
        EXPECT_EQ(refused.borrower, QStringLiteral("Marie"));
    }
    // The loan to Marie ended on 10 March, so the 11th is the first day free again.
    EXPECT_EQ(create_loan(1, QStringLiteral("Paul"), day(11, 3, 2013), day(11, 3, 2013)).kind, LoanOutcome::recorded);
    EXPECT_EQ(create_loan(2, QStringLiteral("Élodie"), day(2, 4, 2013), day(2, 4, 2013)).kind, LoanOutcome::recorded);

    // Keeps three cells of each row: the first day, the return date or "En cours", and the
    // borrower.
    const auto titles = [](const std::vector<LoanListRow>& rows) {
        QStringList texts;
        for (const LoanListRow& row : rows)
            texts << row.cells[0] + QLatin1Char(' ') + row.cells[1] + QLatin1Char(' ') + row.cells[3];
        return texts;
    };
    // A default filter lists every loan, in the order of their first days.
    EXPECT_EQ(titles(loan_rows({})), (QStringList{QStringLiteral("01/03/2013 10/03/2013 Marie"), QStringLiteral("11/03/2013 En cours Paul"),
                                                  QStringLiteral("02/04/2013 En cours Élodie")}));
    // Two loans are still open, those of Paul and Élodie.
    EXPECT_EQ(loan_rows({LoanFilter::current, 0, 0, {}, {}}).size(), 2u);
    // The loan to Paul began on 11 March, inside the range, but is still open and does not appear;
    // the returned loan to Marie lies wholly within it.
    EXPECT_EQ(titles(loan_rows({LoanFilter::range, day(1, 3, 2013, 0), day(31, 3, 2013, 0), {}, {}})),
              QStringList{QStringLiteral("01/03/2013 10/03/2013 Marie")});
    EXPECT_EQ(loan_rows({LoanFilter::all, 0, 0, QStringLiteral("Trois"), {}}).size(), 1u);
    // The borrower filter looks inside the name: "ar" is in Marie, but not in Paul or Élodie.
    EXPECT_EQ(loan_rows({LoanFilter::all, 0, 0, {}, QStringLiteral("ar")}).size(), 1u);

    // The borrower filter leaves a single row, so front() is the loan of book 2, and its pretref
    // identifies it in the next calls.
    const qint64 pretref = loan_rows({LoanFilter::all, 0, 0, {}, QStringLiteral("Élodie")}).front().pretref;
    EXPECT_EQ(book_of_loan(pretref), 2);
    EXPECT_TRUE(delete_loan(pretref));
    // Deleting an open loan frees the book as a return does, but leaves no trace in the list.
    EXPECT_EQ(current_loan(2), 0);
}

TEST_F(Operations, a_base_before_version_2_asks_for_the_upgrade_before_any_loan)
{
    const QString base = path(QStringLiteral("ancienne.mir"));
    make_base(base);
    // An older base is imitated by removing the loans table and setting the stored version number
    // back to 1.
    exec_on_file(base, QStringLiteral("DROP TABLE pret"));
    exec_on_file(base, QStringLiteral("UPDATE donnees SET num = 1"));
    ASSERT_TRUE(open_current_base(base));
    // Making a loan asks for the upgrade, while listing loans below simply gives an empty list,
    // although neither finds a table.
    EXPECT_EQ(create_loan(1, QStringLiteral("Marie"), day(1, 3, 2013), day(1, 3, 2013)).kind, LoanOutcome::needs_upgrade);
    EXPECT_TRUE(loan_rows({}).empty());
    EXPECT_EQ(upgrade_base_tables(), 2);
    // The very loan turned down before is accepted once the tables are upgraded, without opening
    // the base again.
    EXPECT_EQ(create_loan(1, QStringLiteral("Marie"), day(1, 3, 2013), day(1, 3, 2013)).kind, LoanOutcome::recorded);
}

} // namespace

namespace {

TEST_F(Operations, names_and_titles_sort_and_filter_as_a_french_reader_expects)
{
    const QString base = open_sample_base();
    exec_on_file(base, QStringLiteral("INSERT INTO livres (id, titre) VALUES (10, 'Zola'), (11, 'Éducation'), (12, 'Edgar'), "
                                      "(13, 'Ecole'), (14, 'éditions'), (15, 'ÉDITIONS DU SEUIL'), (16, 'zèbre')"));
    QStringList titles = book_rows().texts.to_list();
    // The five titles from Ecole onward are cut out, so the sample's own books do not get in the
    // way.
    titles = titles.mid(titles.indexOf(QStringLiteral("Ecole")), 5);
    // Compared without case or accents, the order is ecole, edgar, editions, editions du seuil,
    // education. By character code, É would come after every unaccented letter.
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Ecole"), QStringLiteral("Edgar"), QStringLiteral("éditions"),
                                   QStringLiteral("ÉDITIONS DU SEUIL"), QStringLiteral("Éducation")}));
    // zèbre comes before Zola because e precedes o; by character code the lower-case z would come
    // last.
    EXPECT_EQ(book_rows().texts.last(), QStringLiteral("Zola"));
    // However the two letters are typed, the same four titles come back. Ecole is left out since
    // its second letter is c.
    for (const char* typed : {"éd", "ed", "ÉD"})
        EXPECT_EQ(books_with_title_prefix(QString::fromUtf8(typed)).texts.to_list(),
                  (QStringList{QStringLiteral("Edgar"), QStringLiteral("éditions"), QStringLiteral("ÉDITIONS DU SEUIL"),
                               QStringLiteral("Éducation")}))
            << typed;
    EXPECT_EQ(books_with_title_prefix(QStringLiteral("les mise")).texts.to_list(), QStringList{QStringLiteral("Les Misérables")});
    EXPECT_TRUE(books_with_title_prefix(QStringLiteral("miserables")).texts.isEmpty()); // a prefix stays a prefix
    EXPECT_EQ(authors_with_name_prefix(QStringLiteral("zo")).texts.to_list(), QStringList{QStringLiteral("Zola Émile")});
    EXPECT_EQ(author_rows().texts.last(), QStringLiteral("Zola Émile"));
    // The print record list too, and its filter.
    exec_on_file(base, QStringLiteral("INSERT INTO livres (id, titre, auteur, edition, rangement, categorie, souscategorie) "
                                      "VALUES (17, 'Éducation sentimentale', 4, 1, 1, 10, 1010)"));
    // The seven books inserted first have no author, publisher, place or category, and they do not
    // print: otherwise Ecole would be first and Zola last. Book 17 has them all filled in, so it
    // does.
    QStringList printed;
    for (const QStringList& row : family_rows(Family::books, 0, QStringLiteral("%")))
        printed.append(row.first());
    EXPECT_EQ(printed.first(), QStringLiteral("Éducation sentimentale"));
    EXPECT_EQ(printed.last(), QStringLiteral("Notre-Dame de Paris"));
    // The pattern carries its own wildcard here, unlike the title prefix. One row matches, as the
    // plain Éducation of book 11 is not printed.
    EXPECT_EQ(family_rows(Family::books, 0, QStringLiteral("EDUC%")).size(), 1u);

    // The loans filters contain, case and accents aside.
    exec_on_file(base, QStringLiteral("INSERT INTO pret (pretidlivre, pretnom, pretdateA) VALUES (1, 'Hélène', 1), (2, 'Marc', 2)"));
    LoanFilter filter;
    filter.title = QStringLiteral("miserables");
    // The same word found nothing as a title prefix; here it matches inside Les Misérables.
    ASSERT_EQ(loan_rows(filter).size(), 1u);
    EXPECT_EQ(loan_rows(filter)[0].cells[3], QStringLiteral("Hélène"));
    // Title and borrower would both match this one loan, so the title is emptied to try the
    // borrower filter by itself.
    filter.title.clear();
    filter.borrower = QStringLiteral("HELE");
    EXPECT_EQ(loan_rows(filter).size(), 1u);
    // The stored text is untouched.
    EXPECT_EQ(query_file(base, QStringLiteral("SELECT titre FROM livres WHERE id = 11")), QStringList{QStringLiteral("Éducation")});
}

} // namespace

namespace {

TEST_F(Operations, a_book_lent_meanwhile_by_another_program_is_not_lent_twice)
{
    const QString base = open_sample_base();
    // The other program lent it after this one read the card as free.
    exec_on_file(base, QStringLiteral("INSERT INTO pret (pretidlivre, pretnom, pretdateA, pretdateC) VALUES (1, 'Paul', 100, 100)"));
    // The dates are bare seconds, as only their order counts: lent at 100, asked again at 200,
    // returned at 300. The open loan has to be looked up when writing, since what was read earlier
    // may be out of date.
    const LoanOutcome second = create_loan(1, QStringLiteral("Marie"), 200, 200);
    // already_lent means that the earlier loan is still open; overlap is the answer when it has
    // been returned but covers the day asked for.
    EXPECT_EQ(second.kind, LoanOutcome::already_lent);
    EXPECT_EQ(second.borrower, QStringLiteral("Paul"));
    // A single open row remains, Paul's: the refused attempt wrote nothing.
    EXPECT_EQ(query_file(base, QStringLiteral("SELECT pretnom FROM pret WHERE pretidlivre = 1 AND pretdateB IS NULL")),
              QStringList{QStringLiteral("Paul")});
    // Nothing is left open: the next write goes through.
    EXPECT_EQ(create_loan(2, QStringLiteral("Marie"), 200, 200).kind, LoanOutcome::recorded);
    ASSERT_EQ(return_loan(1, 300).kind, LoanOutcome::recorded);
    EXPECT_FALSE(open_loan_of(1).has_value());
}

} // namespace
