// The "Échanges" group of the tools tab, driven as a user would.
#include "browse/books_tab.h"
#include "tests/support/app_fixture.h"
#include "tests/support/list_driving.h"
#include "tools/import_export_group.h"
#include "tools/filing_group.h"
#include "tools/tools_tab.h"
#include "ui/main_frame.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

namespace {

// Puts each test on the "Échanges" group with the sample base open. A test queues its file or yes
// answer in dialogs before the click that asks for it, since the click does not return until the
// dialog is answered. It then reads the messages back from dialogs and the stored rows with
// query_file. The sample base has five books, so rows with an id above 5 are the ones a test
// brought in.
class ExchangesWindow : public SampleAppTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first: the two lines after it already use the main window and its
        // tools tab.
        SampleAppTest::SetUp();
        main_window().tab_panel->setCurrentIndex(tools_tab_index);
        show_tools_group(QStringLiteral("Échanges"));
    }
    // Hands back the path, so a call can stand directly as the answer to an open dialog. WriteOnly
    // truncates, so writing the same name again replaces the earlier contents. The QFile closes
    // when it goes out of scope, which flushes the bytes before the program reads them. EXPECT is
    // used because ASSERT cannot be used in a function that returns a value.
    QString write(const QString& name, const QByteArray& bytes)
    {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path(name);
    }
};

TEST_F(ExchangesWindow, the_tab_comes_seventh_and_lists_its_groups)
{
    EXPECT_EQ(main_window().tab_panel->tabText(tools_tab_index), QStringLiteral("Outils"));
    EXPECT_EQ(tools_tab().sections->item(0)->text(), QStringLiteral("Échanges"));
    // isVisible() is true only when every parent is shown too, so this also proves that SetUp
    // brought up the right tab and group.
    EXPECT_TRUE(exchanges_group().import_button->isVisible());
}

TEST_F(ExchangesWindow, an_import_is_previewed_matched_by_hand_then_written)
{
    dialogs.answer_open_file(write(QStringLiteral("mes livres.csv"),
                                   "Nom du livre;Auteur;Editeur;Lieu\n"
                                   "Germinal;\xC3\x89mile Zola;Gallimard;Cave\n"
                                   "Les Mis\xC3\xA9rables;Victor Hugo;Gallimard;Salon\n"
                                   "Nana;Zola, \xC3\x89mile;Charpentier;\n"));
    QTest::mouseClick(exchanges_group().import_button, Qt::LeftButton);
    // No title column is known by that name: the file is refused until the user says which it is.
    ASSERT_EQ(dialogs.informs().size(), 1);
    EXPECT_EQ(dialogs.informs().last().text,
              QStringLiteral("mes livres.csv ne peut pas être importé : La première ligne du fichier ne nomme aucune colonne "
                             "de titre (« Titre » ou « Title »)."));

    // Same name and same three books; only the first heading changes, from "Nom du livre" to
    // "Titre". That alone turns the refusal into a preview.
    write(QStringLiteral("mes livres.csv"), "Titre;Auteur;Editeur;Lieu\n"
                                            "Germinal;\xC3\x89mile Zola;Gallimard;Cave\n"
                                            "Les Mis\xC3\xA9rables;Victor Hugo;Gallimard;Salon\n"
                                            "Nana;Zola, \xC3\x89mile;Charpentier;\n");
    dialogs.answer_open_file(path(QStringLiteral("mes livres.csv")));
    QTest::mouseClick(exchanges_group().import_button, Qt::LeftButton);
    ImportDialog& d = import_dialog();
    ASSERT_TRUE(d.dialog->isVisible());
    EXPECT_EQ(d.format_line->text(), QStringLiteral("mes livres.csv : format CSV, 3 lignes. Vérifiez ce que devient chaque colonne."));
    // Germinal and Nana are new, Les Misérables is known. "Émile Zola" and "Zola, Émile" count as
    // one author, already in the base; the skipped book's Victor Hugo is not counted. Gallimard is
    // reused and Charpentier is new, which gives one and one for the publishers.
    EXPECT_EQ(d.summary->text(), QStringLiteral("Livres à créer : 2    déjà dans la base : 1    lignes refusées : 0\n"
                                                "Auteurs : 0 nouveau, 1 repris    Éditeurs : 1 nouveau, 1 repris    Prêts : 0"));
    ASSERT_EQ(d.problems->count(), 1);
    EXPECT_EQ(d.problems->item(0)->text(), QStringLiteral("Ligne 3 déjà dans la base : LES MISÉRABLES"));
    EXPECT_EQ(d.first_rows->item(1, 2)->text(), QStringLiteral("Zola, Émile"));
    EXPECT_EQ(d.filing.category->currentText(), QStringLiteral("IMPORTS"));

    // "Lieu" is unknown: the user says it is the storage place, and files the rest in an existing category.
    auto* lieu = qobject_cast<QComboBox*>(d.columns->cellWidget(3, 1));
    // The columns table has one row for each column of the file, counted from 0: Titre, Auteur,
    // Editeur, Lieu. Row 3 is therefore "Lieu", and its cell 1 holds the box that says what the
    // column becomes.
    ASSERT_EQ(lieu->currentText(), QStringLiteral("(ignorée)"));
    // A field fills one column: chosen for "Lieu" too, "Éditeur" leaves the column that had it.
    auto* editeur = qobject_cast<QComboBox*>(d.columns->cellWidget(2, 1));
    lieu->setCurrentIndex(lieu->findText(QStringLiteral("Éditeur")));
    EXPECT_EQ(editeur->currentText(), QStringLiteral("(ignorée)"));
    dialogs.expect_informs({QStringLiteral("« Éditeur » était déjà choisi pour la colonne « Editeur » : cette colonne est maintenant ignorée.")});
    // The same conflict the other way round: taking the field back for "Editeur" empties "Lieu".
    // Both boxes must settle here, or the "Rangement" chosen next would start from a wrong
    // matching.
    editeur->setCurrentIndex(editeur->findText(QStringLiteral("Éditeur")));
    dialogs.expect_informs({QStringLiteral("« Éditeur » était déjà choisi pour la colonne « Lieu » : cette colonne est maintenant ignorée.")});
    EXPECT_EQ(lieu->currentText(), QStringLiteral("(ignorée)"));
    lieu->setCurrentIndex(lieu->findText(QStringLiteral("Rangement")));
    d.filing.category->setCurrentText(QStringLiteral("ROMANS"));
    // Choosing ROMANS refills the sub-category box, so the category has to be set before the
    // sub-category. The count shows the refill is done by the time the call returns.
    ASSERT_EQ(d.filing.sub_category->count(), 2);
    d.filing.sub_category->setCurrentText(QStringLiteral("aventure"));
    QTest::mouseClick(d.import_button, Qt::LeftButton);
    EXPECT_FALSE(d.dialog->isVisible());
    // One refusal, two messages about columns now ignored and the final result make four. The
    // expect_informs calls above leave the earlier messages in the list.
    ASSERT_EQ(dialogs.informs().size(), 4);
    EXPECT_EQ(dialogs.informs().last().text, QStringLiteral("2 livres importés (0 prêt), 1 doublon ignoré."));
    EXPECT_EQ(main_window().books_count->text(), QStringLiteral("Nombre de livres: 7"));
    // Both books go to author 4 and sub-category 1011, numbered 101 then 102 in file order. Nana's
    // "Lieu" is empty, so it lands in "À ranger". The join is an inner one: a book without a valid
    // storage place would be missing from the result instead of showing a blank.
    EXPECT_EQ(query_file(base, QStringLiteral("SELECT livres.titre, auteur, souscategorie, classement, rangement.nom FROM livres "
                                              "JOIN rangement ON rangement.id = livres.rangement WHERE livres.id > 5 ORDER BY livres.id")),
              (QStringList{QStringLiteral("GERMINAL|4|1011|101|Cave"), QStringLiteral("NANA|4|1011|102|À ranger")}));
}

TEST_F(ExchangesWindow, a_goodreads_shelf_left_out_brings_none_of_its_books)
{
    dialogs.answer_open_file(write(QStringLiteral("goodreads.csv"),
                                   "Book Id,Title,Author,Author l-f,Exclusive Shelf\n1,Dune,Frank Herbert,\"Herbert, Frank\",read\n"
                                   "2,Hyperion,Dan Simmons,\"Simmons, Dan\",to-read\n3,Ubik,Philip K. Dick,\"Dick, Philip K.\",to-read\n"));
    QTest::mouseClick(exchanges_group().import_button, Qt::LeftButton);
    ImportDialog& d = import_dialog();
    ASSERT_TRUE(d.dialog->isVisible());
    ASSERT_EQ(d.shelves->count(), 2);
    EXPECT_EQ(d.shelves->item(1)->text(), QStringLiteral("to-read (2)"));
    // The user unchecks the wish list.
    const QRect box = d.shelves->visualItemRect(d.shelves->item(1));
    // Item views receive mouse events on their viewport, not on the widget itself. Ten pixels from
    // the left edge falls on the check box; a click in the middle of the row would land on its
    // text. The assertion that follows proves the box was hit.
    QTest::mouseClick(d.shelves->viewport(), Qt::LeftButton, {}, QPoint(box.left() + 10, box.center().y()));
    ASSERT_EQ(d.shelves->item(1)->checkState(), Qt::Unchecked);
    EXPECT_TRUE(d.summary->text().endsWith(QStringLiteral("\nLivres des étagères laissées de côté : 2"))) << d.summary->text().toStdString();
    QTest::mouseClick(d.import_button, Qt::LeftButton);
    // The two books on the unchecked shelf are not reported as duplicates: one imported, zero
    // ignored.
    dialogs.expect_informs({QStringLiteral("1 livre importé (0 prêt), 0 doublon ignoré.")});
    EXPECT_EQ(query_file(base, QStringLiteral("SELECT titre FROM livres WHERE id > 5")), QStringList{QStringLiteral("DUNE")});
}

TEST_F(ExchangesWindow, cancelling_the_preview_writes_nothing)
{
    dialogs.answer_open_file(write(QStringLiteral("a.csv"), "Title,Author\nUn,Jean Un\n"));
    QTest::mouseClick(exchanges_group().import_button, Qt::LeftButton);
    ASSERT_TRUE(import_dialog().dialog->isVisible());
    QTest::mouseClick(import_dialog().cancel_button, Qt::LeftButton);
    EXPECT_FALSE(import_dialog().dialog->isVisible());
    EXPECT_EQ(query_file(base, QStringLiteral("SELECT count(*) FROM livres")), QStringList{QStringLiteral("5")});
}

TEST_F(ExchangesWindow, export_of_what_the_books_filter_shows)
{
    // The filter belongs to the books tab, which is not brought to the front: the export has to
    // take its text from there.
    books_tab().title_filter->setText(QStringLiteral("Les"));
    exchanges_group().filtered_only->setChecked(true);
    dialogs.answer_save_file(path(QStringLiteral("filtre.csv")));
    QTest::mouseClick(exchanges_group().export_button, Qt::LeftButton);
    ASSERT_EQ(dialogs.informs().size(), 1);
    EXPECT_EQ(dialogs.informs().last().text, QStringLiteral("2 livres exportés dans %1.").arg(path(QStringLiteral("filtre.csv"))));
    QFile file(path(QStringLiteral("filtre.csv")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Three line ends: the heading and the two books that match.
    EXPECT_EQ(file.readAll().count("\r\n"), 3);

    // The folders in this path do not exist, so the file cannot be created. Just the start of the
    // message is compared, because the path follows it.
    dialogs.answer_save_file(path(QStringLiteral("pas/de/dossier.csv")));
    QTest::mouseClick(exchanges_group().export_button, Qt::LeftButton);
    ASSERT_EQ(dialogs.informs().size(), 2);
    EXPECT_TRUE(dialogs.informs().last().text.startsWith(QStringLiteral("L'export n'a pas pu être écrit dans ")));
}

TEST_F(ExchangesWindow, the_books_of_one_import_are_filed_at_once_after_a_backup)
{
    dialogs.answer_open_file(write(QStringLiteral("cartons.csv"), "Titre;Auteur\nGerminal;Émile Zola\nNana;Émile Zola\nLa Curée;Émile Zola\n"));
    QTest::mouseClick(exchanges_group().import_button, Qt::LeftButton);
    QTest::mouseClick(import_dialog().import_button, Qt::LeftButton);
    dialogs.expect_informs({QStringLiteral("3 livres importés (0 prêt), 0 doublon ignoré.")});

    show_tools_group(QStringLiteral("Classement"));
    FilingGroup& g = filing_group();
    g.kind->setCurrentIndex(4); // the books of one import
    // The box already shows the import just made. The text before the comma is left out of the
    // comparison.
    EXPECT_TRUE(g.arrival->currentText().endsWith(QStringLiteral(", cartons.csv (3 livres)"))) << g.arrival->currentText().toStdString();
    EXPECT_EQ(g.count->text(), QStringLiteral("3 livres choisis"));
    // The import kept the filing the dialog proposed, so Germinal is the first number of
    // sub-category 1210. This is the reference that must change below.
    EXPECT_EQ(g.books->item(0)->text(), QStringLiteral("1210-0001  GERMINAL"));
    g.target.category->setCurrentText(QStringLiteral("ROMANS"));
    g.target.sub_category->setCurrentText(QStringLiteral("aventure"));
    dialogs.answer_yes();
    QTest::mouseClick(g.file_button, Qt::LeftButton);
    // The import accounts for the first two dialogs, the file choice and its result. The question
    // is therefore at index 2, and the report of the filing comes fourth.
    ASSERT_EQ(dialogs.shown().size(), 4);
    EXPECT_EQ(dialogs.shown().at(2).text, QStringLiteral("Classer 3 livres dans ROMANS/aventure ? Les livres qui changent de "
                                                         "sous-catégorie reçoivent un nouveau numéro : leur référence change. La base "
                                                         "est sauvegardée d'abord."));
    // The import made a backup this minute: this one is the second of the minute.
    dialogs.expect_informs({QStringLiteral("3 livres classés dans ROMANS/aventure ; leurs références changent : 1011-0101 à 1011-0103.\n"
                                           "Pour revenir en arrière, restaurez la sauvegarde faite juste avant (Outils, Sauvegardes) : "
                                           "livres 2013-07-21 10h30 (2).mir")});
    // A reference is the sub-category and the number padded to four digits: 1011 and 101 give
    // 1011-0101. The numbers run from 101 to 103 in the order of the ids, matching the range
    // announced in the message.
    EXPECT_EQ(query_file(base, QStringLiteral("SELECT titre, souscategorie, classement, rangement FROM livres WHERE id > 5 ORDER BY id")),
              (QStringList{"GERMINAL|1011|101|3", "NANA|1011|102|3", "LA CURÉE|1011|103|3"}));
    EXPECT_EQ(g.books->item(0)->text(), QStringLiteral("1011-0101  GERMINAL")); // shown as they are now
}

} // namespace
