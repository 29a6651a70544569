/*
 * Creates, renames, deletes and browses categories through the window, and compares the dialogs,
 * lists and tree with the rows in the base. Answers are queued before a button is pressed, and the
 * dialogs take them in the order in which they open. The numbering runs through all the tests: a
 * category has an id from 10 up, a sub-category has a number from 10 up inside it, and the
 * sub-category's id is category * 100 + number. Names are stored in capitals for categories and in
 * small letters for sub-categories.
 */
#include "ui/main_frame.h"
#include "browse/books_tab.h"
#include "browse/categories_tab.h"
#include "options/category_management.h"
#include "catalogue/categories.h"
#include "tests/support/app_fixture.h"
#include "tests/support/list_driving.h"
#include "tests/support/sample_base.h"

#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>

namespace {

// Keeps the path of the base, which rows() reads. It must be set before rows() is called, either
// by start() or by a test that prepares its own base.
class CategoriesTest : public AppTest {
protected:
    // Makes the base, with or without the sample rows, before the application opens it. A failed
    // ASSERT leaves this helper only, and the calling test goes on.
    void start(bool sample)
    {
        base = path(QStringLiteral("livres.mir"));
        if (sample)
            make_sample_base(base);
        else
            make_base(base);
        ASSERT_EQ(start_on(base), StartOutcome::running);
        // The management lists and buttons are on the options tab, so it is brought to the front.
        // Tests of another tab switch to it themselves.
        main_window().tab_panel->setCurrentIndex(options_tab_index);
    }
    void press(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    // Reads the base file and not the widgets, so it shows what was really stored. A row comes
    // back as one string with its columns joined by "|", as in "1010|policier noir|10|10".
    QStringList rows(const QString& statement) const { return query_file(base, statement); }
    // last() must not be called on an empty list, so no dialog at all reads as an empty text and a
    // comparison fails in the normal way.
    QString last_message() const { return dialogs.shown().isEmpty() ? QString() : dialogs.shown().last().text; }
    QString last_title() const { return dialogs.shown().isEmpty() ? QString() : dialogs.shown().last().title; }
    QString base;
};

// Flattens the two levels of the tree in display order. Children get two leading spaces, because a
// sub-category such as "10: policier" has the same form as a category such as "10: ROMANS".
QStringList tree_texts()
{
    QStringList texts;
    QTreeWidget* tree = categories_tab().tree;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* node = tree->topLevelItem(i);
        texts << node->text(0);
        for (int j = 0; j < node->childCount(); ++j)
            texts << QStringLiteral("  ") + node->child(j)->text(0);
    }
    return texts;
}

// Clicks a node found by its exact text at any depth. The text must be unique in the tree: with
// none or several matches the helper stops before clicking.
void click_node(const QString& text)
{
    QTreeWidget* tree = categories_tab().tree;
    const QList<QTreeWidgetItem*> found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(found.size(), 1) << text.toStdString();
    // A child of a closed node has no rectangle on screen, so the parent is opened before the
    // position is asked for.
    if (found.first()->parent())
        tree->expandItem(found.first()->parent());
    // The rectangle is relative to the viewport, so the node has to be scrolled into it before its
    // centre can be clicked.
    tree->scrollToItem(found.first());
    // Mouse events of a scrolling view are handled by its viewport, not by the tree widget itself.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(found.first()).center());
}

// An empty base gives the first numbers: category 10, sub-category number 10, id 10 * 100 + 10 =
// 1010. A category is never created alone, so one press asks two questions.
TEST_F(CategoriesTest, the_first_category_of_an_empty_base_is_10_with_sub_category_1010)
{
    start(false);
    dialogs.answer_text(QStringLiteral("romans éternels"));
    dialogs.answer_text(QStringLiteral("Policier NOIR"));
    press(category_management().add_category);
    // Two questions and the closing message.
    ASSERT_EQ(dialogs.shown().size(), 3);
    EXPECT_EQ(dialogs.shown()[0].title, QStringLiteral("Categories"));
    EXPECT_EQ(dialogs.shown()[0].text, QStringLiteral("Quel est le nom de votre nouvelle catégorie ?"));
    EXPECT_EQ(dialogs.shown()[1].title, QStringLiteral("Sous-Categories"));
    EXPECT_EQ(dialogs.shown()[1].text, QStringLiteral("vous devez creéez au oins une sous-catégorie"));
    EXPECT_EQ(last_title(), QStringLiteral("Folian Tome:info"));
    EXPECT_EQ(last_message(),
              QStringLiteral("ROMANS ÉTERNELS fait désormais parti des catégories et policier noir est sa première sous-catégorie"));
    // The capitals include the accented letter: "éternels" is stored as "ÉTERNELS".
    EXPECT_EQ(rows(QStringLiteral("SELECT * FROM categories")), QStringList{QStringLiteral("10|ROMANS ÉTERNELS")});
    // The columns are the id, the name, the number inside the category and the id of that
    // category.
    EXPECT_EQ(rows(QStringLiteral("SELECT * FROM souscategorie")), QStringList{QStringLiteral("1010|policier noir|10|10")});
    // The tree shows the number inside the category, 10, and not the full id 1010.
    EXPECT_EQ(tree_texts(), (QStringList{QStringLiteral("10: ROMANS ÉTERNELS"), QStringLiteral("  10: policier noir")}));
    EXPECT_EQ(texts_of(category_management().category_list), QStringList{QStringLiteral("10: ROMANS ÉTERNELS")});
    EXPECT_EQ(main_window().categories_count->text(), QStringLiteral("Nombre de catégories: 1"));

    // The same name again makes a second category with its own first sub-category.
    dialogs.answer_text(QStringLiteral("romans éternels"));
    dialogs.answer_text(QStringLiteral("autre"));
    press(category_management().add_category);
    EXPECT_EQ(last_message(),
              QStringLiteral("ROMANS ÉTERNELS fait désormais parti des catégories et autre est sa première sous-catégorie"));
    // Names need not be unique. The second category takes the next id, 11, and the two differ by
    // that alone.
    EXPECT_EQ(rows(QStringLiteral("SELECT idc, nomcate FROM categories ORDER BY idc")),
              (QStringList{QStringLiteral("10|ROMANS ÉTERNELS"), QStringLiteral("11|ROMANS ÉTERNELS")}));
    // Numbers start again at 10 in each category: 11 * 100 + 10 = 1110.
    EXPECT_EQ(rows(QStringLiteral("SELECT idsc FROM souscategorie WHERE refmere=11")), QStringList{QStringLiteral("1110")});
}

TEST_F(CategoriesTest, an_empty_answer_stops_the_creation_after_both_questions)
{
    start(false);
    dialogs.answer_text(QString());
    dialogs.answer_text(QStringLiteral("policier"));
    press(category_management().add_category);
    // Still three dialogs: the second question is asked although the first answer was empty, and
    // both answers are judged together afterwards.
    EXPECT_EQ(dialogs.shown().size(), 3);
    EXPECT_EQ(last_title(), QStringLiteral("Folian Tom:infos"));
    EXPECT_EQ(last_message(), QStringLiteral("Vous n'avez pas asisie de catégorie ou de sous-catégorie, l'opération s'arrête"));
    // Nothing is written when one of the two names is missing, so no half-made category remains.
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM categories")), QStringList{QStringLiteral("0")});
}

TEST_F(CategoriesTest, limits_of_99_categories_and_90_sub_categories)
{
    // The base is filled before the application starts, which is why start() is not used: it makes
    // the base and opens it in one go.
    make_base(path(QStringLiteral("livres.mir")));
    // Ids 10 to 108 make 99 categories, the most that a base may hold.
    for (int idc = 10; idc < 109; ++idc)
        exec_on_file(path(QStringLiteral("livres.mir")),
                     QStringLiteral("INSERT INTO categories VALUES (%1, 'C%1')").arg(idc));
    // Numbers 10 to 99 make 90 sub-categories with ids 1010 to 1099. A further one would get
    // number 100 and id 1100, which runs into the hundred that belongs to category 11.
    for (int number = 10; number < 100; ++number)
        exec_on_file(path(QStringLiteral("livres.mir")),
                     QStringLiteral("INSERT INTO souscategorie VALUES (%1, 's', %2, 10)").arg(1000 + number).arg(number));
    base = path(QStringLiteral("livres.mir"));
    ASSERT_EQ(start_on(base), StartOutcome::running);

    dialogs.answer_text(QStringLiteral("une de trop"));
    dialogs.answer_text(QStringLiteral("sous"));
    press(category_management().add_category);
    EXPECT_EQ(last_title(), QStringLiteral("folian tome:info"));
    EXPECT_EQ(last_message(), QStringLiteral("vous avez atteint le maximum de catégories dans cette base"));

    main_window().tab_panel->setCurrentIndex(options_tab_index);
    // Row 0 is category 10, the one that was filled up.
    click_row(category_management().category_list, 0);
    dialogs.answer_text(QStringLiteral("la 91e"));
    press(category_management().add_sub_category);
    EXPECT_EQ(last_title(), QStringLiteral("Folian tome:info"));
    EXPECT_EQ(last_message(), QStringLiteral("Vous avez atteint le maximum de sous-catégorie dans cette catégorie"));
    // Still 90: the refused sub-category was not written.
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM souscategorie")), QStringList{QStringLiteral("90")});
}

TEST_F(CategoriesTest, sub_category_creation_numbers_and_reselects_the_category)
{
    start(true);
    // With no category selected, the press gives a message at once and asks for no name. That
    // message is dialog 0, so the question checked below is dialog 1.
    press(category_management().add_sub_category);
    EXPECT_EQ(last_message(), QStringLiteral("Vous n'avez choisit aucune catégorie mère, impossible de créer une sous-categorie"));

    click_text(category_management().category_list, QStringLiteral("10: ROMANS"));
    EXPECT_EQ(texts_of(category_management().sub_category_list),
              (QStringList{QStringLiteral("10: policier"), QStringLiteral("11: aventure")}));
    dialogs.answer_text(QStringLiteral("Science-Fiction"));
    press(category_management().add_sub_category);
    EXPECT_EQ(dialogs.shown()[1].title, QStringLiteral("Sous-Categorie"));
    EXPECT_EQ(dialogs.shown()[1].text, QStringLiteral("Quel est le nom de votre nouvelle sous-catégorie ?"));
    EXPECT_EQ(last_message(), QStringLiteral("science-fiction fait désormais parti des sous-catégories de la categoire dont la ref est 10"));
    // Numbers 10 and 11 are taken, so the new one is 12 and its id is 10 * 100 + 12 = 1012.
    EXPECT_EQ(rows(QStringLiteral("SELECT * FROM souscategorie WHERE idsc=1012")), QStringList{QStringLiteral("1012|science-fiction|12|10")});
    // The category is selected again after the creation, so the next press works without another
    // click.
    EXPECT_EQ(selected_text(category_management().category_list), QStringLiteral("10: ROMANS"));

    dialogs.answer_text(QString());
    press(category_management().add_sub_category);
    EXPECT_EQ(last_title(), QStringLiteral("Folian Tom:infos"));
    EXPECT_EQ(last_message(), QStringLiteral("Vous n'avez pas saisie de sous-catégorie, l'opération s'arrête"));
}

// Goes through the refusals one by one, then through the deletions that are allowed. The order
// matters, because dialogs are counted from the start of the test.
TEST_F(CategoriesTest, deletions_refused_while_books_remain_or_for_the_last_sub_category)
{
    start(true);
    exec_on_file(base, QStringLiteral("INSERT INTO categories VALUES (12, 'VIDE')"));
    // Sub-category 1210 is the only one of category 12, and 1012 is a third one in category 10.
    // Neither has a book.
    exec_on_file(base, QStringLiteral("INSERT INTO souscategorie VALUES (1210, 'seule', 10, 12), (1011 + 1, 'libre', 12, 10)"));
    // These rows were written while the application was running. It is stopped and started again
    // so that its lists are filled with them.
    shutdown_application();
    ASSERT_EQ(start_on(base), StartOutcome::running);
    main_window().tab_panel->setCurrentIndex(options_tab_index);
    const CategoryManagement& m = category_management();

    press(m.delete_category);
    EXPECT_EQ(last_message(), QStringLiteral("Aucune catégorie n'est selectionné, la suppression est impossible"));
    press(m.delete_sub_category);
    EXPECT_EQ(last_message(), QStringLiteral("Aucune sous-catégorie n'est selectionné, la suppression est impossible"));

    click_text(m.category_list, QStringLiteral("10: ROMANS"));
    // The question comes before the check for books, so the refusal is reached only after a yes.
    dialogs.answer_yes();
    press(m.delete_category);
    // The two refusals above are dialogs 0 and 1, so the question is dialog 2.
    EXPECT_EQ(dialogs.shown()[2].title, QStringLiteral("Folian tome:Demande"));
    EXPECT_EQ(dialogs.shown()[2].text, QStringLiteral("êtes vous certain de vouloir supprimer la categorie nommée 10: ROMANS"));
    // No is the default button, so that pressing Enter without reading deletes nothing.
    EXPECT_TRUE(dialogs.shown()[2].no_by_default);
    EXPECT_EQ(last_title(), QStringLiteral("Folian Tome:Info"));
    EXPECT_EQ(last_message(), QStringLiteral("Il reste des livres dans la catégorie que vous voulez supprimer. Modifier ces "
                                             "livres avant de pouvoir supprimer cette catégorie."));

    // The category comes first, because its selection fills the list from which the sub-category
    // is picked.
    click_text(m.category_list, QStringLiteral("10: ROMANS"));
    click_text(m.sub_category_list, QStringLiteral("10: policier"));
    dialogs.answer_yes();
    press(m.delete_sub_category);
    EXPECT_EQ(last_message(), QStringLiteral("Il reste des livres dans la sous-catégorie que vous voulez supprimer. Modifier "
                                             "ces livres avant de pouvoir supprimer cette sous-catégorie."));

    // No book stands in the way here. The refusal keeps the rule that a category has at least one
    // sub-category, the same rule that makes creation ask for both names.
    click_text(m.category_list, QStringLiteral("12: VIDE"));
    click_text(m.sub_category_list, QStringLiteral("10: seule"));
    dialogs.answer_yes();
    press(m.delete_sub_category);
    // The closing message is the last dialog, so the question stands just before it.
    EXPECT_EQ(dialogs.shown()[dialogs.shown().size() - 2].text,
              QStringLiteral("êtes vous certain de vouloir supprimer la sous-categorie nommée 10: seule"));
    EXPECT_TRUE(dialogs.shown()[dialogs.shown().size() - 2].no_by_default);
    EXPECT_EQ(last_title(), QStringLiteral("Folian tome:info"));
    EXPECT_EQ(last_message(), QStringLiteral("Cette sous-categorie est la derniere de la catégorie, il n'est pas possible de la supprimer"));

    // A free sub-category and an empty category go.
    click_text(m.category_list, QStringLiteral("10: ROMANS"));
    // This one has no book and leaves two others in category 10, so both rules allow it to go.
    click_text(m.sub_category_list, QStringLiteral("12: libre"));
    dialogs.answer_yes();
    press(m.delete_sub_category);
    EXPECT_EQ(last_message(), QStringLiteral("la suppression a été effectuée"));
    click_text(m.category_list, QStringLiteral("12: VIDE"));
    dialogs.answer_no();
    press(m.delete_category);
    // After a no the row is still there.
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM categories WHERE idc=12")), QStringList{QStringLiteral("1")});
    click_text(m.category_list, QStringLiteral("12: VIDE"));
    dialogs.answer_yes();
    press(m.delete_category);
    EXPECT_EQ(last_message(), QStringLiteral("la suppression a été effectuée"));
    // Deleting the category also removed 1210, which could not be deleted on its own as the last
    // one. The second condition covers 1012, deleted earlier.
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM souscategorie WHERE refmere=12 OR idsc=1012")), QStringList{QStringLiteral("0")});
    EXPECT_FALSE(tree_texts().contains(QStringLiteral("12: VIDE")));
}

// A rename changes names only. Ids stay as they are, so books keep pointing at their category and
// their cards show the new name.
TEST_F(CategoriesTest, renaming_shows_on_cards_and_tree_and_keeps_references)
{
    start(true);
    const CategoryManagement& m = category_management();
    press(m.rename_category);
    EXPECT_EQ(last_message(), QStringLiteral("choisissez dans la liste la catégorie dont vous désirez changer le nom."));
    click_text(m.category_list, QStringLiteral("10: ROMANS"));
    dialogs.answer_text(QStringLiteral("fictions"));
    press(m.rename_category);
    EXPECT_EQ(dialogs.shown()[1].text, QStringLiteral("Quel est lenouveau nom que vous voulez donner à cette catégorie ?"));
    EXPECT_EQ(last_message(), QStringLiteral("FICTIONS est le nouveau nom de la categorie dont la référence est 10"));

    // The list already carries the new name, so the row has to be looked for under it.
    click_text(m.category_list, QStringLiteral("10: FICTIONS"));
    // A selected category is not enough here: with no sub-category chosen the rename is refused.
    press(m.rename_sub_category);
    EXPECT_EQ(last_message(), QStringLiteral("choisissez dans la liste la sous-catégorie dont vous désirez changer le nom."));
    click_text(m.sub_category_list, QStringLiteral("10: policier"));
    dialogs.answer_text(QStringLiteral("Polar"));
    press(m.rename_sub_category);
    EXPECT_EQ(dialogs.shown()[dialogs.shown().size() - 2].text,
              QStringLiteral("Quel est lenouveau nom que vous voulez donner à cette Sous-catégorie ?"));
    EXPECT_EQ(last_message(), QStringLiteral("polar est le nouveau nom de la souscategorie dont la référence est 1010"));
    EXPECT_TRUE(tree_texts().contains(QStringLiteral("10: FICTIONS")));
    // The two leading spaces come from tree_texts() and mark a child.
    EXPECT_TRUE(tree_texts().contains(QStringLiteral("  10: polar")));

    main_window().tab_panel->setCurrentIndex(books_tab_index);
    click_text(books_tab().book_list, QStringLiteral("Les Misérables"));
    // The numbers are the same as before the rename, and only the two names have changed.
    EXPECT_EQ(books_tab().reference_line->text(), QStringLiteral("1010-0007: FICTIONS/polar"));
}

TEST_F(CategoriesTest, a_category_node_lists_all_its_sub_categories_and_a_sub_category_node_its_own)
{
    start(true);
    main_window().tab_panel->setCurrentIndex(categories_tab_index);
    const CategoriesTab& tab = categories_tab();
    EXPECT_EQ(tree_texts(), (QStringList{QStringLiteral("10: ROMANS"), QStringLiteral("  10: policier"),
                                         QStringLiteral("  11: aventure"), QStringLiteral("11: ESSAIS"),
                                         QStringLiteral("  10: histoire")}));
    // A category node gathers the books of its sub-categories, here the four books of policier and
    // aventure together.
    click_node(QStringLiteral("10: ROMANS"));
    EXPECT_EQ(tab.name_line->text(), QStringLiteral("ROMANS"));
    EXPECT_EQ(tab.second_line->text(), QStringLiteral("Toutes les sous-catégories"));
    EXPECT_EQ(texts_of(tab.books), (QStringList{QStringLiteral("La Reine Margot"), QStringLiteral("Les Misérables"),
                                                QStringLiteral("Les Trois Mousquetaires"), QStringLiteral("Notre-Dame de Paris")}));
    // Each author once, co-authors included.
    EXPECT_EQ(texts_of(tab.authors), (QStringList{QStringLiteral("Dumas Alexandre"), QStringLiteral("Hugo Victor"),
                                                  QStringLiteral("Maquet Auguste")}));
    // Four books but two names: a publisher is listed once, however many of the books are its own.
    EXPECT_EQ(texts_of(tab.publishers), (QStringList{QStringLiteral("Gallimard"), QStringLiteral("Hachette")}));

    // For a sub-category the first line still names its category, and the list shrinks from four
    // books to the two of its own.
    click_node(QStringLiteral("11: aventure"));
    EXPECT_EQ(tab.name_line->text(), QStringLiteral("ROMANS"));
    EXPECT_EQ(tab.second_line->text(), QStringLiteral("aventure"));
    EXPECT_EQ(texts_of(tab.books), (QStringList{QStringLiteral("La Reine Margot"), QStringLiteral("Les Trois Mousquetaires")}));

    // Jump to a publisher: its tab opens, the source list loses its selection.
    click_text(tab.publishers, QStringLiteral("Hachette"));
    EXPECT_EQ(main_window().tab_panel->currentIndex(), publishers_tab_index);
    EXPECT_FALSE(has_selection(tab.publishers));
}

// Id 1010 is also what the first sub-category of category 10 gets, so the size of an id cannot
// tell the two kinds of node apart. Code that took ids above 1009 for sub-categories would fail
// here.
TEST_F(CategoriesTest, a_category_id_above_1009_is_still_a_category)
{
    make_base(path(QStringLiteral("livres.mir")));
    base = path(QStringLiteral("livres.mir"));
    exec_on_file(base, QStringLiteral("INSERT INTO categories VALUES (1010, 'GRANDE')"));
    // The usual sum holds for large ids too: 1010 * 100 + 10 = 101010.
    exec_on_file(base, QStringLiteral("INSERT INTO souscategorie VALUES (101010, 'fille', 10, 1010)"));
    exec_on_file(base, QStringLiteral("INSERT INTO livres (id, titre, categorie, souscategorie) VALUES (1, 'Unique', 1010, 101010)"));
    ASSERT_EQ(start_on(base), StartOutcome::running);
    main_window().tab_panel->setCurrentIndex(categories_tab_index);
    click_node(QStringLiteral("1010: GRANDE"));
    EXPECT_EQ(categories_tab().name_line->text(), QStringLiteral("GRANDE"));
    EXPECT_EQ(categories_tab().second_line->text(), QStringLiteral("Toutes les sous-catégories"));
    EXPECT_EQ(texts_of(categories_tab().books), QStringList{QStringLiteral("Unique")});
}

} // namespace
