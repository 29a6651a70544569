// Many books filed at once: which books a choice takes, their new references, and the arrivals
// an import leaves to be filed together.
#include "catalogue/base.h"
#include "catalogue/bulk_filing.h"
#include "catalogue/search_index.h"
#include "formats/import_books.h"
#include "tests/support/catalogue_fixture.h"

namespace {

using Filing = CatalogueTest;

TEST_F(Filing, each_way_of_choosing_takes_its_books_in_the_order_of_their_references)
{
    const QString base = open_sample_base();
    // An empty summary must count as missing: book 1 is expected among the books without one.
    exec_on_file(base, QStringLiteral("UPDATE livres SET resume = '' WHERE id = 1"));
    exec_on_file(base, QStringLiteral("UPDATE livres SET rangement = 9 WHERE id = 5")); // a place since deleted
    const struct {
        const char* name;
        std::vector<qint64> ids;
        std::vector<qint64> expected;
    } cases[] = {
        {"a search", books_found(read_search_index(), QStringLiteral("dumas")), {2, 3}},
        {"a category", books_in_category(10), {1, 5, 2, 3}},
        {"a sub-category", books_in_sub_category(1011), {2, 3}},
        {"a place", books_in_place(2), {2, 3}},
        {"without ISBN", books_without(EmptyField::isbn), {5, 2, 3, 4}},
        {"without a place", books_without(EmptyField::place), {5}},
        {"without a summary", books_without(EmptyField::summary), {1, 5, 2, 3, 4}},
        {"without a cover", books_without(EmptyField::cover), {1, 5, 2, 3, 4}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.ids, c.expected) << c.name;
    // The limit of 1 keeps the first book only. The number within the sub-category is padded to
    // four digits.
    EXPECT_EQ(reference_and_title_lines({5, 2}, 1), QStringList{"1010-0008  Notre-Dame de Paris"});
}

TEST_F(Filing, books_that_change_sub_category_take_its_next_numbers_in_the_order_they_stood)
{
    const QString base = open_sample_base();
    // Names are matched without regard to case, so these find the existing category 10 and
    // sub-category 1010. The ids are given out of order on purpose, and the empty third value
    // leaves the places alone.
    FilingOutcome outcome = file_books({5, 3, 4, 2}, {QStringLiteral("romans"), QStringLiteral("POLICIER"), {}});
    ASSERT_EQ(outcome.kind, FilingOutcome::done) << outcome.reason.toStdString();
    EXPECT_EQ(filing_outcome_text(outcome), QStringLiteral("4 livres classés dans ROMANS/policier ; 3 références changent : 1010-0009 à 1010-0011"));
    // The one already there keeps its number; the others follow in the order of their old references; places unchanged.
    EXPECT_EQ(query_file(base, QStringLiteral("SELECT id, categorie, souscategorie, classement, rangement FROM livres ORDER BY id")),
              (QStringList{"1|10|1010|7|1", "2|10|1010|9|2", "3|10|1010|10|2", "4|10|1010|11|1", "5|10|1010|8|1"}));

    // Names the base does not have yet are made as the Options tab makes them.
    outcome = file_books({4}, {QStringLiteral("Poésie"), QStringLiteral("Sonnets"), QStringLiteral("Grenier")});
    ASSERT_EQ(outcome.kind, FilingOutcome::done) << outcome.reason.toStdString();
    // The new category gets 12 and its sub-category 1210, where numbering starts at 1. The
    // category name is put in capitals and the sub-category in small letters.
    EXPECT_EQ(filing_outcome_text(outcome), QStringLiteral("1 livre classé dans POÉSIE/sonnets, rangement Grenier ; sa référence change : 1210-0001"));
    EXPECT_EQ(query_file(base, QStringLiteral("SELECT categorie, souscategorie, classement, rangement.nom FROM livres "
                                              "JOIN rangement ON rangement.id = livres.rangement WHERE livres.id = 4")),
              QStringList{"12|1210|1|Grenier"});
    // An empty choice has its own outcome, so it cannot be mistaken for a filing that was done.
    EXPECT_EQ(file_books({}, {QStringLiteral("ROMANS"), QStringLiteral("policier"), {}}).kind, FilingOutcome::nothing_to_file);
    // Both books already stand in 1010, so they keep 7 and 8 and the text says that no reference
    // changes.
    outcome = file_books({1, 5}, {QStringLiteral("ROMANS"), QStringLiteral("policier"), {}});
    EXPECT_EQ(filing_outcome_text(outcome), QStringLiteral("2 livres classés dans ROMANS/policier ; leurs références ne changent pas"));
}

TEST_F(Filing, the_books_of_one_import_are_remembered_as_one_arrival)
{
    open_sample_base();
    ImportBook first, second;
    first.titre = QStringLiteral("Germinal");
    second.titre = QStringLiteral("Nana");
    const ImportOutcome outcome = run_import(preview_books({first, second}), ImportChoice{});
    ASSERT_EQ(outcome.kind, ImportOutcome::done);
    const std::vector<Arrival> arrivals = recent_arrivals();
    // Stops here if the list is empty, since front() on an empty vector is undefined.
    ASSERT_FALSE(arrivals.empty());
    EXPECT_EQ(arrivals.front().label, QStringLiteral("Ajout par ISBN"));
    EXPECT_EQ(arrivals.front().books, 2);
    // The sample base ends at id 5, so the two imported books are 6 and 7, in the order they were
    // given.
    EXPECT_EQ(books_of_arrival(arrivals.front()), (std::vector<qint64>{6, 7}));
    // Only the end is compared; what comes before the comma is left out of the check.
    EXPECT_TRUE(arrival_text(arrivals.front()).endsWith(QStringLiteral(", Ajout par ISBN (2 livres)")));
}

} // namespace
