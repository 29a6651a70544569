/*
 * Runs the application's start from first question to visible window, and the changes of base that
 * follow, against real files in a temporary folder. A test lines up the dialog answers first,
 * because the questions are asked and answered inside the call under test; it then starts the
 * program and compares the outcome, the dialogs shown, the bytes of config.txt and the window
 * labels. Tests that start several times shut the application down and clear the recorded dialogs
 * between turns, so that indexes into the dialogs stay those of the latest start. A derived
 * fixture repeats the exercise with the base locked by another connection.
 */
#include "ui/app_state.h"
#include "options/base_switching.h"
#include "ui/main_frame.h"
#include "app/update_history.h"
#include "documents/print_window.h"
#include "entry/entry_window.h"
#include "platform/screen.h"
#include "platform/web_engine.h"
#include "catalogue/base.h"
#include "catalogue/query.h"
#include "catalogue/schema.h"
#include "catalogue/search_index.h"
#include "browse/books_tab.h"
#include "tests/support/app_fixture.h"
#include "tests/support/base_files.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QOpenGLContext>
#include <QTest>
#include <QWidget>

namespace {

using StartupTest = AppTest;
using namespace startup_messages;

TEST_F(StartupTest, first_start_creates_a_base_and_writes_the_configuration)
{
    // The name is given without a suffix on purpose: the program adds ".mir" itself, so maBase
    // becomes maBase.mir on disk.
    const QString chosen = path(QStringLiteral("maBase"));
    dialogs.answer_yes();
    dialogs.answer_save_file(chosen);
    ASSERT_EQ(start_application(), StartOutcome::running);

    // Stops the test here if fewer than two dialogs came, since the entries 0 and 1 are read next.
    // The exact count is checked after the texts, so that one dialog too many still gets the first
    // two compared.
    ASSERT_GE(dialogs.shown().size(), 2);
    EXPECT_EQ(dialogs.shown()[0].kind, QStringLiteral("yes_no"));
    EXPECT_EQ(dialogs.shown()[0].title, QStringLiteral("Folian tome:Info"));
    EXPECT_EQ(dialogs.shown()[0].text, QStringLiteral(" La base par défaut n a pas été trouvée, voulez vous en créer une?"));
    EXPECT_EQ(dialogs.shown()[1].title, QStringLiteral("Choisissez le nom du fichier de votre nouvelle base"));
    EXPECT_EQ(dialogs.shown()[1].text, QStringLiteral("livre"));
    EXPECT_EQ(dialogs.shown().size(), 2);

    const QString created = chosen + QStringLiteral(".mir");
    EXPECT_TRUE(is_catalogue_file(created));
    // sqlite_master also lists SQLite's own tables, such as sqlite_sequence when a column uses
    // AUTOINCREMENT, so a change of schema can move this count by more than the tables it
    // declares.
    EXPECT_EQ(query_file(created, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='table'")),
              QStringList{QStringLiteral("8")});
    // The helper joins the columns of a row with a bar and writes NULL out. The 2 in this single
    // row is what the window shows below as version 2.00.
    EXPECT_EQ(query_file(created, QStringLiteral("SELECT * FROM donnees")), QStringList{QStringLiteral("0|NULL|2|Version base")});
    // The first line is the path of the base, the second stays empty after a first start. Tests
    // that begin on a configured base find the folder of the bases on that second line.
    EXPECT_EQ(read_config_file(), (created + QStringLiteral("\n\n")).toUtf8());
    EXPECT_TRUE(main_window().window->isVisible());
    EXPECT_EQ(main_window().current_base_label->text(), QStringLiteral("Base actuelle: maBase"));
    EXPECT_EQ(main_window().version_label->text(), QStringLiteral("version de la base: 2.00"));
}

// The suffix is added without looking at what was typed, and the label takes off just one:
// maBase.mir is stored as maBase.mir.mir and shown as maBase.mir.
TEST_F(StartupTest, a_name_already_ending_in_mir_gets_a_second_one)
{
    dialogs.answer_yes();
    dialogs.answer_save_file(path(QStringLiteral("maBase.mir")));
    ASSERT_EQ(start_application(), StartOutcome::running);
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("maBase.mir.mir"))));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("maBase.mir"))));
    EXPECT_EQ(main_window().current_base_label->text(), QStringLiteral("Base actuelle: maBase.mir"));
}

TEST_F(StartupTest, a_cancelled_requester_ends_without_showing_the_main_window)
{
    // Both ways out of the first question are cancelled in turn: true answers yes and reaches the
    // requester for a new file, false answers no and reaches the one for an existing file. An
    // empty name stands for the cancelled requester.
    for (bool create : {true, false}) {
        dialogs.clear();
        dialogs.answer_yes(create);
        if (create)
            dialogs.answer_save_file(QString());
        else
            dialogs.answer_open_file(QString());
        ASSERT_EQ(start_application(), StartOutcome::ended);
        EXPECT_FALSE(main_window().window->isVisible());
        // The title of the last dialog proves that the start stopped at the requester itself, with
        // no message after it.
        EXPECT_EQ(dialogs.shown().last().title, create ? new_base_requester : existing_base_requester);
        shutdown_application();
    }
}

TEST_F(StartupTest, no_then_an_existing_base_opens_it)
{
    const QString base = new_base(QStringLiteral("livre.mir"));
    dialogs.answer_no();
    dialogs.answer_open_file(base);
    ASSERT_EQ(start_application(), StartOutcome::running);
    // Entry 0 is the first-start question answered with no, so the requester is entry 1.
    EXPECT_EQ(dialogs.shown()[1].title, QStringLiteral("Choisissez une base existante:"));
    EXPECT_EQ(dialogs.shown()[1].text, QStringLiteral("livre.mir"));
    EXPECT_EQ(current_base().path, base);
    EXPECT_EQ(main_window().current_base_label->text(), QStringLiteral("Base actuelle: livre"));
    EXPECT_EQ(read_config_file(), (base + QStringLiteral("\n\n")).toUtf8());
}

TEST_F(StartupTest, a_configured_base_opens_without_a_question)
{
    // The dot inside the name matters: only the final suffix may go, giving ma.base, whereas a cut
    // at the first dot would give ma.
    const QString base = new_base(QStringLiteral("ma.base.mir"));
    ASSERT_EQ(start_on(base), StartOutcome::running);
    EXPECT_TRUE(dialogs.shown().isEmpty());
    EXPECT_EQ(main_window().current_base_label->text(), QStringLiteral("Base actuelle: ma.base"));
    // The folder is kept with its closing slash, the form in which it is also written on the
    // second line of config.txt.
    EXPECT_EQ(app_state().bases_folder_path, temp.path() + QLatin1Char('/'));
    EXPECT_EQ(app_state().program_version, QStringLiteral("1.05-B"));
}

// A base made by another program: 40 books with covers, without this program's indexes.
QString base_made_elsewhere(const QString& base)
{
    // The recursive query counts i from 1 to 40 and inserts Livre 1 to Livre 40, each with 40,000
    // random bytes as its image. That makes about 1.6 million bytes of covers, so that preparing
    // the base is real work.
    exec_on_file(base, QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40) "
                                      "INSERT INTO livres (titre, image, coauteur) SELECT 'Livre ' || i, randomblob(40000), i FROM n"));
    // The index name is cut out as the sixth word, field 5 counting from 0, as in CREATE INDEX IF
    // NOT EXISTS name. The statements must keep that wording with single spaces: with CREATE
    // UNIQUE INDEX the name would move to field 6, and IF EXISTS would let the wrong DROP pass in
    // silence.
    for (const char* statement : schema::indexes)
        exec_on_file(base, QStringLiteral("DROP INDEX IF EXISTS ") + QString::fromLatin1(statement).section(QLatin1Char(' '), 5, 5));
    return base;
}

QString index_count(const QString& base)
{
    // value(0) gives an empty string when the query returns no row, so a failed read shows up as
    // an unequal count instead of an index out of range.
    return query_file(base, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'index'")).value(0);
}

// The window shows its books at once, at start-up or at a switch; the base is checked and given its
// indexes behind it, then the search reads it (a base found damaged there: faults_test).
TEST_F(StartupTest, a_base_made_elsewhere_shows_at_once_and_is_prepared_behind_its_window)
{
    const QString base = base_made_elsewhere(new_base(QStringLiteral("ailleurs.mir")));
    ASSERT_EQ(start_on(base), StartOutcome::running);
    EXPECT_TRUE(main_window().window->isVisible());
    EXPECT_EQ(row_count(books_tab().book_list), 40);
    // This has to be asked before the event loop runs again, because the wait that follows lets
    // the preparation come to its end.
    EXPECT_TRUE(base_preparation_underway()) << "begun once the window is drawn";
    // Waits on both conditions, for 20 seconds at most, while events go on being handled. The end
    // of the preparation alone would not do: the search below needs its own index, which is built
    // afterwards.
    EXPECT_TRUE(QTest::qWaitFor([] { return !base_preparation_underway() && search_index_build_ended(); }, 20000));
    EXPECT_FALSE(current_base().damaged);
    // The indexes dropped by base_made_elsewhere are all back. The equality also relies on no
    // table having a UNIQUE constraint that needs an automatic index, since sqlite_master would
    // count that one too.
    EXPECT_EQ(index_count(base), QString::number(std::size(schema::indexes)));
    // The title is stored as Livre 17, so a hit shows that case is ignored. A single hit shows
    // that both words count, since the first one stands in all 40 titles.
    EXPECT_EQ(search_books(current_search_index(), QStringLiteral("livre 17")).size(), 1u);
    EXPECT_TRUE(dialogs.shown().isEmpty());

    // The same when the user switches to another such base.
    const QString other = base_made_elsewhere(new_base(QStringLiteral("autre.mir")));
    ASSERT_TRUE(switch_base(other));
    EXPECT_TRUE(base_preparation_underway()) << "the switch did not wait for it";
    EXPECT_EQ(row_count(books_tab().book_list), 40);
    EXPECT_TRUE(QTest::qWaitFor([] { return !base_preparation_underway() && search_index_build_ended(); }, 20000));
    EXPECT_EQ(index_count(other), QString::number(std::size(schema::indexes)));
    EXPECT_TRUE(dialogs.shown().isEmpty());
}

TEST_F(StartupTest, a_configured_file_that_is_no_catalogue_is_refused_by_name_and_another_base_asked_for)
{
    const QString not_a_base = path(QStringLiteral("notes.mir"));
    {
        // The inner block closes the file before the start, so that its bytes are on disk when the
        // program examines it.
        QFile file(not_a_base);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("ceci n'est pas une base");
    }
    const QString good = new_base(QStringLiteral("livre.mir"));
    // Chosen again when another base is asked for, it is refused and the question comes back.
    dialogs.answer_no();
    // The answers are used up in order: no, the bad file again, no, the good base. The start
    // therefore meets the bad file twice, once from the configuration and once from the requester.
    dialogs.answer_open_file(not_a_base);
    dialogs.answer_no();
    dialogs.answer_open_file(good);
    ASSERT_EQ(start_on(not_a_base), StartOutcome::running);
    // The refusal comes first and the question second. This first refusal gives the full path,
    // while the one after the requester gives only the file name, followed by the reason.
    EXPECT_EQ(dialogs.shown()[0].text,
              QStringLiteral("Le fichier %1 n'est pas une base Folian valide : ce n'est pas un fichier SQLite.").arg(not_a_base));
    EXPECT_EQ(dialogs.shown()[1].text, QStringLiteral("Voulez-vous créer une nouvelle base (Oui) ou en choisir une autre (Non) ?"));
    EXPECT_EQ(dialogs.informs().size(), 2);
    EXPECT_EQ(dialogs.informs()[1].title, QStringLiteral("Folian tome:Info"));
    EXPECT_EQ(dialogs.informs()[1].text, QStringLiteral("Ce fichier n'est pas une base Folian valide, la base en cours est "
                                                        "conservée.\nnotes.mir : ce n'est pas un fichier SQLite."));
    // Two refusals must leave the file byte for byte as it was, since it may belong to something
    // else entirely.
    EXPECT_EQ(file_bytes(not_a_base), QByteArray("ceci n'est pas une base"));
    EXPECT_EQ(current_base().path, good);
}

TEST_F(StartupTest, a_missing_or_empty_configured_base_leads_to_the_first_start)
{
    const QString empty = path(QStringLiteral("vide.mir"));
    // Opening for writing is enough to create a file of zero bytes, and the temporary QFile closes
    // it at the end of the statement. SQLite would accept such a file as a new, empty database, so
    // it needs a case of its own.
    QFile(empty).open(QIODevice::WriteOnly);
    // Three paths with no base behind them: a file that does not exist, an empty file and a
    // folder. They are treated as a first start and not refused by name as a text file is.
    for (const QString& configured : {path(QStringLiteral("absente.mir")), empty, temp.path()}) {
        dialogs.clear();
        dialogs.answer_no();
        dialogs.answer_open_file(QString());
        EXPECT_EQ(start_on(configured), StartOutcome::ended) << configured.toStdString();
        EXPECT_EQ(dialogs.shown()[0].text, first_start_question);
        shutdown_application();
    }
    // SQLite by default creates a missing file when it opens one, so merely trying the configured
    // path could have left an empty base behind.
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("absente.mir"))));
}

TEST_F(StartupTest, switching_to_a_file_that_is_no_catalogue_keeps_the_current_base)
{
    const QString base = new_base(QStringLiteral("livre.mir"));
    ASSERT_EQ(start_on(base), StartOutcome::running);
    const QByteArray config_before = read_config_file();
    const QString other_program = path(QStringLiteral("autre.mir"));
    // This makes a genuine SQLite file, so the refusal has to come from its contents: the reason
    // quoted below names the foreign table and not the file format.
    exec_on_file(other_program, QStringLiteral("CREATE TABLE notes (texte TEXT)"));

    EXPECT_FALSE(switch_base(other_program));
    ASSERT_EQ(dialogs.informs().size(), 1);
    EXPECT_EQ(dialogs.informs()[0].title, base_messages::not_a_catalogue_title);
    EXPECT_EQ(dialogs.informs()[0].text, base_messages::not_a_catalogue + QStringLiteral("\nautre.mir : il contient la table « notes »."));
    EXPECT_EQ(current_base().path, base);
    // The current base is recorded both with the open connection and in the application state; a
    // refused switch must leave the two in agreement.
    EXPECT_EQ(app_state().current_base_path, base);
    EXPECT_EQ(read_config_file(), config_before);
    EXPECT_EQ(main_window().current_base_label->text(), QStringLiteral("Base actuelle: livre"));
}

TEST_F(StartupTest, switching_base_rewrites_the_configuration_whole)
{
    // SQLite creates files but not folders, so the path must exist before the base is made in it.
    QDir().mkpath(path(QStringLiteral("un/dossier/avec/un/chemin/long")));
    const QString long_base = new_base(QStringLiteral("un/dossier/avec/un/chemin/long/bibliotheque.mir"));
    const QString short_base = new_base(QStringLiteral("b.mir"));
    ASSERT_EQ(start_on(long_base), StartOutcome::running);
    ASSERT_TRUE(switch_base(short_base));
    // The new path is much shorter than the old one. If the file were overwritten without being
    // truncated, the tail of the long path would remain after the second line and the whole-file
    // comparison would fail.
    EXPECT_EQ(read_config_file(), (short_base + QLatin1Char('\n') + temp.path() + QStringLiteral("/\n")).toUtf8());
    EXPECT_EQ(main_window().current_base_label->text(), QStringLiteral("Base actuelle: b"));
}

// Another program holding the base: neither missing nor invalid. The user may try again or
// give up; nothing is created, switched or written meanwhile.
class HeldBaseTest : public StartupTest {
protected:
    void SetUp() override
    {
        StartupTest::SetUp();
        // Each attempt on a held base waits out the busy timeout before the question appears; 100
        // ms keeps those waits short.
        set_busy_timeout_ms(100);
    }
    void TearDown() override
    {
        // Put back to 5000 ms so that tests run later in the same process do not inherit the short
        // wait.
        set_busy_timeout_ms(5000);
        StartupTest::TearDown();
    }
    // Takes every dialog shown, not only the retry ones, so an unexpected message changes the
    // count and fails. give_up is the caption of the refusing button: Quitter at start-up, Annuler
    // at a switch. The ASSERT leaves only this helper; the calling test goes on.
    void expect_busy_questions(qsizetype count, const QString& give_up)
    {
        const QList<ShownDialog> shown = dialogs.shown().all();
        ASSERT_EQ(shown.size(), count);
        for (const ShownDialog& question : shown) {
            EXPECT_EQ(question.kind, QStringLiteral("retry"));
            EXPECT_EQ(question.title, QStringLiteral("Folian tome:Info"));
            EXPECT_EQ(question.text, QStringLiteral("La base est utilisée par un autre programme. Réessayez dans un instant."));
            EXPECT_EQ(question.give_up, give_up);
        }
    }
};

TEST_F(HeldBaseTest, at_start_up_the_user_retries_or_quits)
{
    const QString base = new_base(QStringLiteral("livre.mir"));
    // An exclusive transaction shuts out readers too when SQLite uses a rollback journal, so the
    // base cannot even be read to find out whether it is valid.
    HeldBase other_program(base, QStringLiteral("BEGIN EXCLUSIVE"));
    // The first attempt fails and is retried, the second fails and is given up: two questions,
    // then the end of the program.
    dialogs.answer_retry();
    dialogs.answer_give_up();
    EXPECT_EQ(start_on(base), StartOutcome::ended);
    expect_busy_questions(2, QStringLiteral("Quitter"));
    // The exact list of files proves that no replacement base and no journal was left in the
    // folder.
    EXPECT_EQ(QDir(temp.path()).entryList(QDir::Files), (QStringList{QStringLiteral("config.txt"), QStringLiteral("livre.mir")}));
    EXPECT_EQ(read_config_file(), (base + QLatin1Char('\n') + temp.path() + QStringLiteral("/\n")).toUtf8());
    shutdown_application();

    dialogs.clear();
    // The lock is released from within the answer, between the failed attempt and the next one, so
    // one question is enough. The lambda holds a reference, so other_program must live until the
    // start returns.
    dialogs.answer_retry(true, [&] { other_program.release(); });
    ASSERT_EQ(start_on(base), StartOutcome::running);
    expect_busy_questions(1, QStringLiteral("Quitter"));
    EXPECT_EQ(current_base().path, base);
    EXPECT_EQ(current_base().version_text, QStringLiteral("2.00"));
}

TEST_F(HeldBaseTest, a_switch_waits_for_the_user_and_keeps_the_current_base_when_given_up)
{
    const QString base = new_base(QStringLiteral("livre.mir"));
    ASSERT_EQ(start_on(base), StartOutcome::running);
    const QByteArray config_before = read_config_file();
    const QString held = new_base(QStringLiteral("autre.mir"));
    HeldBase other_program(held, QStringLiteral("BEGIN EXCLUSIVE"));
    // A single refusal ends the switch; the same file is tried again further down with the lock
    // released, which shows that giving up leaves nothing that would block a later switch.
    dialogs.answer_give_up();
    EXPECT_FALSE(switch_base(held));
    expect_busy_questions(1, QStringLiteral("Annuler"));
    EXPECT_EQ(current_base().path, base);
    EXPECT_EQ(read_config_file(), config_before);
    EXPECT_EQ(main_window().current_base_label->text(), QStringLiteral("Base actuelle: livre"));

    dialogs.clear();
    dialogs.answer_retry(true, [&] { other_program.release(); });
    EXPECT_TRUE(switch_base(held));
    expect_busy_questions(1, QStringLiteral("Annuler"));
    EXPECT_EQ(current_base().path, held);
}

// The rename of a base is noted before the file is renamed and forgotten once config.txt names
// the new file: these are the states a kill may leave between the steps.
TEST_F(StartupTest, a_rename_cut_short_is_followed_at_the_next_start)
{
    // Closes the file on return, so the next start reads it complete. A failed ASSERT leaves only
    // the lambda, which is allowed because it returns nothing.
    const auto write_file = [&](const QString& name, const QByteArray& bytes) {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    const QString alpha = new_base(QStringLiteral("alpha.mir"));
    const QString beta = path(QStringLiteral("beta.mir"));
    // Noted, then killed before the rename: the base is where config.txt says, nothing is said.
    write_file(QStringLiteral("renommage en cours.txt"), (alpha + QLatin1Char('\n') + beta + QLatin1Char('\n')).toUtf8());
    ASSERT_EQ(start_on(alpha), StartOutcome::running);
    EXPECT_TRUE(dialogs.shown().isEmpty());
    EXPECT_EQ(current_base().path, alpha);
    // The note must be gone even though there was nothing to follow; left in place, it would still
    // be read at later starts.
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("renommage en cours.txt"))));
    shutdown_application();

    // Renamed, killed before config.txt was written (or while it was: its new copy is left
    // under a temporary name): the base is followed to its new name, and the user is told.
    write_file(QStringLiteral("renommage en cours.txt"), (alpha + QLatin1Char('\n') + beta + QLatin1Char('\n')).toUtf8());
    // From here alpha.mir no longer exists and beta.mir does, while the configuration still names
    // alpha: the note is the only link between the two.
    ASSERT_TRUE(QFile::rename(alpha, beta));
    write_file(QStringLiteral("config.txt.Ab12Cd"), (beta + QLatin1Char('\n')).toUtf8());
    // config.txt may spell the path another way than the bases list did.
    ASSERT_EQ(start_on(temp.path() + QStringLiteral("//./alpha.mir")), StartOutcome::running);
    ASSERT_EQ(dialogs.shown().size(), 1);
    EXPECT_EQ(dialogs.shown()[0].kind, QStringLiteral("inform"));
    EXPECT_EQ(dialogs.shown()[0].title, QStringLiteral("Folian tome:Info"));
    EXPECT_EQ(dialogs.shown()[0].text, QStringLiteral("La base « alpha » a été renommée « beta » ; c'est elle qui est ouverte."));
    EXPECT_EQ(current_base().path, beta);
    EXPECT_EQ(read_config_file(), (beta + QLatin1Char('\n') + temp.path() + QStringLiteral("/\n")).toUtf8());
    // Besides the base and its configuration nothing remains: both the note and the half-written
    // copy of config.txt have been removed.
    EXPECT_EQ(QDir(temp.path()).entryList(QDir::Files), (QStringList{QStringLiteral("beta.mir"), QStringLiteral("config.txt")}));
}

TEST_F(StartupTest, a_failed_creation_at_first_start_ends_the_program)
{
    dialogs.answer_yes();
    // The folder is missing, so the file cannot be created. With no earlier base to fall back on,
    // the start ends after its one message.
    dialogs.answer_save_file(path(QStringLiteral("dossier-absent/livre")));
    EXPECT_EQ(start_application(), StartOutcome::ended);
    ASSERT_EQ(dialogs.informs().size(), 1);
    EXPECT_EQ(dialogs.informs()[0].title, QStringLiteral("Folian tome:Info"));
    EXPECT_EQ(dialogs.informs()[0].text, QStringLiteral("erreur dans la création de la base"));
    EXPECT_FALSE(main_window().window->isVisible());
}

TEST_F(StartupTest, a_failed_creation_later_keeps_the_current_base)
{
    const QString base = new_base(QStringLiteral("livre.mir"));
    ASSERT_EQ(start_on(base), StartOutcome::running);
    const QString not_a_database = path(QStringLiteral("texte.mir"));
    {
        QFile file(not_a_database);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("du texte");
    }
    // Two failures with different messages: a missing folder gives the bare error, while an
    // existing text file adds the reason on a second line. Neither may touch the current base.
    for (const QString& target : {path(QStringLiteral("dossier-absent/nouvelle.mir")), not_a_database}) {
        dialogs.clear();
        EXPECT_FALSE(create_base(target));
        ASSERT_EQ(dialogs.informs().size(), 1);
        EXPECT_EQ(dialogs.informs()[0].text,
                  target == not_a_database ? QStringLiteral("erreur dans la création de la base\nLe fichier %1 n'est pas une base "
                                                            "Folian valide : ce n'est pas un fichier SQLite.")
                                                 .arg(target)
                                           : QStringLiteral("erreur dans la création de la base"));
        EXPECT_EQ(current_base().path, base);
        // Unlike a failed creation at the first start, this one must not ask the program to end,
        // since a base is still open.
        EXPECT_FALSE(app_state().end_requested);
    }
    EXPECT_EQ(file_bytes(not_a_database), QByteArray("du texte"));
}

TEST_F(StartupTest, screen_sizes)
{
    struct Case {
        QSize screen;
        bool accepted;
        // Left as an invalid QSize for refused screens, where no window size is compared.
        QSize window;
    };
    // The larger window needs both dimensions: 911 by 911 gets 1086 by 905, while 910 by 1080 is
    // too narrow and 1280 by 900 too low, so both get 810 by 675. A wide screen does not make up
    // for its height: 1280 by 720 is refused because 720 is under the 750 quoted in the message.
    const Case cases[] = {
        {{1024, 768}, true, {810, 675}},
        {{1280, 720}, false, {}},
        {{800, 600}, false, {}},
        {{1920, 1080}, true, {1086, 905}},
        {{1280, 900}, true, {810, 675}},
        {{911, 911}, true, {1086, 905}},
        {{910, 1080}, true, {810, 675}},
    };
    const QString base = new_base(QStringLiteral("livre.mir"));
    for (const Case& c : cases) {
        dialogs.clear();
        // Must come before the start, which both accepts or refuses the screen and sizes the
        // window.
        set_screen_size_for_tests(c.screen);
        const StartOutcome outcome = start_on(base);
        EXPECT_EQ(outcome == StartOutcome::running, c.accepted) << c.screen.width() << "x" << c.screen.height();
        if (c.accepted) {
            EXPECT_TRUE(dialogs.shown().isEmpty());
            EXPECT_EQ(main_window().window->size(), c.window) << c.screen.width() << "x" << c.screen.height();
        } else {
            ASSERT_EQ(dialogs.informs().size(), 1);
            EXPECT_EQ(dialogs.informs()[0].title, QStringLiteral("Folian Tome:ifo"));
            EXPECT_EQ(dialogs.informs()[0].text,
                      QStringLiteral("Vous devez avoir une configuration d'écran d'au moins 850/750 pour faire "
                                     "fonctionner Folian. Désolé..."));
            EXPECT_FALSE(main_window().window->isVisible());
        }
        shutdown_application();
    }
}

TEST_F(StartupTest, closing_the_main_entry_or_print_window_ends_the_program)
{
    const QString base = new_base(QStringLiteral("livre.mir"));
    for (int which = 0; which < 3; ++which) {
        ASSERT_EQ(start_on(base), StartOutcome::running);
        // The pointers are fetched anew in each turn, because the shutdown destroys the windows
        // and resets them to null. The entry and print windows are closed without having been
        // shown, and that counts as well.
        QWidget* windows[] = {main_window().window, entry_window().window, print_window().window};
        // Also checks that the request to end made in the previous turn has not survived into this
        // start.
        EXPECT_FALSE(app_state().end_requested);
        windows[which]->close();
        EXPECT_TRUE(app_state().end_requested) << which;
        shutdown_application();
        EXPECT_EQ(main_window().window, nullptr);
        EXPECT_FALSE(current_connection().isOpen());
    }
}

TEST_F(StartupTest, windows_are_built_with_their_titles_and_standard_buttons_speak_french)
{
    ASSERT_EQ(start_on(new_base(QStringLiteral("livre.mir"))), StartOutcome::running);
    EXPECT_EQ(main_window().window->windowTitle(), QStringLiteral("Folian TOME:  Principale"));
    EXPECT_EQ(entry_window().window->windowTitle(), QStringLiteral("Folian TOME: saisie"));
    EXPECT_EQ(print_window().window->windowTitle(), QStringLiteral("Folian TOME: imprimer"));
    EXPECT_FALSE(entry_window().window->isVisible());
    EXPECT_FALSE(print_window().window->isVisible());
    // QPlatformTheme is the context under which Qt looks up the captions of its standard buttons,
    // so these lookups fail if the French translation is not installed. The ampersand marks the
    // shortcut letter and has to survive.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes"), QStringLiteral("&Oui"));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&No"), QStringLiteral("&Non"));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Annuler"));
    // The task bar shows the product.
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("Folian Tome"));
    EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("org.foliantome.FolianTome"));
    EXPECT_FALSE(QApplication::windowIcon().isNull());
    EXPECT_EQ(QApplication::windowIcon().availableSizes().size(), 3);
}

// The web engine and the OpenGL driver it draws through weigh tens of megabytes: a start, even
// with the print window open, leaves them unloaded, and the first page to show or print loads them.
TEST_F(StartupTest, the_web_engine_is_loaded_only_when_first_needed)
{
    // Linux lists in this file the libraries mapped into the process, so a name found there is
    // loaded. A library brought in by an earlier test would still be listed: the checks need a
    // process in which nothing has used the engine yet.
    const auto mapped = [](const char* library) { return file_bytes(QStringLiteral("/proc/self/maps")).contains(library); };
    ASSERT_EQ(start_on(new_base(QStringLiteral("livre.mir"))), StartOutcome::running);
    open_print_window();
    // Lets work that the print window may have put off until the event loop run now, so that a
    // late loading would be caught by the checks below.
    QApplication::processEvents();
    EXPECT_FALSE(mapped("libQt6WebEngineCore"));
    EXPECT_FALSE(mapped("libfolian_web.so"));
    EXPECT_EQ(web_engine_if_loaded(), nullptr);
    // Nor the OpenGL context the engine draws through, which loads the OpenGL driver.
    EXPECT_EQ(QOpenGLContext::globalShareContext(), nullptr);

    // The first call loads the engine, and a null result comes with its reason in
    // web_engine_failure. web_engine_if_loaded only reports, which is why it could be asked above
    // without spoiling the test.
    const WebEngine* engine = web_engine();
    ASSERT_NE(engine, nullptr) << qPrintable(web_engine_failure());
    EXPECT_EQ(web_engine_if_loaded(), engine);
    EXPECT_TRUE(mapped("libfolian_web.so"));
    EXPECT_TRUE(mapped("libQt6WebEngineCore"));
    EXPECT_NE(QOpenGLContext::globalShareContext(), nullptr);
}

TEST_F(StartupTest, update_history_has_seven_entries_with_carriage_returns)
{
    const QString history = build_update_history();
    // Entries are separated by a line of four dashes between carriage returns, so seven entries
    // mean six separators. The fifth and last check forbids line feeds, which would escape a split
    // made on carriage returns.
    const QStringList entries = history.split(QStringLiteral("\r----\r"));
    ASSERT_EQ(entries.size(), 7);
    EXPECT_EQ(entries[0], QStringLiteral("Version 1.00-A du 21 juillet 2013:\r-Toutes les options sont opérationnelles"));
    EXPECT_EQ(entries[6].split(QLatin1Char('\r')).size(), 5);
    EXPECT_TRUE(entries[6].startsWith(QStringLiteral("Version 1.05-B du 31 janvier 2015\r")));
    EXPECT_FALSE(history.contains(QLatin1Char('\n')));
}

} // namespace
