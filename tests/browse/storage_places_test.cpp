/*
 * Drives the buttons that add, rename and remove storage places, and compares the messages shown,
 * the list and the rows of the file. A typed name, or a yes or no, is queued before the press that
 * asks for it, and a place is picked in the list first when the button needs one. The last test
 * goes on to the books tab to see what a removed place leaves on a book's card.
 */
#include "ui/main_frame.h"
#include "browse/books_tab.h"
#include "options/storage_places.h"
#include "tests/support/app_fixture.h"
#include "tests/support/list_driving.h"
#include "tests/support/sample_base.h"

#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

namespace {

class StoragePlacesTest : public SampleAppTest {
protected:
    void SetUp() override
    {
        SampleAppTest::SetUp();
        // Done after the base class has set up the application; the buttons pressed in these tests
        // are on this tab.
        main_window().tab_panel->setCurrentIndex(options_tab_index);
    }
    void press(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    // Needs at least one dialog shown before, since last() may not be called on an empty list.
    QString last_message() const { return dialogs.shown().last().text; }
};

TEST_F(StoragePlacesTest, creating_a_place_stores_the_name_as_typed)
{
    // The apostrophe must pass through the SQL unharmed and the final space must be kept. That
    // space is why the message below has two before "fait".
    dialogs.answer_text(QStringLiteral("Chambre d'amis "));
    press(storage_places().add);
    EXPECT_EQ(dialogs.shown()[0].title, QStringLiteral("Rangement"));
    EXPECT_EQ(dialogs.shown()[0].text, QStringLiteral("Quel est le nom de votre nouveau rangement?"));
    EXPECT_EQ(dialogs.shown()[1].title, QStringLiteral("Folian Tome:info"));
    EXPECT_EQ(last_message(), QStringLiteral("Chambre d'amis  fait désormai parti des lieu de rangement"));
    // The sample base has two places, so the new one gets id 3.
    EXPECT_EQ(query_file(base, QStringLiteral("SELECT nom FROM rangement WHERE id=3")), QStringList{QStringLiteral("Chambre d'amis ")});
    EXPECT_EQ(texts_of(storage_places().place_list),
              (QStringList{QStringLiteral("Bureau"), QStringLiteral("Chambre d'amis "), QStringLiteral("Salon")}));
}

TEST_F(StoragePlacesTest, an_empty_name_does_nothing_and_says_nothing)
{
    dialogs.answer_text(QString());
    press(storage_places().add);
    // The one dialog is the question that asks for the name; no message follows it.
    EXPECT_EQ(dialogs.shown().size(), 1);
    EXPECT_EQ(query_file(base, QStringLiteral("SELECT count(*) FROM rangement")), QStringList{QStringLiteral("2")});
}

TEST_F(StoragePlacesTest, renaming_to_an_existing_name_gives_two_items)
{
    // Nothing is selected yet, so the press brings a message instead of asking for a name.
    press(storage_places().rename);
    EXPECT_EQ(last_message(), QStringLiteral("choisissez dans la liste le rangement dont vous désirez changer le nom."));
    click_text(storage_places().place_list, QStringLiteral("Bureau"));
    dialogs.answer_text(QString());
    press(storage_places().rename);
    EXPECT_EQ(last_message(), QStringLiteral("Aucun nom n'a été tapé, la modification est impossible"));
    click_text(storage_places().place_list, QStringLiteral("Bureau"));
    dialogs.answer_text(QStringLiteral("Salon"));
    press(storage_places().rename);
    EXPECT_EQ(last_message(), QStringLiteral("Salon est le nouveau nom du rangment selectionner"));
    // Names are not unique: the list shows one item for each row, even when the texts are equal.
    EXPECT_EQ(texts_of(storage_places().place_list), (QStringList{QStringLiteral("Salon"), QStringLiteral("Salon")}));
}

TEST_F(StoragePlacesTest, deleting_a_used_place_leaves_its_books_with_an_empty_place_line)
{
    press(storage_places().remove);
    EXPECT_EQ(last_message(), QStringLiteral("Aucun rangement n'est selectionné, la suppression est impossible"));
    click_text(storage_places().place_list, QStringLiteral("Salon"));
    dialogs.answer_no();
    press(storage_places().remove);
    EXPECT_EQ(dialogs.shown().last().title, QStringLiteral("Folian tome:Demande"));
    EXPECT_EQ(last_message(), QStringLiteral("êtes vous certain de vouloir supprimer le rangement nommé Salon"));
    EXPECT_TRUE(dialogs.shown().last().no_by_default);
    // Selected afresh, so the test does not depend on the selection outliving the refusal.
    click_text(storage_places().place_list, QStringLiteral("Salon"));
    dialogs.answer_yes();
    press(storage_places().remove);
    EXPECT_EQ(last_message(), QStringLiteral("la suppression a été effectuée"));
    EXPECT_EQ(texts_of(storage_places().place_list), QStringList{QStringLiteral("Bureau")});

    main_window().tab_panel->setCurrentIndex(books_tab_index);
    click_text(books_tab().book_list, QStringLiteral("Les Misérables"));
    EXPECT_EQ(books_tab().place_line->text(), QString());
    // The book still holds 1, the id of the removed place. Its card line is empty because that id
    // no longer leads to a name, not because the book was changed.
    EXPECT_EQ(query_file(base, QStringLiteral("SELECT rangement FROM livres WHERE id=1")), QStringList{QStringLiteral("1")});
}

} // namespace
