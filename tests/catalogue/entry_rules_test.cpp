// The entry's rules without its window: validation is a function of the form and the year;
// the questions about picked records and the save read and write a real base.
#include "catalogue/base.h"
#include "catalogue/entry_form.h"
#include "catalogue/query.h"
#include "tests/support/base_files.h"
#include "tests/support/catalogue_fixture.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>

namespace {

using F = EntryField;

// The smallest form that validates without error: title, place, category, sub-category, author and
// publisher. It sets neither a book_id nor a picked_id, so a save treats the book as new. The
// tests change one or two fields from here.
EntryForm minimal_form()
{
    EntryForm form;
    form.titre = QStringLiteral("NOUVEAU");
    form.rangement = 1;
    form.categorie = 10;
    form.souscategorie = 1010;
    form.author.nom = QStringLiteral("Verne");
    form.author.prenom = QStringLiteral("Jules");
    form.publisher.nomediteur = QStringLiteral("Hetzel");
    return form;
}

TEST(ValidateEntry, an_empty_form_reports_every_required_field_in_order)
{
    // The current year is an argument, so the result does not depend on the day the tests run.
    const EntryValidation v = validate_entry(EntryForm{}, 2013);
    EXPECT_TRUE(v.has_errors());
    // The whole text is compared: the order of the lines, their wording and the carriage return
    // that ends each one are all fixed here.
    EXPECT_EQ(v.report, QStringLiteral("Votre saisie comporte les erreurs suivantes: \r"
                                       " - Vous n'avez pas saisit de titre.\r"
                                       " - Vous n'avez pas saisie de lieu de rangement.\r"
                                       " - Vous n'avez pas saisie de catégorie.\r"
                                       " - Vous n'avez pas saisie de sous-catégorie.\r"
                                       " - Vous n'avez pas saisit de nom d'auteur.\r"
                                       " - Vous n'avez pas saisit de prénom d'auteur.\r"
                                       " - Vous n'avez pas saisit d'éditeur.\r"));
    // These four fields are both invalid and marked. The at() call throws if a field has no
    // verdict, so a missing verdict also fails the test.
    for (F field : {F::title, F::author_name, F::author_first_name, F::publisher_name}) {
        EXPECT_FALSE(v.verdicts.at(field).valid);
        EXPECT_TRUE(v.verdicts.at(field).with_marker);
    }
    // Empty optional fields keep their colour; the free texts are always valid.
    EXPECT_EQ(v.verdicts.count(F::year), 0u);
    EXPECT_EQ(v.verdicts.count(F::publisher_city), 0u);
    EXPECT_TRUE(v.verdicts.at(F::resume).valid);
    EXPECT_FALSE(v.co_author_present);
}

TEST(ValidateEntry, years_run_from_1000_to_the_current_year)
{
    // With 2013 as the current year, 1000 and 2013 are the accepted ends and 999 and 2014 fall
    // just outside. Text may follow the year, as in "1999 environ", but not come before it, as in
    // "vers 1999".
    const std::pair<const char*, bool> cases[] = {
        {"999", false}, {"1000", true}, {"2013", true}, {"2014", false}, {"1999 environ", true},
        {"vers 1999", false}, {"#--ERREUR--#", false},
    };
    for (const auto& [year, valid] : cases) {
        EntryForm form = minimal_form();
        form.annee = QString::fromUtf8(year);
        // The same text goes into the publication year and the foundation year, which must be
        // judged alike.
        form.publisher.annefondation = QString::fromUtf8(year);
        const EntryValidation v = validate_entry(form, 2013);
        EXPECT_EQ(v.has_errors(), !valid) << year;
        EXPECT_EQ(v.verdicts.at(F::year).valid, valid) << year;
        EXPECT_EQ(v.verdicts.at(F::publisher_foundation_year).valid, valid) << year;
    }
    // Both years are optional: left empty, they raise no error.
    EXPECT_FALSE(validate_entry(minimal_form(), 2013).has_errors());
}

TEST(ValidateEntry, wrong_dates_are_marked_for_the_author_and_only_reddened_for_the_co_author)
{
    EntryForm form = minimal_form();
    // The format is right but April has 30 days, so the date must also exist in the calendar.
    form.author.naissance = QStringLiteral("31/04/1828");
    form.co_author.nom = QStringLiteral("Hetzel");
    form.co_author.prenom = QStringLiteral("Pierre-Jules");
    // A year alone is refused for a date of death, which needs day, month and year.
    form.co_author.mort = QStringLiteral("1886");
    const EntryValidation v = validate_entry(form, 2013);
    EXPECT_TRUE(v.co_author_present);
    EXPECT_EQ(v.verdicts.at(F::author_birth).with_marker, true);
    EXPECT_FALSE(v.verdicts.at(F::co_author_death).valid);
    EXPECT_FALSE(v.verdicts.at(F::co_author_death).with_marker);
    EXPECT_TRUE(v.report.endsWith(QStringLiteral("- La date de mort du co-Auteur est fausse, assurez-vous qu'elle a le format suivant: JJ/MM/AAAA\r")));

    // A co-author counts only with both names: with the surname and a date of death still there
    // but no first name, he is taken as absent.
    form.co_author.prenom.clear();
    EXPECT_FALSE(validate_entry(form, 2013).co_author_present);
}

// Each test starts with a newly made sample base that is already the current one, so no test sees
// the books saved by another.
class SaveEntry : public CatalogueTest {
protected:
    void SetUp() override
    {
        CatalogueTest::SetUp();
        base = open_sample_base();
    }
    QStringList rows(const QString& statement) const { return query_file(base, statement); }
    QString base;
};

TEST_F(SaveEntry, a_new_book_takes_the_next_number_of_its_sub_category_and_keeps_it)
{
    ASSERT_TRUE(save_entry(minimal_form()));
    // Number 9 is the next one free in sub-category 1010. Without a co-author the column holds 0,
    // and the empty end of the row is an empty sortie, since a null would be written NULL.
    EXPECT_EQ(rows(QStringLiteral("SELECT titre, souscategorie, classement, coauteur, sortie FROM livres WHERE titre='NOUVEAU'")),
              QStringList{QStringLiteral("NOUVEAU|1010|9|0|")});
    const qint64 id = rows(QStringLiteral("SELECT id FROM livres WHERE titre='NOUVEAU'")).first().toLongLong();

    EntryForm modified = minimal_form();
    // The book_id makes the save change that row instead of adding one. The sub-category is the
    // same, so number 9 stays.
    modified.book_id = id;
    modified.titre = QStringLiteral("RENOMMÉ");
    ASSERT_TRUE(save_entry(modified));
    EXPECT_EQ(rows(QStringLiteral("SELECT titre, classement FROM livres WHERE id=%1").arg(id)), QStringList{QStringLiteral("RENOMMÉ|9")});

    // A number belongs to its sub-category: on moving to 1011 the book gives up 9 and takes the
    // next number there, 101.
    modified.souscategorie = 1011;
    ASSERT_TRUE(save_entry(modified));
    EXPECT_EQ(rows(QStringLiteral("SELECT classement FROM livres WHERE id=%1").arg(id)), QStringList{QStringLiteral("101")});
}

TEST_F(SaveEntry, a_picked_author_is_updated_and_one_whose_row_is_gone_is_made_again)
{
    EntryForm form = minimal_form();
    // Row 4 holds Émile Zola. Only the first name differs from it, so the question names that
    // single change.
    form.author.picked_id = 4;
    form.author.nom = QStringLiteral("Zola");
    form.author.prenom = QStringLiteral("Emile");
    EXPECT_EQ(picked_author_question(form.author, AuthorRole::author),
              QStringLiteral(" Comme auteur vous avez choisit Émile Zola, mais vous avez modifié:\r- Son prénom\r"
                             "Souhaitez vous modifier cet auteur (Yes), sinon un nouvel auteur sera créé"));
    ASSERT_TRUE(save_entry(form));
    EXPECT_EQ(rows(QStringLiteral("SELECT prenom FROM auteur WHERE id=4")), QStringList{QStringLiteral("Emile")});
    // The save has written the form into row 4, so nothing differs any more and there is no
    // question to ask.
    EXPECT_TRUE(picked_author_question(form.author, AuthorRole::author).isEmpty());
    // The co-author keeps the same picked_id, and the question quotes the name as stored by now:
    // Emile, no longer Émile.
    form.co_author = form.author;
    form.co_author.prenom = QStringLiteral("É.");
    EXPECT_TRUE(picked_author_question(form.co_author, AuthorRole::co_author)
                    .startsWith(QStringLiteral(" Comme co-auteur vous avez choisit Emile Zola, mais vous avez modifié:\r- Son prénom\r")));

    // No author has the id 77. The save adds a row instead of failing, which makes two Zola: row 4
    // and the new one.
    form.author.picked_id = 77;
    ASSERT_TRUE(save_entry(form));
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM auteur WHERE nom='Zola'")), QStringList{QStringLiteral("2")});
}

TEST_F(SaveEntry, the_publisher_address_is_one_line_of_the_summary)
{
    // The values are given by position, so they depend on the order of the fields in
    // PublisherForm.
    PublisherForm publisher{QStringLiteral("Gallimard"), QStringLiteral("6 rue Gaston"), QStringLiteral("Bâtiment C"),
                            QStringLiteral("75007"), QStringLiteral("Paris"), QStringLiteral("1911"), QStringLiteral("Gaston"),
                            QStringLiteral("France"), QStringLiteral("Maison NRF"), 1};
    // The address is typed in several fields, but the question names it once, however many of them
    // changed.
    EXPECT_EQ(picked_publisher_question(publisher),
              QStringLiteral(" Comme éditeur vous avez choisit Gallimard, mais vous avez modifié:\r- l'adresse de l'éditeur\r"
                             "Souhaitez vous modifier cet editeur(Yes), sinon un nouvel editeur sera créé"));
}

TEST_F(SaveEntry, a_base_held_by_another_program_stores_nothing_and_says_why)
{
    // A short wait keeps the refusal quick. The base is opened again because SetUp opened it
    // before this timeout was set.
    set_busy_timeout_ms(100);
    ASSERT_TRUE(open_current_base(base));
    {
        const HeldBase other_program(base, QStringLiteral("BEGIN EXCLUSIVE"));
        const WriteResult saved = save_entry(minimal_form());
        EXPECT_FALSE(saved);
        EXPECT_EQ(saved.reason, QStringLiteral("La base est utilisée par un autre programme."));
    }
    set_busy_timeout_ms(5000);
    // The sample base has 5 books; the same count shows that the refused save left no book behind.
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM livres")), QStringList{QStringLiteral("5")});
    // The next try stores the book once.
    ASSERT_TRUE(open_current_base(base));
    ASSERT_TRUE(save_entry(minimal_form()));
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM livres")), QStringList{QStringLiteral("6")});
}

TEST_F(SaveEntry, a_base_removed_while_open_refuses_the_save_and_says_so_in_french)
{
    // On Unix an open file can be removed and still be written through its descriptor. Such a save
    // would appear to succeed and be lost, so it has to notice that the path is gone.
    ASSERT_TRUE(QFile::remove(base));
    const WriteResult saved = save_entry(minimal_form());
    EXPECT_FALSE(saved);
    EXPECT_EQ(saved.reason, QStringLiteral("La base n'existe plus à son emplacement (déplacée ou supprimée)."));
}

} // namespace
