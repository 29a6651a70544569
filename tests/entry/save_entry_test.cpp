/*
 * Checks what saving the entry form does: which fields it refuses and how it marks them, when it
 * asks about a picked record that was edited, and which rows it writes. The fixture opens an empty
 * form before each test; fill_minimal() gives it the required fields, the test alters the point of
 * interest and presses save. Results are read from the dialogs shown, from the form's texts and
 * colours, and from the base through rows(). An accepted save closes the form, a refused or failed
 * one leaves it open, and tests that save several times depend on this.
 */
#include "ui/main_frame.h"
#include "browse/books_tab.h"
#include "entry/entry_window.h"
#include "entry/save_entry.h"
#include "platform/clock.h"
#include "catalogue/base.h"
#include "tests/support/base_files.h"
#include "tests/support/app_fixture.h"
#include "tests/support/entry_driving.h"
#include "tests/support/list_driving.h"
#include "tests/support/sample_base.h"

#include <QLabel>
#include <QPushButton>
#include <QSqlQuery>
#include <thread>

namespace {

using namespace entry_messages;

class SaveEntryTest : public SampleAppTest {
protected:
    // The base class comes first, because it has to bring up the application before the main
    // window's button can be clicked.
    void SetUp() override
    {
        SampleAppTest::SetUp();
        QTest::mouseClick(main_window().new_button, Qt::LeftButton);
    }
    // The least a new book needs.
    void fill_minimal(const QString& title = QStringLiteral("NOUVEAU"))
    {
        EntryWindow& e = entry_window();
        e.title->setText(title);
        choose(e.storage_choice, QStringLiteral("Salon"));
        choose(e.category_choice, QStringLiteral("10: ROMANS"));
        choose(e.sub_category_choice, QStringLiteral("10: policier"));
        e.author.name->setText(QStringLiteral("Verne"));
        e.author.first_name->setText(QStringLiteral("Jules"));
        e.publisher.name->setText(QStringLiteral("Hetzel"));
    }
    // One string for each row, with the columns joined by "|".
    QStringList rows(const QString& statement) const { return query_file(base, statement); }
    // The text of the latest message, or an empty string if there was none, so it can also be used
    // in the output of a failed check.
    QString last_report() const { return dialogs.informs().isEmpty() ? QString() : dialogs.informs().last().text; }
};

// Follows one book from the form to three linked rows, then checks the main window it returns to.
TEST_F(SaveEntryTest, a_complete_new_book_is_stored_and_shown)
{
    fill_minimal();
    EntryWindow& e = entry_window();
    e.year->setText(QStringLiteral("1870"));
    e.isbn->setText(QStringLiteral("978-2"));
    e.author.birth->setText(QStringLiteral("08/02/1828"));
    e.publisher.postal_code->setText(QStringLiteral("01000"));
    e.publisher.foundation_year->setText(QStringLiteral("1837"));
    press_save();
    EXPECT_TRUE(dialogs.shown().isEmpty());
    EXPECT_FALSE(e.window->isVisible());
    EXPECT_TRUE(main_window().window->isVisible());
    // The sub-category 1010 already holds numbers 7 and 8, so the new book gets 9. The last two
    // columns say that there is no co-author (0) and no cover. The year is typed as text but
    // stored as an integer.
    EXPECT_EQ(rows(QStringLiteral("SELECT titre, sortie, typeof(sortie), isbn, rangement, categorie, souscategorie, "
                                  "classement, coauteur, image IS NULL FROM livres WHERE titre='NOUVEAU'")),
              QStringList{QStringLiteral("NOUVEAU|1870|integer|978-2|1|10|1010|9|0|1")});
    EXPECT_EQ(rows(QStringLiteral("SELECT nom, prenom, naissance, mort FROM auteur WHERE nom='Verne'")),
              QStringList{QStringLiteral("Verne|Jules|08/02/1828|")});
    // The postal code is stored as an integer too, so 01000 is read back as 1000.
    EXPECT_EQ(rows(QStringLiteral("SELECT codepostal, typeof(codepostal), annefondation, typeof(annefondation) FROM editeur "
                                  "WHERE nomediteur='Hetzel'")),
              QStringList{QStringLiteral("1000|integer|1837|integer")});
    // The book is linked to the rows just written.
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM livres JOIN auteur ON auteur.id=livres.auteur JOIN editeur ON "
                                  "editeur.id=livres.edition WHERE titre='NOUVEAU' AND nom='Verne' AND nomediteur='Hetzel'")),
              QStringList{QStringLiteral("1")});
    // Back on the main window: lists reloaded, the first book selected and shown, the form empty.
    EXPECT_EQ(main_window().books_count->text(), QStringLiteral("Nombre de livres: 6"));
    EXPECT_EQ(selected_row(books_tab().book_list), 0);
    EXPECT_TRUE(main_window().modify_button->isEnabled());
    EXPECT_EQ(books_tab().title->text(), text_at(books_tab().book_list, 0));
    EXPECT_TRUE(e.title->text().isEmpty());
    // The form is cleared and its title field has its usual colour again, so the next book starts
    // from a fresh form.
    EXPECT_EQ(colour_of(e.title), QColor(16, 62, 251));
}

// All missing fields are gathered into one message, in a fixed order and with a carriage return
// after each line. Optional fields such as the ISBN are not in it.
TEST_F(SaveEntryTest, empty_form_reports_every_required_field)
{
    press_save();
    ASSERT_EQ(dialogs.informs().size(), 1);
    EXPECT_EQ(dialogs.informs()[0].title, QStringLiteral("FOlian tome:Info"));
    EXPECT_EQ(last_report(), QStringLiteral("Votre saisie comporte les erreurs suivantes: \r"
                                            " - Vous n'avez pas saisit de titre.\r"
                                            " - Vous n'avez pas saisie de lieu de rangement.\r"
                                            " - Vous n'avez pas saisie de catégorie.\r"
                                            " - Vous n'avez pas saisie de sous-catégorie.\r"
                                            " - Vous n'avez pas saisit de nom d'auteur.\r"
                                            " - Vous n'avez pas saisit de prénom d'auteur.\r"
                                            " - Vous n'avez pas saisit d'éditeur.\r"));
    const EntryWindow& e = entry_window();
    // A refused field has its content replaced by the marker and takes the error colour; a field
    // that passed, like the ISBN below, takes the valid one.
    EXPECT_EQ(e.title->text(), error_marker);
    EXPECT_EQ(colour_of(e.title), error_colour);
    EXPECT_EQ(e.author.name->text(), error_marker);
    EXPECT_EQ(colour_of(e.isbn), valid_colour);
    EXPECT_TRUE(e.window->isVisible());
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM livres")), QStringList{QStringLiteral("5")});

    // The markers fail again on a second save.
    dialogs.clear();
    // The title now holds the marker text and is no longer empty, so the check has to treat the
    // marker as missing input; otherwise a second press would store it as the title.
    press_save();
    EXPECT_TRUE(last_report().contains(QStringLiteral(" - Vous n'avez pas saisit de titre.\r")));

    // "Annuler" leaves nothing behind.
    QTest::mouseClick(e.cancel_button, Qt::LeftButton);
    EXPECT_FALSE(e.window->isVisible());
    EXPECT_TRUE(e.title->text().isEmpty());
    // Each page has its own usual colour, so cancelling has to restore three different ones rather
    // than a common default.
    EXPECT_EQ(colour_of(e.title), QColor(16, 62, 251));
    EXPECT_TRUE(e.author.name->text().isEmpty());
    EXPECT_EQ(colour_of(e.author.name), QColor(146, 19, 9));
    EXPECT_EQ(colour_of(e.publisher.name), QColor(147, 66, 251));
}

// Both years follow the same rule, so each case is typed into both fields and the two are expected
// to pass or fail together.
TEST_F(SaveEntryTest, years_of_release_and_foundation)
{
    struct Case {
        const char* typed;
        bool accepted;
    };
    // Both limits are included: 1000 passes and 999 does not, 2013 passes and 2014 does not. The
    // upper limit is the current year, so the test needs a clock that stands in 2013. An empty
    // year is allowed.
    const Case cases[] = {{"999", false}, {"1000", true}, {"2013", true}, {"2014", false}, {"", true}};
    for (const Case& c : cases) {
        dialogs.clear();
        // A refused case leaves the form open with markers in it, so it is emptied before the next
        // one.
        reset_entry_form();
        // The typed year becomes part of the title, so that the queries after the loop can find
        // each book. The empty case gives "ANNEE " with a space at the end.
        fill_minimal(QStringLiteral("ANNEE %1").arg(QString::fromUtf8(c.typed)));
        entry_window().year->setText(QString::fromUtf8(c.typed));
        entry_window().publisher.foundation_year->setText(QString::fromUtf8(c.typed));
        press_save();
        if (c.accepted) {
            EXPECT_TRUE(dialogs.informs().isEmpty()) << c.typed << last_report().toStdString();
            // An accepted save went back to the main window, so the form has to be opened again
            // for the next case.
            QTest::mouseClick(main_window().new_button, Qt::LeftButton);
            continue;
        }
        EXPECT_EQ(entry_window().year->text(), error_marker) << c.typed;
        EXPECT_EQ(colour_of(entry_window().year), error_colour);
        EXPECT_EQ(entry_window().publisher.foundation_year->text(), error_marker);
        EXPECT_TRUE(last_report().contains(QStringLiteral(
            " - Votre année d'édition est erronée, elle doit se situer entre l'an 1000 et l'année actuelle.\r")));
        EXPECT_TRUE(last_report().contains(QStringLiteral(
            " - l'année de fondation du l'editeur est fausse. Elle doit se situer entre l'an 1000 et l'année actuelle.\r")));
    }
    // An empty year is stored as empty text, neither NULL nor 0.
    EXPECT_EQ(rows(QStringLiteral("SELECT sortie, typeof(sortie) FROM livres WHERE titre='ANNEE '")),
              QStringList{QStringLiteral("|text")});
    EXPECT_EQ(rows(QStringLiteral("SELECT sortie FROM livres WHERE titre='ANNEE 1000'")), QStringList{QStringLiteral("1000")});
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM editeur WHERE annefondation='' AND codepostal=''")),
              QStringList{QStringLiteral("2")}); // Hachette and the one saved with empty fields
}

// The two pages treat a wrong date differently: the author's is replaced by the marker, while the
// co-author's text stays in the field and only its colour changes.
TEST_F(SaveEntryTest, author_dates_are_marked_co_author_dates_kept_in_red)
{
    fill_minimal();
    EntryWindow& e = entry_window();
    // April has 30 days, so the birth date is refused although its format is right. Of the
    // author's two dates this is the only one reported.
    e.author.birth->setText(QStringLiteral("31/04/2013"));
    e.author.death->setText(QStringLiteral("29/02/2013"));
    e.co_author.name->setText(QStringLiteral("Maquet"));
    e.co_author.first_name->setText(QStringLiteral("Paul"));
    // Dashes in place of slashes break the expected format.
    e.co_author.birth->setText(QStringLiteral("12-05-2013"));
    // The format is right, but the date lies after the year 2013 in which the tests run.
    e.co_author.death->setText(QStringLiteral("01/01/2014"));
    press_save();
    EXPECT_EQ(e.author.birth->text(), error_marker);
    EXPECT_EQ(colour_of(e.author.birth), error_colour);
    EXPECT_EQ(colour_of(e.author.death), valid_colour);
    EXPECT_EQ(e.co_author.birth->text(), QStringLiteral("12-05-2013"));
    EXPECT_EQ(colour_of(e.co_author.birth), error_colour);
    EXPECT_EQ(colour_of(e.co_author.name), valid_colour);
    // The whole text is compared, so the order of the lines counts as well: author first, then the
    // co-author's birth and death.
    EXPECT_EQ(last_report(),
              report_start
                  + QStringLiteral("- la date de naissance de votre auteur est fausse, veillez à respecter le format suivant: JJ/MM/AAAA\r"
                                   "- La date de naissance du co-Auteur est fausse, assurez-vous qu'elle a le format suivant: JJ/MM/AAAA\r"
                                   "- La date de mort du co-Auteur est fausse, assurez-vous qu'elle a le format suivant: JJ/MM/AAAA\r"));
}

// A co-author counts only if a first name is given. Without one the page is passed over in
// silence: no error, no question, no author row, and 0 in the book, even though other fields are
// filled in.
TEST_F(SaveEntryTest, a_co_author_without_first_name_is_absent)
{
    fill_minimal();
    EntryWindow& e = entry_window();
    e.co_author.name->setText(QStringLiteral("Seul"));
    e.co_author.nationality->setText(QStringLiteral("belge"));
    press_save();
    EXPECT_TRUE(dialogs.shown().isEmpty());
    EXPECT_EQ(rows(QStringLiteral("SELECT coauteur FROM livres WHERE titre='NOUVEAU'")), QStringList{QStringLiteral("0")});
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM auteur WHERE nom='Seul'")), QStringList{QStringLiteral("0")});
}

TEST_F(SaveEntryTest, an_edited_picked_author_asks_and_no_inserts_a_new_one)
{
    fill_minimal();
    EntryWindow& e = entry_window();
    // The name set by fill_minimal() is removed, so that the typed letters alone choose what the
    // pick list offers.
    e.author.name->clear();
    type_text(e.author.name, QStringLiteral("Hu"));
    ASSERT_EQ(texts_of(e.author.pick_list), QStringList{QStringLiteral("Hugo Victor")});
    click_row(e.author.pick_list, 0);
    EXPECT_EQ(e.author.id_label->text(), QStringLiteral("1"));
    EXPECT_TRUE(e.author.id_label->isVisibleTo(e.author.page));
    EXPECT_EQ(e.author.name_caption->text(), QStringLiteral("Nom et réference"));
    EXPECT_EQ(e.author.birth->text(), QStringLiteral("26/02/1802"));
    EXPECT_EQ(e.author.biography->toPlainText(), QStringLiteral("Né à Besançon."));

    // The question lists the changed fields in the program's own order, notes before nationality,
    // and not in the order they were edited here.
    e.author.nationality->setText(QStringLiteral("franco-belge"));
    e.author.notes->setPlainText(QStringLiteral("Exil"));
    e.title->clear(); // an error, so the answer is seen before anything is stored
    dialogs.answer_no();
    press_save();
    // The question comes before the error report, so it is asked even when the form cannot be
    // saved yet.
    ASSERT_EQ(dialogs.shown().size(), 2);
    EXPECT_EQ(dialogs.shown()[0].title, QStringLiteral("Folian tome: Info"));
    EXPECT_EQ(dialogs.shown()[1].text, QStringLiteral("Votre saisie comporte les erreurs suivantes: \r"
                                                      " - Vous n'avez pas saisit de titre.\r"));
    EXPECT_EQ(dialogs.shown()[0].text, QStringLiteral(" Comme auteur vous avez choisit Victor Hugo, mais vous avez modifié:\r"
                                                      "- les notes le concernant\r- Sa nationalité\r"
                                                      "Souhaitez vous modifier cet auteur (Yes), sinon un nouvel auteur sera créé"));
    // No empties the label; after the error report, the next save inserts without asking.
    EXPECT_TRUE(e.author.id_label->text().isEmpty());
    EXPECT_FALSE(e.author.id_label->isVisibleTo(e.author.page));
    dialogs.clear();
    e.title->setText(QStringLiteral("EXIL"));
    press_save();
    EXPECT_TRUE(dialogs.shown().isEmpty());
    // The picked row 1 keeps its old nationality, and the edited copy becomes row 5 after the
    // sample's four authors. The extra parentheses around the expected list keep the macro from
    // splitting it at the comma.
    EXPECT_EQ(rows(QStringLiteral("SELECT id, nationalite FROM auteur WHERE nom='Hugo' ORDER BY id")),
              (QStringList{QStringLiteral("1|française"), QStringLiteral("5|franco-belge")}));
    EXPECT_EQ(rows(QStringLiteral("SELECT auteur FROM livres WHERE titre='EXIL'")), QStringList{QStringLiteral("5")});
}

// Two records are picked and only the author is edited, so a single question shows that the
// untouched publisher raises none.
TEST_F(SaveEntryTest, a_picked_record_saved_untouched_asks_nothing_and_yes_updates_it)
{
    fill_minimal();
    EntryWindow& e = entry_window();
    type_text(e.publisher.name, QStringLiteral("X"));
    // Takes away both the name from fill_minimal() and the added X, so that the search text is
    // just "Gal".
    e.publisher.name->clear();
    type_text(e.publisher.name, QStringLiteral("Gal"));
    click_row(e.publisher.pick_list, 0);
    EXPECT_EQ(e.publisher.name_caption->text(), QStringLiteral("Editeur et reference"));
    EXPECT_EQ(e.publisher.postal_code->text(), QStringLiteral("75007"));
    e.author.name->clear();
    type_text(e.author.name, QStringLiteral("Dumas"));
    click_row(e.author.pick_list, 0);
    // The only edit, so the question must have just this line.
    e.author.death->setText(QStringLiteral("05/12/1870"));
    dialogs.answer_yes();
    press_save();
    ASSERT_EQ(dialogs.shown().size(), 1);
    EXPECT_EQ(dialogs.shown()[0].text, QStringLiteral(" Comme auteur vous avez choisit Alexandre Dumas, mais vous avez modifié:\r"
                                                      "- Sa date de mort\r"
                                                      "Souhaitez vous modifier cet auteur (Yes), sinon un nouvel auteur sera créé"));
    // Yes changes the row in place. The counts below stay at four authors and three publishers,
    // and the book points at the two picked rows, 2 and 1.
    EXPECT_EQ(rows(QStringLiteral("SELECT mort FROM auteur WHERE id=2")), QStringList{QStringLiteral("05/12/1870")});
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM auteur")), QStringList{QStringLiteral("4")});
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM editeur")), QStringList{QStringLiteral("3")});
    EXPECT_EQ(rows(QStringLiteral("SELECT auteur, edition FROM livres WHERE titre='NOUVEAU'")), QStringList{QStringLiteral("2|1")});
}

TEST_F(SaveEntryTest, publisher_summary_lines)
{
    fill_minimal();
    EntryWindow& e = entry_window();
    e.publisher.name->clear();
    type_text(e.publisher.name, QStringLiteral("Gal"));
    click_row(e.publisher.pick_list, 0);
    // The message has no line of its own for the city: a change of city is reported as a change of
    // address.
    e.publisher.city->setText(QStringLiteral("Lyon"));
    e.publisher.country->setText(QStringLiteral("Suisse"));
    e.publisher.foundation_year->setText(QStringLiteral("1912"));
    dialogs.answer_yes();
    press_save();
    // Compared letter for letter, including the country line, which has no space after its dash.
    EXPECT_EQ(dialogs.shown()[0].text, QStringLiteral(" Comme éditeur vous avez choisit Gallimard, mais vous avez modifié:\r"
                                                      "- l'adresse de l'éditeur\r- l'année de fondation de l'editeur\r-le pays\r"
                                                      "Souhaitez vous modifier cet editeur(Yes), sinon un nouvel editeur sera créé"));
    EXPECT_EQ(rows(QStringLiteral("SELECT ville, pays, annefondation FROM editeur WHERE id=1")),
              QStringList{QStringLiteral("Lyon|Suisse|1912")});
}

// Erasing the name of a picked co-author makes him absent from the book but must not touch his own
// record, even when the question is answered with Yes.
TEST_F(SaveEntryTest, a_picked_co_author_whose_name_is_erased_is_not_stored)
{
    fill_minimal();
    EntryWindow& e = entry_window();
    type_text(e.co_author.name, QStringLiteral("Maq"));
    click_row(e.co_author.pick_list, 0);
    e.co_author.name->clear();
    dialogs.answer_yes();
    press_save();
    ASSERT_EQ(dialogs.shown().size(), 1);
    // Only the name was cleared, yet the first name is listed too: without a name the co-author is
    // compared as if both were empty.
    EXPECT_TRUE(dialogs.shown()[0].text.startsWith(
        QStringLiteral(" Comme co-auteur vous avez choisit Auguste Maquet, mais vous avez modifié:\r- Son nom\r- Son prénom\r")));
    EXPECT_EQ(rows(QStringLiteral("SELECT coauteur FROM livres WHERE titre='NOUVEAU'")), QStringList{QStringLiteral("0")});
    EXPECT_EQ(rows(QStringLiteral("SELECT nom, prenom FROM auteur WHERE id=3")), QStringList{QStringLiteral("Maquet|Auguste")});
}

TEST_F(SaveEntryTest, namesakes_stay_two_people)
{
    // Same name and first name as the author that fill_minimal() types, with the other fields left
    // empty as well, so nothing but the id sets the two apart.
    exec_on_file(base, QStringLiteral("INSERT INTO auteur (id, nom, prenom, naissance, mort, notes) VALUES (9, 'Verne', 'Jules', '', '', '')"));
    fill_minimal();
    press_save();
    // Saving does not look for an existing author of the same name. The new row is numbered above
    // 9, so max(id) finds it, and the book has to point there and not at the older namesake.
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM auteur WHERE nom='Verne'")), QStringList{QStringLiteral("2")});
    EXPECT_EQ(rows(QStringLiteral("SELECT auteur FROM livres WHERE titre='NOUVEAU'")),
              rows(QStringLiteral("SELECT max(id) FROM auteur WHERE nom='Verne'")));
}

// A book's number is one more than the highest in its sub-category, or 1 if there is none. It is
// given on the first save and changes only when the book moves to another sub-category.
TEST_F(SaveEntryTest, classement_numbers_and_kept_reference)
{
    // First book of an empty sub-category gets 1.
    fill_minimal(QStringLiteral("PREMIER"));
    choose(entry_window().sub_category_choice, QStringLiteral("11: aventure"));
    // Empties sub-category 1011 while the form is already open, so the expected 1 also shows that
    // the number is worked out at saving and not at opening.
    exec_on_file(base, QStringLiteral("UPDATE livres SET souscategorie=1010 WHERE souscategorie=1011"));
    press_save();
    EXPECT_EQ(rows(QStringLiteral("SELECT classement FROM livres WHERE titre='PREMIER'")), QStringList{QStringLiteral("1")});

    // After 9 comes 10.
    exec_on_file(base, QStringLiteral("UPDATE livres SET classement=9 WHERE titre='PREMIER'"));
    QTest::mouseClick(main_window().new_button, Qt::LeftButton);
    fill_minimal(QStringLiteral("DEUXIEME"));
    choose(entry_window().sub_category_choice, QStringLiteral("11: aventure"));
    press_save();
    EXPECT_EQ(rows(QStringLiteral("SELECT classement FROM livres WHERE titre='DEUXIEME'")), QStringList{QStringLiteral("10")});

    // A title-only change keeps the reference; a change of sub-category takes the next number there.
    click_text(books_tab().book_list, QStringLiteral("PREMIER"));
    QTest::mouseClick(main_window().modify_button, Qt::LeftButton);
    // The reference is the sub-category id and the number padded to four digits: 1011 and 9 give
    // 1011-0009.
    EXPECT_EQ(entry_window().reference_value->text(), QStringLiteral("1011-0009"));
    entry_window().title->setText(QStringLiteral("PREMIER CORRIGE"));
    press_save();
    EXPECT_EQ(rows(QStringLiteral("SELECT classement, souscategorie FROM livres WHERE titre='PREMIER CORRIGE'")),
              QStringList{QStringLiteral("9|1011")});
    click_text(books_tab().book_list, QStringLiteral("PREMIER CORRIGE"));
    QTest::mouseClick(main_window().modify_button, Qt::LeftButton);
    choose(entry_window().sub_category_choice, QStringLiteral("10: policier"));
    press_save();
    // The highest of 7, 8, 12 and 100 is 100, so the moved book gets 101. Compared as text the
    // highest would be 8, and the result 9.
    EXPECT_EQ(rows(QStringLiteral("SELECT classement, souscategorie FROM livres WHERE titre='PREMIER CORRIGE'")),
              QStringList{QStringLiteral("101|1010")}); // 1010 held 7, 8 and the moved 12 and 100
    // Five sample books and two new ones: saving a book opened for modification updates its row
    // and adds none.
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM livres")), QStringList{QStringLiteral("7")});
    EXPECT_TRUE(dialogs.shown().isEmpty());
}

TEST_F(SaveEntryTest, a_locked_base_reports_the_failure_and_keeps_the_form)
{
    // The application is started again after the timeout is lowered, so that it works with the
    // short wait and the blocked save gives up after about 200 ms.
    shutdown_application();
    set_busy_timeout_ms(200);
    ASSERT_EQ(start_on(base), StartOutcome::running);
    // The form opened by SetUp() went with the first run of the application.
    QTest::mouseClick(main_window().new_button, Qt::LeftButton);
    fill_minimal(QStringLiteral("BLOQUE"));
    EntryWindow& e = entry_window();
    // Any bytes will do here: the test only checks that the slot still holds them after the
    // failure.
    e.pending_cover = QByteArray("pending");
    e.co_author.name->setText(QStringLiteral("Co"));
    e.co_author.first_name->setText(QStringLiteral("Auteur"));

    {
        // BEGIN IMMEDIATE takes SQLite's write lock at once, so the save cannot write while this
        // object lives. The block around it ends the lock straight after the failed save.
        const HeldBase other_program(base, QStringLiteral("BEGIN IMMEDIATE"));
        press_save();
    }
    // Put back before the first ASSERT, which could otherwise end the test and leave the short
    // wait to the tests that follow.
    set_busy_timeout_ms(5000);

    ASSERT_EQ(dialogs.informs().size(), 1);
    EXPECT_EQ(dialogs.informs()[0].title, QStringLiteral("FOlian tome:Info"));
    EXPECT_EQ(dialogs.informs()[0].text, save_failed + QStringLiteral("\nLa base est utilisée par un autre programme."));
    EXPECT_TRUE(e.window->isVisible());
    EXPECT_EQ(e.title->text(), QStringLiteral("BLOQUE"));
    EXPECT_EQ(e.author.name->text(), QStringLiteral("Verne"));
    EXPECT_EQ(e.co_author.first_name->text(), QStringLiteral("Auteur"));
    EXPECT_EQ(e.storage_choice->currentText(), QStringLiteral("Salon"));
    EXPECT_EQ(e.pending_cover, QByteArray("pending"));
    // Saving writes authors as well as the book, so both counts are checked: a failed save must
    // not leave an author without his book.
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM auteur")), QStringList{QStringLiteral("4")});
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM livres")), QStringList{QStringLiteral("5")});
    EXPECT_EQ(rows(QStringLiteral("PRAGMA integrity_check")), QStringList{QStringLiteral("ok")});

    // The same save succeeds once the lock is gone.
    dialogs.clear();
    // Nothing is typed again, so success here proves that the form kept all it needs. A coauteur
    // other than 0 shows that the co-author was stored too.
    press_save();
    EXPECT_TRUE(dialogs.shown().isEmpty());
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM livres WHERE titre='BLOQUE' AND coauteur<>0")), QStringList{QStringLiteral("1")});
}

} // namespace
