/*
 * Presses the delete button of the main window on a sample base and checks what follows in three
 * places: the questions and messages shown, the rows left in the file, and the widgets. Answers
 * are queued in dialogs before the press, in the order the questions are expected. A test that
 * needs other rows writes them straight into the file, then restarts or reloads if the application
 * has to read them first. Some tests make the base refuse the deletion, by a trigger or by a lock
 * held elsewhere, and check that the failure is said.
 */
#include "ui/app_state.h"
#include "ui/main_frame.h"
#include "browse/authors_tab.h"
#include "browse/books_tab.h"
#include "browse/publishers_tab.h"
#include "loans/loans_model.h"
#include "loans/loans_tab.h"
#include "ui/reload.h"
#include "tests/support/app_fixture.h"
#include "tests/support/base_files.h"
#include "catalogue/base.h"
#include "tests/support/list_driving.h"
#include "tests/support/sample_base.h"

#include <QLabel>
#include <QTableView>
#include <QPushButton>

namespace {

// The tests count on the rows of the sample base: five books, four authors, three publishers and
// two categories until a test changes them. Zola is author 4 and L'Assommoir, his only book, is
// book 4.
class DeleteBookTest : public SampleAppTest {
protected:
    // Selects a book and presses the delete button of the bottom bar.
    void delete_with_button(const QString& title)
    {
        // The click makes the title the current book, which is what the button deletes. With no
        // current book the button is disabled, as the first test checks after its deletion.
        click_text(books_tab().book_list, title);
        QTest::mouseClick(main_window().delete_button, Qt::LeftButton);
    }
    // Starts the application again on the same file, so that it reads rows changed behind its back
    // by exec_on_file. It returns void because ASSERT_EQ can only be used in such a function.
    void restart()
    {
        shutdown_application();
        ASSERT_EQ(start_on(base), StartOutcome::running);
    }
    // Reads the file itself rather than the widgets, so a test sees what was really stored. Values
    // come back as text, hence counts compared with "5".
    QStringList rows(const QString& statement) const { return query_file(base, statement); }
};

// Title of the question about the book only. The questions about an author and a publisher write
// theirs with other capitals and spacing, so those tests spell them out.
const QString book_question_title = QStringLiteral("Folian tome:Demande");

// A single question is expected here: after this deletion neither the author nor the publisher is
// left without a book, so the counters of both are not at stake.
TEST_F(DeleteBookTest, counters_after_start_and_after_a_deletion)
{
    const MainWindow& w = main_window();
    EXPECT_EQ(w.books_count->text(), QStringLiteral("Nombre de livres: 5"));
    EXPECT_EQ(w.authors_count->text(), QStringLiteral("Nombre d'auteurs: 4"));
    EXPECT_EQ(w.publishers_count->text(), QStringLiteral("Nombre d'editeurs: 3"));
    EXPECT_EQ(w.categories_count->text(), QStringLiteral("Nombre de catégories: 2"));

    dialogs.answer_yes();
    delete_with_button(QStringLiteral("Notre-Dame de Paris"));
    ASSERT_EQ(dialogs.shown().size(), 1);
    EXPECT_EQ(dialogs.shown()[0].title, book_question_title);
    EXPECT_EQ(dialogs.shown()[0].text, QStringLiteral("Etes-vous certain de vouloir supprimer le livre: 'Notre-Dame de "
                                                      "Paris' ? Cette action est définitive !"));
    EXPECT_TRUE(dialogs.shown()[0].no_by_default); // Return alone never deletes
    EXPECT_EQ(w.books_count->text(), QStringLiteral("Nombre de livres: 4"));
    EXPECT_EQ(row_of_text(books_tab().book_list, QStringLiteral("Notre-Dame de Paris")), -1);
    EXPECT_EQ(books_tab().title->text(), QString());
    // Two spaces: the one that ends the prefix, then the one an empty name still shows, as on the
    // author card checked below.
    EXPECT_EQ(books_tab().author_line->text(), QStringLiteral("par  "));
    // 0 means that no book is chosen: the deletion does not move on to a neighbouring book, and
    // the cards of the other tabs are emptied with it.
    EXPECT_EQ(app_state().current_book, 0);
    EXPECT_FALSE(w.delete_button->isEnabled());
    EXPECT_EQ(authors_tab().name->text(), QStringLiteral(" "));
    EXPECT_EQ(row_count(authors_tab().written_books), 0);
    EXPECT_EQ(row_count(publishers_tab().published_books), 0);
    EXPECT_EQ(row_count(publishers_tab().published_authors), 0);
    EXPECT_EQ(w.version_label->text(), QStringLiteral("version de la base: 2.00"));
}

// L'Assommoir is Zola's last book, so a yes would lead to a second question. The single dialog
// shows that a no ends the whole sequence.
TEST_F(DeleteBookTest, no_to_the_first_question_changes_nothing)
{
    dialogs.answer_no();
    delete_with_button(QStringLiteral("L'Assommoir"));
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM livres")), QStringList{QStringLiteral("5")});
    EXPECT_EQ(dialogs.shown().size(), 1);
}

TEST_F(DeleteBookTest, the_last_book_of_an_author_offers_the_author_and_no_keeps_him)
{
    // The answers are used in order: yes deletes the book, no keeps the author.
    dialogs.answer_yes();
    dialogs.answer_no();
    delete_with_button(QStringLiteral("L'Assommoir"));
    ASSERT_EQ(dialogs.shown().size(), 2);
    EXPECT_EQ(dialogs.shown()[1].title, QStringLiteral("folian tome:Demande"));
    EXPECT_EQ(dialogs.shown()[1].text,
              QStringLiteral("il n'y a plus de livre écrit par Émile Zola, voulez-vous supprimer cet auteur ?"));
    // The column nom holds the family name alone, while the question above joins first name and
    // family name.
    EXPECT_EQ(rows(QStringLiteral("SELECT nom FROM auteur WHERE id=4")), QStringList{QStringLiteral("Zola")});
    // Gallimard still has books: no question about it.
    show_author_card(4);
    // An author kept without books can still be shown: his card opens with an empty list.
    EXPECT_EQ(row_count(authors_tab().written_books), 0);
}

TEST_F(DeleteBookTest, co_author_and_publisher_without_other_book_are_offered_and_deleted_on_yes)
{
    // Make Hachette's only book the one with a co-author, and Maquet's only book too.
    exec_on_file(base, QStringLiteral("UPDATE livres SET edition=1 WHERE id=5"));
    // 0 stands for no co-author. Without this change book 3 would still count for Maquet and the
    // question about him would not come.
    exec_on_file(base, QStringLiteral("UPDATE livres SET coauteur=0 WHERE id=3"));
    restart();
    dialogs.answer_yes(); // the book
    dialogs.answer_yes(); // the co-author (Dumas still has La Reine Margot: no question about him)
    dialogs.answer_yes(); // the publisher
    delete_with_button(QStringLiteral("Les Trois Mousquetaires"));
    ASSERT_EQ(dialogs.shown().size(), 3);
    EXPECT_EQ(dialogs.shown()[1].text,
              QStringLiteral("il n'y a plus de livre écrit par Auguste Maquet, voulez-vous supprimer cet auteur ?"));
    EXPECT_EQ(dialogs.shown()[2].title, QStringLiteral("folian tome: Demande"));
    EXPECT_EQ(dialogs.shown()[2].text,
              QStringLiteral("il n'y a plus de livre édité par Hachette, voulez vous supprimer cet éditeur ?"));
    EXPECT_TRUE(dialogs.shown()[1].no_by_default && dialogs.shown()[2].no_by_default);
    // Author 3 is Maquet and publisher 2 is Hachette. One row less in each table gives the
    // counters below: 4 - 1 = 3 authors and 3 - 1 = 2 publishers.
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM auteur WHERE id=3")), QStringList{QStringLiteral("0")});
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM editeur WHERE id=2")), QStringList{QStringLiteral("0")});
    EXPECT_EQ(main_window().authors_count->text(), QStringLiteral("Nombre d'auteurs: 3"));
    EXPECT_EQ(main_window().publishers_count->text(), QStringLiteral("Nombre d'editeurs: 2"));
}

TEST_F(DeleteBookTest, an_author_who_co_wrote_another_book_is_not_offered)
{
    // Book 3 now names Maquet (3) as author and author 2 as co-author. The single question below
    // shows that a credit in either column is enough for a writer not to be offered.
    exec_on_file(base, QStringLiteral("UPDATE livres SET auteur=3, coauteur=2 WHERE id=3"));
    restart();
    dialogs.answer_yes();
    delete_with_button(QStringLiteral("Les Trois Mousquetaires"));
    EXPECT_EQ(dialogs.shown().size(), 1);
}

TEST_F(DeleteBookTest, a_lent_book_goes_with_its_loans)
{
    // Book 1 gets two loans, one with pretdateB set and one where it is NULL; both must go, and
    // the loan of book 5 must stay. There is no restart, so the deletion has to find the loans in
    // the file.
    exec_on_file(base, QStringLiteral("INSERT INTO pret (pretidlivre, pretnom, pretdateA, pretdateB, pretdateC) VALUES "
                                      "(1, 'A', 0, 10, 0), (1, 'B', 20, NULL, 20), (5, 'C', 0, NULL, 0)"));
    dialogs.answer_yes();
    delete_with_button(QStringLiteral("Les Misérables"));
    EXPECT_EQ(rows(QStringLiteral("SELECT pretidlivre FROM pret")), QStringList{QStringLiteral("5")});
}

TEST_F(DeleteBookTest, an_author_who_could_not_be_deleted_is_said)
{
    // RAISE(ABORT) makes each DELETE on auteur fail with this text, which the message repeats as
    // its detail. The table livres has no such trigger, so the book itself goes and only the
    // second step fails.
    exec_on_file(base, QStringLiteral("CREATE TRIGGER refuse BEFORE DELETE ON auteur BEGIN SELECT RAISE(ABORT, 'refusé'); END"));
    dialogs.answer_yes();
    dialogs.answer_yes();
    delete_with_button(QStringLiteral("L'Assommoir"));
    // informs() holds the plain messages without the questions: two questions were answered here
    // and it still counts one.
    ASSERT_EQ(dialogs.informs().size(), 1);
    EXPECT_EQ(dialogs.informs()[0].text, QStringLiteral("L'auteur n'a pas été supprimé. La base a refusé l'opération (détail : refusé)."));
    EXPECT_EQ(rows(QStringLiteral("SELECT nom FROM auteur WHERE id=4")), QStringList{QStringLiteral("Zola")});
}

TEST_F(DeleteBookTest, a_book_that_could_not_be_deleted_keeps_its_loans_author_and_publisher)
{
    // The loan belongs to L'Assommoir, book 4, so there is something to lose if the deletion stops
    // halfway.
    exec_on_file(base, QStringLiteral("INSERT INTO pret (pretidlivre, pretnom, pretdateA, pretdateB, pretdateC) VALUES (4, 'A', 0, NULL, 0)"));
    exec_on_file(base, QStringLiteral("CREATE TRIGGER refuse BEFORE DELETE ON livres BEGIN SELECT RAISE(ABORT, 'refusé'); END"));
    dialogs.answer_yes();
    delete_with_button(QStringLiteral("L'Assommoir"));
    // It is said, and no question about its author or publisher follows.
    ASSERT_EQ(dialogs.shown().size(), 2);
    EXPECT_EQ(dialogs.shown()[1].text, QStringLiteral("Le livre n'a pas été supprimé. La base a refusé l'opération (détail : refusé)."));
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM livres")), QStringList{QStringLiteral("5")});
    // The loan is still there although the book was refused: the book and its loans go together or
    // not at all.
    EXPECT_EQ(rows(QStringLiteral("SELECT pretnom FROM pret WHERE pretidlivre=4")), QStringList{QStringLiteral("A")});
}

// Held by another program past the busy timeout: the deletion that did not happen is said, and
// what is on screen stays (the base is neither empty nor of unknown version).
TEST_F(DeleteBookTest, a_base_held_elsewhere_deletes_nothing_and_keeps_the_lists_on_screen)
{
    // An attempt on a held base waits this long before it gives up, so a short wait keeps the test
    // quick. The last lines set 5000 for what runs afterwards.
    set_busy_timeout_ms(100);
    ASSERT_TRUE(open_current_base(base));
    // Gives the loans list a row, so that the later check that it keeps its rows does not pass on
    // an empty list.
    exec_on_file(base, QStringLiteral("INSERT INTO pret (pretidlivre, pretnom, pretdateA, pretdateB, pretdateC) VALUES (1, 'Paul', 0, NULL, 0)"));
    refresh_loans_list();
    const QString books_count = main_window().books_count->text();
    const QString version = main_window().version_label->text();
    const int books = row_count(books_tab().book_list);
    const int authors = row_count(authors_tab().author_list);
    ASSERT_EQ(version, QStringLiteral("version de la base: 2.00"));
    // In SQLite an immediate transaction blocks other writers but lets them read, while an
    // exclusive one on a rollback journal blocks reading too. The two turns thus cover a failure
    // after the question and one before it.
    for (const QString& begin : {QStringLiteral("BEGIN IMMEDIATE"), QStringLiteral("BEGIN EXCLUSIVE")}) {
        SCOPED_TRACE(begin.toStdString());
        // The book is chosen before the lock is taken, because its card is read from the base.
        // This is also why delete_with_button, which selects and presses in one go, is not used
        // here.
        click_text(books_tab().book_list, QStringLiteral("L'Assommoir"));
        // Holds the lock until the end of this turn of the loop, so the next turn can select its
        // book again.
        HeldBase other_program(base, begin);
        dialogs.clear();
        if (begin == QStringLiteral("BEGIN IMMEDIATE"))
            dialogs.answer_yes(); // the book can still be read, so the question comes first
        QTest::mouseClick(main_window().delete_button, Qt::LeftButton);
        ASSERT_EQ(dialogs.informs().size(), 1);
        EXPECT_EQ(dialogs.informs()[0].text,
                  QStringLiteral("Le livre n'a pas été supprimé. La base est utilisée par un autre programme."));

        dialogs.clear();
        // Opening succeeds even while the base is held; it is the reload that meets the lock and
        // reports it.
        ASSERT_TRUE(open_current_base(base));
        reload_all_lists();
        if (begin == QStringLiteral("BEGIN EXCLUSIVE")) {
            ASSERT_EQ(dialogs.informs().size(), 1);
            EXPECT_EQ(dialogs.informs()[0].text, QStringLiteral("La base est utilisée par un autre programme. Les listes "
                                                                 "affichées n'ont pas été relues. Réessayez dans un instant."));
            // Another book chosen meanwhile: the card shown stays whole rather than blank.
            const QString title = books_tab().title->text();
            click_text(books_tab().book_list, QStringLiteral("Les Misérables"));
            // Messages add up since the last clear: 1 for the lists, 2 with the card, 3 with the
            // loans.
            ASSERT_EQ(dialogs.informs().size(), 2);
            EXPECT_EQ(dialogs.informs()[1].text, QStringLiteral("La base est utilisée par un autre programme. La fiche "
                                                                 "affichée n'a pas été relue. Réessayez dans un instant."));
            EXPECT_EQ(books_tab().title->text(), title);
            EXPECT_FALSE(title.isEmpty());
            // The loans list keeps its rows and its count.
            const QString loans_count = loans_tab().count_label->text();
            const int loans = loans_tab().loans->rowCount();
            refresh_loans_list();
            ASSERT_EQ(dialogs.informs().size(), 3);
            EXPECT_EQ(dialogs.informs()[2].text, QStringLiteral("La base est utilisée par un autre programme. La liste "
                                                                 "des prêts n'a pas été relue. Réessayez dans un instant."));
            EXPECT_EQ(loans_tab().count_label->text(), loans_count);
            EXPECT_EQ(loans_tab().loans->rowCount(), loans);
            EXPECT_GT(loans, 0);
        }
        // Checked in both turns: after an immediate lock the lists were read again and are equal,
        // after an exclusive one they were left as they were.
        EXPECT_EQ(main_window().version_label->text(), version);
        EXPECT_EQ(main_window().books_count->text(), books_count);
        EXPECT_EQ(row_count(books_tab().book_list), books);
        EXPECT_EQ(row_count(authors_tab().author_list), authors);
    }
    set_busy_timeout_ms(5000);
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM livres")), QStringList{QStringLiteral("5")});
}

TEST_F(DeleteBookTest, reload_counts_and_lists_follow_the_base)
{
    exec_on_file(base, QStringLiteral("INSERT INTO categories VALUES (12, 'BD')"));
    exec_on_file(base, QStringLiteral("INSERT INTO auteur (id, nom, prenom) VALUES (5, 'Abc', 'Zed')"));
    reload_all_lists();
    EXPECT_EQ(main_window().categories_count->text(), QStringLiteral("Nombre de catégories: 3"));
    // The new author has the highest id and yet comes first, so the list is sorted by name. It
    // writes the family name first, unlike the questions.
    EXPECT_EQ(text_at(authors_tab().author_list, 0), QStringLiteral("Abc Zed"));
    EXPECT_EQ(id_at(authors_tab().author_list, 0), 5);
    EXPECT_FALSE(has_selection(books_tab().book_list));
}

} // namespace
