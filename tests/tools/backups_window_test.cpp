// The "Sauvegardes" group of the tools tab, driven as a user would.
#include "catalogue/backups.h"
#include "options/bases_options.h"
#include "ui/record_list.h"
#include "catalogue/base.h"
#include "tests/support/app_fixture.h"
#include "tests/support/sample_base.h"
#include "tools/backups_group.h"
#include "tools/tools_tab.h"
#include "ui/main_frame.h"

#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

namespace {

// Starts each test on the sample base with the backups group already on show, and keeps the user's
// own backups folder inside the test's folder.
class BackupsWindow : public SampleAppTest {
protected:
    void SetUp() override
    {
        SampleAppTest::SetUp();
        set_user_backups_folder_for_tests(path(QStringLiteral("utilisateur")));
        main_window().tab_panel->setCurrentIndex(tools_tab_index);
        show_tools_group(QStringLiteral("Sauvegardes"));
    }
    void TearDown() override
    {
        // The program is torn down first, so whatever it does while closing still finds the test's
        // backups folder.
        SampleAppTest::TearDown();
        set_user_backups_folder_for_tests(QString());
    }
};

TEST_F(BackupsWindow, back_up_now_lists_the_copy_with_its_date_and_books)
{
    EXPECT_EQ(backups_group().backups->rowCount(), 0);
    QTest::mouseClick(backups_group().back_up_now, Qt::LeftButton);
    // The file name carries the date and minute of the copy, so this exact path relies on the
    // tests' clock standing at 21 July 2013, 10:30.
    const QString copy = path(QStringLiteral("Sauvegardes/livres 2013-07-21 10h30.mir"));
    ASSERT_EQ(dialogs.informs().size(), 1);
    EXPECT_EQ(dialogs.informs().last().text, QStringLiteral("La base a été sauvegardée dans %1.").arg(copy));
    ASSERT_EQ(backups_group().backups->rowCount(), 1);
    EXPECT_EQ(backups_group().backups->item(0, 0)->text(), QStringLiteral("21/07/2013 à 10h30"));
    // The third column is the number of books in the copy, five in the sample base.
    EXPECT_EQ(backups_group().backups->item(0, 2)->text(), QStringLiteral("5"));
    EXPECT_EQ(backups_group().folder_line->text(), QStringLiteral("Dossier des sauvegardes : %1").arg(path(QStringLiteral("Sauvegardes"))));
}

TEST_F(BackupsWindow, restore_asks_then_opens_a_copy_beside_the_untouched_base)
{
    // No backup yet: a copy may be chosen from the backups folder (here the user gives up).
    dialogs.answer_open_file(QString());
    QTest::mouseClick(backups_group().restore, Qt::LeftButton);
    EXPECT_TRUE(dialogs.informs().isEmpty());

    // The copy is made while the base has five books; the deletion then leaves only books 1 and 2.
    // The two counts tell later which file is open.
    ASSERT_EQ(make_backup(base).kind, BackupOutcome::done);
    exec_on_file(base, QStringLiteral("DELETE FROM livres WHERE id > 2"));
    show_tools_group(QStringLiteral("Échanges"));
    show_tools_group(QStringLiteral("Sauvegardes")); // the list is read again when the group shows
    ASSERT_EQ(backups_group().backups->rowCount(), 1);
    // With a row selected, the button asks about that backup instead of opening the file requester
    // as it did above.
    backups_group().backups->selectRow(0);

    // Answers are queued before the click, because the question is asked and answered while the
    // click is being handled.
    dialogs.answer_no();
    QTest::mouseClick(backups_group().restore, Qt::LeftButton);
    const QString folder = QFileInfo(base).absolutePath();
    EXPECT_EQ(dialogs.shown().last().text,
              QStringLiteral("La sauvegarde du 21/07/2013 à 10h30 (5 livres) va être copiée dans %1 sous le nom « livres "
                             "(restaurée le 2013-07-21).mir », puis deviendra la base en cours.\nLa base actuelle n'est ni "
                             "modifiée ni supprimée. Continuer ?")
                  .arg(folder));
    // A refusal leaves the current base where it was.
    EXPECT_EQ(current_base().path, base);

    dialogs.answer_yes();
    QTest::mouseClick(backups_group().restore, Qt::LeftButton);
    EXPECT_EQ(dialogs.informs().last().text, QStringLiteral("La base « livres (restaurée le 2013-07-21) » est maintenant la base en cours."));
    EXPECT_EQ(current_base().path, path(QStringLiteral("livres (restaurée le 2013-07-21).mir")));
    EXPECT_EQ(main_window().books_count->text(), QStringLiteral("Nombre de livres: 5"));
    // The window counts the five books of the copy, while the base left behind still has its two:
    // restoring did not write to it.
    EXPECT_EQ(query_file(base, QStringLiteral("SELECT count(*) FROM livres")), QStringList{QStringLiteral("2")});
    // The Options' list holds the new base, highlighted as current.
    EXPECT_EQ(text_at(bases_options().bases_list, selected_row(bases_options().bases_list)),
              QStringLiteral("livres (restaurée le 2013-07-21)"));

    // The restored base lists the backups of the base it came from: restored again the same day,
    // the question names the very file made.
    ASSERT_EQ(backups_group().backups->rowCount(), 1);
    // The line names the base the copy was made from, since the current base is now another one.
    EXPECT_EQ(backups_group().backups->item(0, 0)->text(), QStringLiteral("21/07/2013 à 10h30 — de « livres »"));
    backups_group().backups->selectRow(0);
    dialogs.answer_yes();
    QTest::mouseClick(backups_group().restore, Qt::LeftButton);
    // The last box is the message that the base was opened, so the question is the one before it.
    // The name without a number is taken by the first restore, hence « (2) ».
    EXPECT_TRUE(dialogs.shown().at(dialogs.shown().size() - 2).text.contains(QStringLiteral("« livres (restaurée le 2013-07-21) (2).mir »")));
    EXPECT_EQ(dialogs.informs().last().text, QStringLiteral("La base « livres (restaurée le 2013-07-21) (2) » est maintenant la base en cours."));
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("livres (restaurée le 2013-07-21) (2).mir"))));
}

TEST_F(BackupsWindow, the_check_says_what_it_found)
{
    QTest::mouseClick(backups_group().check, Qt::LeftButton);
    ASSERT_EQ(dialogs.informs().size(), 1);
    EXPECT_EQ(dialogs.informs().last().text, QStringLiteral("La base est en bon état : aucun problème trouvé."));
}

// Works from the plain fixture, because the test calls run() itself and has to put the base and
// the configuration in place first.
class ExitBackup : public AppTest {};

TEST_F(ExitBackup, the_program_backs_up_a_base_never_backed_up_when_it_ends)
{
    const QString base = path(QStringLiteral("livres.mir"));
    make_sample_base(base);
    // The configuration has the base's path on its first line and a folder ending in a slash on
    // the second. It must be written before run(), which opens the base from it.
    write_config_file((base + QStringLiteral("\n") + temp.path() + QStringLiteral("/\n")).toUtf8());
    // run() does not return until the program ends, so the request is left on a timer: it fires
    // once the event loop is turning.
    QTimer::singleShot(0, [] { request_end_of_program(); });
    EXPECT_EQ(run(), 0);
    const std::vector<BackupInfo> backups = list_backups(base);
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(backups[0].books, 5);
    // Ended again at once: the copy is less than a day old, nothing more is made.
    QTimer::singleShot(0, [] { request_end_of_program(); });
    // A second whole run, started while the first copy is still recent; the count must stay at
    // one.
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(list_backups(base).size(), 1u);
}

} // namespace
