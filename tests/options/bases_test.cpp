/*
 * Drives the options tab that lists, opens, creates, renames and deletes bases, by real mouse
 * clicks and scripted dialog answers. Each test starts from files laid out on disk, writes a
 * config of two lines, starts the application on it, and then checks what a click changed: the
 * current base, the widgets, the files and the config. Answers are queued before the click that
 * opens the dialogs, and are taken in that order. The record of shown dialogs keeps growing during
 * a test, so later checks count back from its end.
 */
#include "catalogue/backups.h"
#include "ui/app_state.h"
#include "ui/main_frame.h"
#include "catalogue/bases_folder.h"
#include "options/bases_options.h"
#include "catalogue/base.h"
#include "tests/support/base_files.h"
#include "tests/support/catalogue_fixture.h"
#include "tests/support/app_fixture.h"
#include "tests/support/list_driving.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

namespace {

// Leaves the start of the application to each test, which can first remove files or pick the
// current base. The bases folder holds two bases and two entries that must not be listed; a third
// base lies one level above it, so a test can have a current base that has no row in the list.
class BasesTest : public AppTest {
protected:
    // Starts on `current` with `folder` (ending with "/") as bases folder.
    void start(const QString& current, const QString& folder)
    {
        // The current base comes first and the folder second, each closed by a newline; the tests
        // compare the saved file with this same form. An empty folder still leaves its empty
        // second line.
        write_config_file((current + QLatin1Char('\n') + folder + QLatin1Char('\n')).toUtf8());
        ASSERT_EQ(start_application(), StartOutcome::running);
        main_window().tab_panel->setCurrentIndex(options_tab_index);
    }
    // The final slash belongs to the value: names are appended to it directly, and the folder
    // label is compared with it unchanged.
    QString folder() const { return path(QStringLiteral("bases/")); }
    QString in_folder(const QString& name) const { return folder() + name; }
    void press(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    // With no dialog shown yet this gives a null string, so a missing message fails a comparison
    // instead of reading the last element of an empty list.
    QString last_message() const { return dialogs.shown().isEmpty() ? QString() : dialogs.shown().last().text; }
    void SetUp() override
    {
        AppTest::SetUp();
        // One call makes the bases folder, which must exist before files are written in it, and a
        // directory whose name ends like a base. The list has to leave that directory out.
        QDir().mkpath(path(QStringLiteral("bases/old.mir")));
        make_base(in_folder(QStringLiteral("livres.mir")));
        make_base(in_folder(QStringLiteral("notes.mir")));
        // Opening for writing is enough to create the file. It shares its stem with notes.mir, so
        // a listing that overlooked the ending would show "notes" twice.
        QFile text(in_folder(QStringLiteral("notes.txt")));
        text.open(QIODevice::WriteOnly);
        make_base(path(QStringLiteral("ailleurs.mir")));
    }
};

// Checks the listing function on its own before the application starts, then the widget filled
// from it. Of the four entries made by the fixture, only livres.mir and notes.mir qualify.
TEST_F(BasesTest, the_list_holds_the_mir_files_of_the_folder_only)
{
    const QList<BaseFile> files = base_files_in(folder());
    // Must be an ASSERT: the next lines index the list.
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(files[0].name, QStringLiteral("livres"));
    EXPECT_EQ(files[0].path, in_folder(QStringLiteral("livres.mir")));
    EXPECT_TRUE(base_files_in(QString()).isEmpty());

    start(path(QStringLiteral("ailleurs.mir")), folder());
    EXPECT_EQ(texts_of(bases_options().bases_list), (QStringList{QStringLiteral("livres"), QStringLiteral("notes")}));
    // The current base lies outside the folder, so no row stands for it and none may be
    // highlighted.
    EXPECT_FALSE(has_selection(bases_options().bases_list));
    EXPECT_EQ(bases_options().base_path->text(), path(QStringLiteral("ailleurs.mir")));
    EXPECT_EQ(bases_options().folder_path->text(), folder());
}

// One click has to reach the base in use, the label of the main window, the path on the tab and
// the config file; a handler that forgot one of them would leave the program disagreeing with
// itself.
TEST_F(BasesTest, selecting_a_base_makes_it_current)
{
    start(path(QStringLiteral("ailleurs.mir")), folder());
    click_text(bases_options().bases_list, QStringLiteral("notes"));
    EXPECT_EQ(current_base().path, in_folder(QStringLiteral("notes.mir")));
    EXPECT_EQ(main_window().current_base_label->text(), QStringLiteral("Base actuelle: notes"));
    EXPECT_EQ(bases_options().base_path->text(), in_folder(QStringLiteral("notes.mir")));
    // The first line takes the new base while the folder line is written back as it was.
    EXPECT_EQ(read_config_file(), (in_folder(QStringLiteral("notes.mir")) + QLatin1Char('\n') + folder() + QLatin1Char('\n')).toUtf8());
}

TEST_F(BasesTest, a_choice_that_config_txt_cannot_keep_is_said_and_lasts_for_the_session)
{
    start(path(QStringLiteral("ailleurs.mir")), folder());
    const QByteArray before = read_config_file();
    // The disk is full: config.txt cannot grow past a few bytes.
    with_file_size_limit(8, [&] { click_text(bases_options().bases_list, QStringLiteral("notes")); });
    dialogs.expect_informs({QStringLiteral("Le choix de la base ne pourra pas être retenu : le disque est plein.")});
    // The failed save costs only the memory of the choice: the base is switched all the same.
    EXPECT_EQ(current_base().path, in_folder(QStringLiteral("notes.mir")));
    EXPECT_EQ(main_window().current_base_label->text(), QStringLiteral("Base actuelle: notes"));
    // Comparing whole contents shows that the failed write neither cut the old file at eight bytes
    // nor emptied it.
    EXPECT_EQ(read_config_file(), before);
}

TEST_F(BasesTest, a_base_held_by_another_program_is_not_left_highlighted_when_given_up)
{
    start(path(QStringLiteral("ailleurs.mir")), folder());
    // Shortens the wait on a locked base, so the dialog comes after about a tenth of a second
    // instead of the five seconds set again below.
    set_busy_timeout_ms(100);
    {
        // The lock lasts as long as this object, which is why the click under test sits in the
        // same block and the second click comes after it.
        const HeldBase other_program(in_folder(QStringLiteral("notes.mir")), QStringLiteral("BEGIN EXCLUSIVE"));
        dialogs.answer_give_up();
        click_text(bases_options().bases_list, QStringLiteral("notes"));
    }
    set_busy_timeout_ms(5000);
    EXPECT_EQ(dialogs.shown().size(), 1);
    EXPECT_EQ(current_base().path, path(QStringLiteral("ailleurs.mir")));
    // The click itself had put the highlight on "notes", but "ailleurs" stayed current and has no
    // row, so the highlight must be cleared and not merely moved back.
    EXPECT_FALSE(has_selection(bases_options().bases_list));
    // Once free, the same click makes it current.
    click_text(bases_options().bases_list, QStringLiteral("notes"));
    EXPECT_EQ(current_base().path, in_folder(QStringLiteral("notes.mir")));
}

TEST_F(BasesTest, changing_the_current_base_and_the_folder)
{
    start(in_folder(QStringLiteral("livres.mir")), folder());
    // An empty path stands for a dialog that was cancelled.
    dialogs.answer_open_file(QString());
    press(bases_options().change_base);
    EXPECT_EQ(dialogs.shown()[0].title, QStringLiteral("Choisissez le nom d?un fichier"));
    EXPECT_EQ(dialogs.shown()[0].text, QStringLiteral("Quirelbax.sqlite"));
    EXPECT_EQ(dialogs.shown()[1].title, QStringLiteral("Information"));
    EXPECT_EQ(last_message(), QStringLiteral("La sélection du fichier a été annulée."));

    dialogs.answer_open_file(path(QStringLiteral("ailleurs.mir")));
    press(bases_options().change_base);
    EXPECT_EQ(current_base().path, path(QStringLiteral("ailleurs.mir")));
    // The chosen base is outside the folder, so it becomes current without adding a row.
    EXPECT_EQ(row_count(bases_options().bases_list), 2);

    // A file that is no catalogue is refused.
    QFile text(in_folder(QStringLiteral("faux.mir")));
    text.open(QIODevice::WriteOnly);
    text.write("texte");
    // QFile buffers what is written; closing puts the five bytes on disk before the program
    // examines the file.
    text.close();
    // The ending is right and only the content is wrong, so the refusal has to come from reading
    // the file.
    dialogs.answer_open_file(in_folder(QStringLiteral("faux.mir")));
    press(bases_options().change_base);
    EXPECT_EQ(last_message(), QStringLiteral("Ce fichier n'est pas une base Folian valide, la base en cours est conservée.\n"
                                             "faux.mir : ce n'est pas un fichier SQLite."));
    EXPECT_EQ(current_base().path, path(QStringLiteral("ailleurs.mir")));

    dialogs.answer_folder(QString());
    press(bases_options().change_folder);
    // Cancelling shows two dialogs, the folder choice and then the message, so the choice is the
    // last but one.
    EXPECT_EQ(dialogs.shown()[dialogs.shown().size() - 2].title, QStringLiteral("choisir un dossier"));
    EXPECT_EQ(dialogs.shown()[dialogs.shown().size() - 2].text, folder());
    EXPECT_EQ(last_message(), QStringLiteral("La sélection du dossier a été annulée."));

    dialogs.answer_folder(temp.path() + QLatin1Char('/'));
    press(bases_options().change_folder);
    EXPECT_EQ(bases_options().folder_path->text(), temp.path() + QLatin1Char('/'));
    // The new folder holds ailleurs.mir and the directory bases/. The bases inside that directory
    // do not appear, since the listing does not go down into directories.
    EXPECT_EQ(texts_of(bases_options().bases_list), QStringList{QStringLiteral("ailleurs")});
    EXPECT_EQ(read_config_file(), (path(QStringLiteral("ailleurs.mir")) + QLatin1Char('\n') + temp.path() + QStringLiteral("/\n")).toUtf8());
}

TEST_F(BasesTest, creating_bases)
{
    start(in_folder(QStringLiteral("livres.mir")), folder());
    dialogs.answer_save_file(QString());
    press(bases_options().create_anywhere);
    EXPECT_EQ(dialogs.shown()[0].title, QStringLiteral("Créer une nouvelle Base"));
    // The proposed name is that of the current base without its ending.
    EXPECT_TRUE(dialogs.shown()[0].text.endsWith(QStringLiteral("/livres")));
    EXPECT_EQ(dialogs.shown()[1].title, QStringLiteral("folian tome:info"));
    EXPECT_EQ(last_message(), QStringLiteral("Aucun nom n'a été tapé, impossible de créer une base !"));

    dialogs.answer_save_file(in_folder(QStringLiteral("test.mir")));
    press(bases_options().create_anywhere);
    // The ending is added to whatever was given, even a name that already has it: test.mir becomes
    // test.mir.mir. The list drops just the last ending and so shows test.mir.
    EXPECT_TRUE(is_catalogue_file(in_folder(QStringLiteral("test.mir.mir"))));
    EXPECT_EQ(current_base().path, in_folder(QStringLiteral("test.mir.mir")));
    EXPECT_TRUE(texts_of(bases_options().bases_list).contains(QStringLiteral("test.mir")));

    dialogs.answer_text(QStringLiteral("Nouveau"));
    press(bases_options().create_in_folder);
    // The last dialog is still the question itself, which shows that a successful creation adds no
    // message.
    EXPECT_EQ(dialogs.shown().last().title, QStringLiteral("Folian tome: création de Base"));
    EXPECT_EQ(last_message(), QStringLiteral("Créer une nouvelle Base dans le dossier des bases"));
    EXPECT_EQ(current_base().path, in_folder(QStringLiteral("Nouveau.mir")));

    dialogs.answer_text(QString());
    press(bases_options().create_in_folder);
    EXPECT_EQ(last_message(), QStringLiteral("Aucun nom n'a été tapé, impossible de créer une base !"));

    // A creation that fails keeps the program on its current base.
    dialogs.answer_save_file(path(QStringLiteral("absent/x")));
    press(bases_options().create_anywhere);
    EXPECT_EQ(last_message(), QStringLiteral("erreur dans la création de la base"));
    EXPECT_EQ(current_base().path, in_folder(QStringLiteral("Nouveau.mir")));
    EXPECT_FALSE(app_state().end_requested);
}

TEST_F(BasesTest, with_an_empty_folder_path_a_new_base_goes_to_the_working_directory)
{
    start(path(QStringLiteral("ailleurs.mir")), QString());
    // The working directory holds ailleurs.mir, yet nothing is listed: an empty folder path means
    // no folder, not the current one.
    EXPECT_EQ(row_count(bases_options().bases_list), 0);
    dialogs.answer_text(QStringLiteral("Nouveau"));
    press(bases_options().create_in_folder);
    EXPECT_TRUE(is_catalogue_file(path(QStringLiteral("Nouveau.mir"))));
    EXPECT_EQ(row_count(bases_options().bases_list), 0);
}

TEST_F(BasesTest, deleting_bases)
{
    start(path(QStringLiteral("ailleurs.mir")), folder());
    press(bases_options().delete_base);
    // Deletion acts on the highlighted row, never on the current base by default; here there is a
    // current base but no highlight.
    EXPECT_EQ(last_message(), QStringLiteral("Aucune base n'est selectionné, la suppression est impossible"));

    // The current base can be deleted: the first other base of the folder becomes current first.
    click_text(bases_options().bases_list, QStringLiteral("livres")); // becomes the current base
    dialogs.answer_yes();
    press(bases_options().delete_base);
    EXPECT_EQ(last_message(), QStringLiteral("La base a été supprimée"));
    EXPECT_FALSE(QFile::exists(in_folder(QStringLiteral("livres.mir"))));
    // With livres.mir gone, notes.mir is the one base left in the folder, hence the one taken.
    EXPECT_EQ(current_base().path, in_folder(QStringLiteral("notes.mir")));
    EXPECT_EQ(list_backups(in_folder(QStringLiteral("livres.mir"))).size(), 1u);
    EXPECT_EQ(texts_of(bases_options().bases_list), QStringList{QStringLiteral("notes")});
    make_base(in_folder(QStringLiteral("livres.mir")));
    // The file was made again without going through the program, so the list has to be refilled
    // before a row can be selected.
    list_bases();
    select_id(bases_options().bases_list, 1); // "notes" highlighted, as a click then a change of base leave it

    dialogs.answer_open_file(path(QStringLiteral("ailleurs.mir")));
    press(bases_options().change_base);
    // Counting from here proves that answering no shows the question alone, with no result message
    // after it.
    const qsizetype shown = dialogs.shown().size();
    dialogs.answer_no();
    press(bases_options().delete_base);
    EXPECT_EQ(dialogs.shown().size(), shown + 1);
    EXPECT_EQ(dialogs.shown().last().title, QStringLiteral("Folian tome:Demande"));
    EXPECT_EQ(last_message(), QStringLiteral("êtes vous certain de vouloir supprimer la base nommée notes"));
    EXPECT_TRUE(dialogs.shown().last().no_by_default); // Return alone never deletes
    EXPECT_TRUE(QFile::exists(in_folder(QStringLiteral("notes.mir"))));

    dialogs.answer_yes();
    press(bases_options().delete_base);
    EXPECT_EQ(dialogs.shown().last().title, QStringLiteral("Folian tome:info"));
    EXPECT_EQ(last_message(), QStringLiteral("La base a été supprimée"));
    EXPECT_FALSE(QFile::exists(in_folder(QStringLiteral("notes.mir"))));
    // Its last state is kept among its backups.
    ASSERT_EQ(list_backups(in_folder(QStringLiteral("notes.mir"))).size(), 1u);
    EXPECT_EQ(list_backups(in_folder(QStringLiteral("notes.mir")))[0].books, 0);
    EXPECT_EQ(texts_of(bases_options().bases_list), QStringList{QStringLiteral("livres")});
}

TEST_F(BasesTest, deleting_the_only_base_asks_for_another_first)
{
    // Leaves livres.mir alone in the folder, so there is no other base there to take over when it
    // is deleted.
    QFile::remove(in_folder(QStringLiteral("notes.mir")));
    start(in_folder(QStringLiteral("livres.mir")), folder());
    click_text(bases_options().bases_list, QStringLiteral("livres"));
    // The three answers serve, in order, the confirmation, the question also asked at a first
    // start, and the file choice. The last one is cancelled, so the deletion must be dropped.
    dialogs.answer_yes(); // delete it
    dialogs.answer_no();  // no new base: choose one
    dialogs.answer_open_file(QString());
    press(bases_options().delete_base);
    // Counting back from the end: the message, the file choice, then this question.
    EXPECT_EQ(dialogs.shown().at(dialogs.shown().size() - 3).text, startup_messages::first_start_question);
    EXPECT_EQ(last_message(), QStringLiteral("La base n'a pas été supprimée : aucune autre base n'a été choisie."));
    EXPECT_TRUE(QFile::exists(in_folder(QStringLiteral("livres.mir"))));
    EXPECT_EQ(current_base().path, in_folder(QStringLiteral("livres.mir")));

    // Same path, but a base is chosen this time: it becomes current and the deletion then goes
    // through.
    dialogs.answer_yes();
    dialogs.answer_no();
    dialogs.answer_open_file(path(QStringLiteral("ailleurs.mir")));
    press(bases_options().delete_base);
    EXPECT_EQ(last_message(), QStringLiteral("La base a été supprimée"));
    EXPECT_EQ(current_base().path, path(QStringLiteral("ailleurs.mir")));
    EXPECT_FALSE(QFile::exists(in_folder(QStringLiteral("livres.mir"))));
}

TEST_F(BasesTest, renaming_bases)
{
    start(path(QStringLiteral("ailleurs.mir")), folder());
    press(bases_options().rename_base);
    EXPECT_EQ(last_message(), QStringLiteral("choisissez dans la liste des bases celle dont vous désirez changer le nom."));

    click_text(bases_options().bases_list, QStringLiteral("notes"));
    dialogs.answer_text(QString());
    press(bases_options().rename_base);
    EXPECT_EQ(dialogs.shown()[dialogs.shown().size() - 2].title, QStringLiteral("Base"));
    EXPECT_EQ(dialogs.shown()[dialogs.shown().size() - 2].text,
              QStringLiteral("Quel est le nouveau nom que vous voulez donner à cette base ?"));
    EXPECT_EQ(last_message(), QStringLiteral("Aucun nom n'a été tapé, la modification est impossible"));

    // Onto another existing base: refused, nothing overwritten.
    const QByteArray livres_before = [&] {
        QFile f(in_folder(QStringLiteral("livres.mir")));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    click_text(bases_options().bases_list, QStringLiteral("notes"));
    dialogs.answer_text(QStringLiteral("livres"));
    press(bases_options().rename_base);
    EXPECT_EQ(last_message(), QStringLiteral("La base n'a pas pu être renommée"));
    QFile livres(in_folder(QStringLiteral("livres.mir")));
    ASSERT_TRUE(livres.open(QIODevice::ReadOnly));
    EXPECT_EQ(livres.readAll(), livres_before);
    EXPECT_TRUE(QFile::exists(in_folder(QStringLiteral("notes.mir"))));

    // A base that is not current: renamed, and it becomes the current base.
    dialogs.answer_open_file(path(QStringLiteral("ailleurs.mir")));
    press(bases_options().change_base);
    // No new click on the list: the highlight on "notes" has survived the refusal and the change
    // of base, and renaming acts on it rather than on the current base.
    dialogs.answer_text(QStringLiteral("carnets"));
    press(bases_options().rename_base);
    EXPECT_FALSE(QFile::exists(in_folder(QStringLiteral("notes.mir"))));
    EXPECT_EQ(current_base().path, in_folder(QStringLiteral("carnets.mir")));
    EXPECT_EQ(texts_of(bases_options().bases_list), (QStringList{QStringLiteral("carnets"), QStringLiteral("livres")}));
}

} // namespace
