/*
 * Checks the author and publisher cards against a small sample base, by clicking and typing in the
 * lists as a user would. Choosing a name fills the card and its lists of related books or authors;
 * choosing an entry in one of those lists opens the matching card on another tab. Some tests alter
 * the base file directly, behind the program's back, and then need a new selection or a new filter
 * text before the change can show. Missing records are tried as well, to see that nothing of the
 * previous card remains.
 */
#include "ui/main_frame.h"
#include "ui/pictures.h"
#include "browse/authors_tab.h"
#include "browse/books_tab.h"
#include "browse/publishers_tab.h"
#include "tests/support/app_fixture.h"
#include "tests/support/list_driving.h"
#include "tests/support/sample_base.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QTabWidget>

namespace {

class CardsTest : public SampleAppTest {
protected:
    void open_tab(int index) { main_window().tab_panel->setCurrentIndex(index); }
};

TEST_F(CardsTest, author_card_lines_and_books)
{
    open_tab(authors_tab_index);
    const AuthorsTab& tab = authors_tab();
    // The list puts the surname first and is sorted by it, while the card puts the first name
    // first: Hugo Victor becomes Victor Hugo.
    EXPECT_EQ(texts_of(tab.author_list), (QStringList{QStringLiteral("Dumas Alexandre"), QStringLiteral("Hugo Victor"),
                                                      QStringLiteral("Maquet Auguste"), QStringLiteral("Zola Émile")}));
    click_text(tab.author_list, QStringLiteral("Hugo Victor"));
    EXPECT_EQ(tab.name->text(), QStringLiteral("Victor Hugo"));
    EXPECT_EQ(tab.dates_line->text(), QStringLiteral("(26 Février 1802-22 Mai 1885)"));
    EXPECT_EQ(tab.birthplace_line->text(), QStringLiteral("Né(e) à Besançon"));
    EXPECT_EQ(tab.nationality_line->text(), QStringLiteral("Nationalité: française"));
    EXPECT_EQ(tab.notes->toPlainText(), QStringLiteral("Poète"));
    EXPECT_EQ(tab.biography->toPlainText(), QStringLiteral("Né à Besançon."));
    EXPECT_EQ(texts_of(tab.written_books), (QStringList{QStringLiteral("Les Misérables"), QStringLiteral("Notre-Dame de Paris")}));

    // A co-author lists the books co-written; one date only; no date.
    click_text(tab.author_list, QStringLiteral("Maquet Auguste"));
    EXPECT_EQ(texts_of(tab.written_books), (QStringList{QStringLiteral("La Reine Margot"), QStringLiteral("Les Trois Mousquetaires")}));
    EXPECT_EQ(tab.dates_line->text(), QStringLiteral("(-)"));
    click_text(tab.author_list, QStringLiteral("Dumas Alexandre"));
    EXPECT_EQ(tab.dates_line->text(), QStringLiteral("(24 Juillet 1802-)"));

    // The date is changed in the file while the application runs; the click below shows it because
    // the card is read at the moment of the choice. The 25th of December 2012 was a Tuesday, hence
    // Mardi, whereas the dates of 1802 above carry no weekday. The empty death date leaves the
    // dash with nothing after it.
    exec_on_file(base, QStringLiteral("UPDATE auteur SET naissance='25/12/2012', mort='' WHERE id=4"));
    click_text(tab.author_list, QStringLiteral("Zola Émile"));
    EXPECT_EQ(tab.dates_line->text(), QStringLiteral("(Mardi 25 Décembre 2012-)"));
}

TEST_F(CardsTest, a_missing_author_empties_the_card)
{
    // A real author is shown first so that there is something to empty; without this step a card
    // that ignored the missing number 77 could pass.
    show_author_card(1);
    show_author_card(77);
    const AuthorsTab& tab = authors_tab();
    // The single space is the one placed between first name and surname, both empty here.
    EXPECT_EQ(tab.name->text(), QStringLiteral(" "));
    EXPECT_EQ(tab.dates_line->text(), QStringLiteral("(-)"));
    EXPECT_EQ(tab.birthplace_line->text(), QStringLiteral("Né(e) à "));
    EXPECT_EQ(tab.nationality_line->text(), QStringLiteral("Nationalité: "));
    EXPECT_EQ(row_count(tab.written_books), 0);
    // QPixmap has no equality operator, so the portraits are compared as images.
    EXPECT_EQ(tab.portrait->pixmap().toImage(), pictures().default_portrait.toImage());
}

TEST_F(CardsTest, author_filter)
{
    // The doubled apostrophe is how SQL writes one inside a string: the stored name is D'Ormesson.
    exec_on_file(base, QStringLiteral("INSERT INTO auteur (id, nom, prenom) VALUES (9, 'D''Ormesson', 'Jean')"));
    QLineEdit* filter = authors_tab().author_filter;
    // A lower-case d must find both names in capital D. The apostrophe in the second case has to
    // be taken as text and not as the end of an SQL string. The empty text brings back all five
    // authors.
    const std::pair<const char*, QStringList> cases[] = {
        {"d", {QStringLiteral("D'Ormesson Jean"), QStringLiteral("Dumas Alexandre")}},
        {"D'", {QStringLiteral("D'Ormesson Jean")}},
        {"Zo", {QStringLiteral("Zola Émile")}},
        {"", {QStringLiteral("D'Ormesson Jean"), QStringLiteral("Dumas Alexandre"), QStringLiteral("Hugo Victor"),
              QStringLiteral("Maquet Auguste"), QStringLiteral("Zola Émile")}},
    };
    for (const auto& [typed, names] : cases) {
        // Cleared first, since the typed characters would otherwise be added to those of the
        // previous case.
        filter->clear();
        type_text(filter, QString::fromUtf8(typed));
        EXPECT_EQ(texts_of(authors_tab().author_list), names) << typed;
    }
}

TEST_F(CardsTest, jumping_from_an_author_to_a_book)
{
    open_tab(authors_tab_index);
    click_text(authors_tab().author_list, QStringLiteral("Dumas Alexandre"));
    click_text(authors_tab().written_books, QStringLiteral("Les Trois Mousquetaires"));
    EXPECT_EQ(main_window().tab_panel->currentIndex(), books_tab_index);
    EXPECT_EQ(selected_text(books_tab().book_list), QStringLiteral("Les Trois Mousquetaires"));
    EXPECT_EQ(books_tab().title->text(), QStringLiteral("Les Trois Mousquetaires"));
    // The list that was jumped from drops its selection, while the author stays chosen, so coming
    // back to the tab finds the same card.
    EXPECT_FALSE(has_selection(authors_tab().written_books));
    EXPECT_EQ(selected_text(authors_tab().author_list), QStringLiteral("Dumas Alexandre"));
    // Shown from another tab, the book does not move the publisher list.
    EXPECT_FALSE(has_selection(publishers_tab().publisher_list));
    // A book reached by a jump counts as selected just like one clicked in its own list, so the
    // delete button is available.
    EXPECT_TRUE(main_window().delete_button->isEnabled());
}

TEST_F(CardsTest, publisher_card_and_its_two_lists)
{
    open_tab(publishers_tab_index);
    const PublishersTab& tab = publishers_tab();
    EXPECT_EQ(texts_of(tab.publisher_list),
              (QStringList{QStringLiteral("Gallimard"), QStringLiteral("Hachette"), QStringLiteral("Seuil")}));
    click_text(tab.publisher_list, QStringLiteral("Gallimard"));
    EXPECT_EQ(tab.name->text(), QStringLiteral("Gallimard"));
    EXPECT_EQ(tab.foundation_line->text(), QStringLiteral("fondée en:1911"));
    EXPECT_EQ(tab.founder_line->text(), QStringLiteral("par:Gaston"));
    EXPECT_EQ(tab.country_line->text(), QStringLiteral("Pays: France"));
    EXPECT_EQ(tab.notes->toPlainText(), QStringLiteral("Maison NRF"));
    EXPECT_EQ(tab.address1->text(), QStringLiteral("5 rue Gaston"));
    EXPECT_EQ(tab.address2->text(), QStringLiteral("Bâtiment B"));
    EXPECT_EQ(tab.postal_code->text(), QStringLiteral("75007"));
    EXPECT_EQ(tab.town->text(), QStringLiteral("Paris"));
    EXPECT_EQ(texts_of(tab.published_books), (QStringList{QStringLiteral("L'Assommoir"), QStringLiteral("La Reine Margot"),
                                                          QStringLiteral("Les Misérables")}));
    // Co-authors included, ordered by surname though shown first name first.
    EXPECT_EQ(texts_of(tab.published_authors),
              (QStringList{QStringLiteral("Alexandre Dumas"), QStringLiteral("Victor Hugo"),
                           QStringLiteral("Auguste Maquet"), QStringLiteral("Émile Zola")}));

    // One line per pairing: Dumas alone as well as with Maquet.
    exec_on_file(base, QStringLiteral("INSERT INTO livres (id, titre, auteur, edition, coauteur, categorie, souscategorie) "
                                      "VALUES (6, 'Vingt ans après', 2, 1, 0, 10, 1011)"));
    // Gallimard is already selected, so the test goes to Hachette and back to have the lists read
    // again with the book just inserted.
    click_text(tab.publisher_list, QStringLiteral("Hachette"));
    click_text(tab.publisher_list, QStringLiteral("Gallimard"));
    // Dumas was listed once, for La Reine Margot written with Maquet. The new book has 0 as
    // co-author, a different pairing, which gives him a second line.
    EXPECT_EQ(texts_of(tab.published_authors).count(QStringLiteral("Alexandre Dumas")), 2);

    // Choosing the co-author opens his card on the Authors tab.
    click_text(tab.published_authors, QStringLiteral("Auguste Maquet"));
    EXPECT_EQ(main_window().tab_panel->currentIndex(), authors_tab_index);
    EXPECT_EQ(authors_tab().name->text(), QStringLiteral("Auguste Maquet"));
    EXPECT_EQ(selected_text(authors_tab().author_list), QStringLiteral("Maquet Auguste"));
    // As with the written books of an author, the entry that caused the jump does not stay
    // selected.
    EXPECT_FALSE(has_selection(tab.published_authors));
}

TEST_F(CardsTest, a_publisher_without_book_and_a_missing_one)
{
    open_tab(publishers_tab_index);
    const PublishersTab& tab = publishers_tab();
    // A publisher without books still has its own card filled in; only the two lists are empty.
    click_text(tab.publisher_list, QStringLiteral("Seuil"));
    EXPECT_EQ(tab.foundation_line->text(), QStringLiteral("fondée en:1935"));
    EXPECT_EQ(row_count(tab.published_books), 0);
    EXPECT_EQ(row_count(tab.published_authors), 0);
    // No publisher has the number 99: the captions remain, with nothing after them, and the year
    // 1935 shown just before must be gone.
    show_publisher_card(99);
    EXPECT_EQ(tab.name->text(), QString());
    EXPECT_EQ(tab.foundation_line->text(), QStringLiteral("fondée en:"));
    EXPECT_EQ(tab.founder_line->text(), QStringLiteral("par:"));
    EXPECT_EQ(tab.country_line->text(), QStringLiteral("Pays: "));
}

TEST_F(CardsTest, publisher_filter_and_jump_to_a_published_book)
{
    QLineEdit* filter = publishers_tab().publisher_filter;
    QTest::keyClicks(filter, QStringLiteral("h"));
    EXPECT_EQ(texts_of(publishers_tab().publisher_list), QStringList{QStringLiteral("Hachette")});
    // The apostrophe is added to the h already typed, so the filter is now h' and matches no
    // publisher. An empty list is expected here, not an SQL error that leaves Hachette in place.
    QTest::keyClicks(filter, QStringLiteral("'"));
    EXPECT_TRUE(texts_of(publishers_tab().publisher_list).isEmpty());
    // Emptying the filter brings back the three publishers, which the click on Hachette and the
    // jump below start from.
    filter->clear();
    EXPECT_EQ(row_count(publishers_tab().publisher_list), 3);

    open_tab(publishers_tab_index);
    click_text(publishers_tab().publisher_list, QStringLiteral("Hachette"));
    click_text(publishers_tab().published_books, QStringLiteral("Notre-Dame de Paris"));
    EXPECT_EQ(main_window().tab_panel->currentIndex(), books_tab_index);
    EXPECT_EQ(books_tab().title->text(), QStringLiteral("Notre-Dame de Paris"));
    // The jump to the book leaves the publisher chosen in the list it started from.
    EXPECT_EQ(selected_text(publishers_tab().publisher_list), QStringLiteral("Hachette"));
}

} // namespace
