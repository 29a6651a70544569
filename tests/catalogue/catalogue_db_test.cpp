/*
 * Checks a catalogue base as an SQLite file through its life: creation, recognition, opening,
 * version upgrade, index building, and behaviour under another program's locks. The tests build
 * files in a temporary folder, and those that need an open base make one current with
 * open_current_base. From then on the upgrade, the version label, the book lists and the loans
 * work on that shared current base. Results are mostly read back by file path with query_file, so
 * that what is on disk is compared and not only what the program remembers. The busy timeout and
 * the listeners are shared too, so a test that changes them has to put them back.
 */
#include "catalogue/base.h"
#include "catalogue/cards.h"
#include "catalogue/loans.h"
#include "catalogue/lists.h"
#include "catalogue/query.h"
#include "tests/support/catalogue_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlQuery>
#include <atomic>
#include <thread>

namespace {

class CatalogueDbTest : public CatalogueTest {
protected:
    void TearDown() override
    {
        // The busy timeout outlives a test: one test below raises it to 20 seconds. It is put back
        // before the parent's teardown so that the next test does not inherit it.
        set_busy_timeout_ms(5000);
        CatalogueTest::TearDown();
    }
};

TEST_F(CatalogueDbTest, new_base_holds_the_eight_tables_as_written_and_one_version_row)
{
    const QString base = path(QStringLiteral("livre.mir"));
    ASSERT_TRUE(create_base_file(base));
    // SQLite keeps the CREATE text as typed, except that it writes "CREATE TABLE" and
    // drops the schema name of a qualified name.
    const QStringList expected = {
        QString::fromUtf8(schema::create_auteur),
        QString::fromUtf8(schema::create_categories),
        QStringLiteral("CREATE TABLE 'donnees' ('ref' INTEGER, 'texte' TEXT, 'num' INTEGER, 'info' TEXT)"),
        QString::fromUtf8(schema::create_editeur),
        QString::fromUtf8(schema::create_livres),
        QString::fromUtf8(schema::create_pret),
        QString::fromUtf8(schema::create_rangement),
        QString::fromUtf8(schema::create_souscategorie),
    };
    // The names sort as auteur, categories, donnees, editeur, livres, pret, rangement,
    // souscategorie, and the expected list follows that order. A new table must be added at its
    // alphabetical place. The filter on type keeps the indexes out of the comparison.
    EXPECT_EQ(query_file(base, QStringLiteral("SELECT sql FROM sqlite_master WHERE type='table' ORDER BY name")),
              expected);
    // One row only: ref 0, no texte, version 2 in num. query_file joins the columns with a bar and
    // writes an SQL null as NULL.
    EXPECT_EQ(query_file(base, QStringLiteral("SELECT * FROM donnees")), QStringList{QStringLiteral("0|NULL|2|Version base")});
    EXPECT_EQ(query_file(base, QStringLiteral("SELECT name FROM pragma_table_info('livres')")).join(QLatin1Char(',')),
              QStringLiteral("titre,auteur,edition,sortie,isbn,note,resume,id,image,rangement,type,langue,categorie,"
                             "souscategorie,classement,coauteur"));

    ASSERT_TRUE(open_current_base(base));
    EXPECT_EQ(current_base().version, 2);
    EXPECT_EQ(version_label_text(), QStringLiteral("version de la base: 2.00"));
}

TEST_F(CatalogueDbTest, creating_over_an_existing_base_keeps_its_rows_and_adds_a_version_row)
{
    const QString base = path(QStringLiteral("livre.mir"));
    make_base(base);
    exec_on_file(base, QStringLiteral("INSERT INTO livres (titre) VALUES ('Gardé')"));
    // Creation on an existing file succeeds without replacing the tables, but writes its version
    // row again: one row from make_base and one from this call give the count of 2 below.
    ASSERT_TRUE(create_base_file(base));
    EXPECT_EQ(query_file(base, QStringLiteral("SELECT titre FROM livres")), QStringList{QStringLiteral("Gardé")});
    EXPECT_EQ(query_file(base, QStringLiteral("SELECT count(*) FROM donnees")), QStringList{QStringLiteral("2")});
}

// Bases of version 0 (no donnees), 1 (donnees, no pret) and 2.
void make_old_base(const QString& path, int version)
{
    // An old base is made by taking a new one apart, so the tables that stay keep their present
    // shape. The files from base_left_by_version cover the older shapes.
    make_base(path);
    exec_on_file(path, QStringLiteral("DROP TABLE pret"));
    if (version == 0)
        exec_on_file(path, QStringLiteral("DROP TABLE donnees"));
    else
        exec_on_file(path, QStringLiteral("UPDATE donnees SET num = 1"));
}

// A base as an older program wrote it, from its SQL text (tests/fixtures/old_bases/).
QString base_left_by_version(const QString& folder, int version)
{
    const QString base = QDir(folder).filePath(QStringLiteral("ancienne%1.mir").arg(version));
    QFile script(QStringLiteral(OLD_BASES "/version%1.sql").arg(version));
    // EXPECT and not ASSERT, because a fatal GoogleTest assertion can only stand in a function
    // that returns void.
    EXPECT_TRUE(script.open(QIODevice::ReadOnly));
    QStringList lines;
    // Comment lines go before the text is cut into statements, so that a semicolon ending a
    // comment cannot cut one.
    for (const QString& line : QString::fromUtf8(script.readAll()).split(u'\n'))
        if (!line.startsWith(QStringLiteral("--")))
            lines << line;
    // A statement ends at a semicolon followed by a line break. A semicolon inside a line stays in
    // its statement, but a text value in a script must not have one at the end of a line.
    for (const QString& statement : lines.join(u'\n').split(QStringLiteral(";\n"), Qt::SkipEmptyParts))
        if (!statement.trimmed().isEmpty())
            exec_on_file(base, statement.trimmed());
    return base;
}

TEST_F(CatalogueDbTest, bases_left_by_older_programs_open_list_upgrade_and_lend)
{
    for (int version : {0, 1}) {
        SCOPED_TRACE(version);
        const QString base = base_left_by_version(temp.path(), version);
        ASSERT_TRUE(open_current_base(base));
        // Opening does not upgrade: the base still reports the version it was left with, and its
        // books can be read in that state.
        EXPECT_EQ(current_base().version, version);
        EXPECT_EQ(book_rows().texts.to_list(), (QStringList{"La Mare au diable", "Les Misérables"}));
        const BookCard card = read_book_card(1);
        EXPECT_EQ(card.sortie, QStringLiteral("1862")); // a year stored as text
        EXPECT_EQ(card.author_name, QStringLiteral("Victor Hugo"));
        EXPECT_EQ(card.place_name, QStringLiteral("Salon"));
        EXPECT_EQ(card.nomsouscat, QStringLiteral("classiques"));
        // value_or turns an absent name into an empty text, so a missing author fails the check
        // instead of throwing.
        EXPECT_TRUE(read_book_card(2).author_name.value_or(QString()).contains(QStringLiteral("Sand"))); // first name NULL
        // No loans before version 2: the loan waits for the upgrade.
        EXPECT_EQ(create_loan(1, QStringLiteral("Marie"), 41000, 41000).kind, LoanOutcome::needs_upgrade);
        // The upgrade works on the base already open, and returns the version reached. The loan
        // refused just before is then accepted with the same arguments, without opening the base
        // again.
        ASSERT_EQ(upgrade_base_tables(), 2);
        EXPECT_EQ(create_loan(1, QStringLiteral("Marie"), 41000, 41000).kind, LoanOutcome::recorded);
        // A single row shows that the refused attempt left nothing behind to be recorded later.
        EXPECT_EQ(query_file(base, QStringLiteral("SELECT pretidlivre, pretnom FROM pret")), QStringList{"1|Marie"});
        EXPECT_EQ(query_file(base, QStringLiteral("SELECT num FROM donnees WHERE ref = 0")), QStringList{"2"});
        close_current_base();
    }
}

TEST_F(CatalogueDbTest, version_labels)
{
    struct Case {
        int version;
        const char* label;
    };
    // Version 0 has no number to show and reads "Inconnue"; version 1 is shown with two decimals,
    // as 1.00.
    for (const Case& c : {Case{0, "version de la base: Inconnue"}, Case{1, "version de la base: 1.00"}}) {
        const QString base = path(QStringLiteral("v%1.mir").arg(c.version));
        make_old_base(base, c.version);
        ASSERT_TRUE(open_current_base(base));
        EXPECT_EQ(current_base().version, c.version);
        EXPECT_EQ(version_label_text(), QString::fromUtf8(c.label));
    }
}

TEST_F(CatalogueDbTest, an_upgrade_that_cannot_write_leaves_the_base_at_its_version)
{
    const QString base = path(QStringLiteral("old0.mir"));
    make_old_base(base, 0);
    ASSERT_TRUE(open_current_base(base));
    {
        // BEGIN IMMEDIATE takes the write lock and still lets others read. The upgrade therefore
        // sees the base but cannot write, and returns 0, the version it stays at.
        const HeldBase held(base, QStringLiteral("BEGIN IMMEDIATE"));
        EXPECT_EQ(upgrade_base_tables(), 0);
    }
    EXPECT_EQ(current_base().version, 0);
    // Neither table may exist: a half-done upgrade would leave donnees without pret, or the
    // reverse.
    EXPECT_EQ(query_file(base, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name IN ('donnees', 'pret')")), QStringList{"0"});
    // The block has ended and its lock with it, so the same open base can now be upgraded.
    EXPECT_EQ(upgrade_base_tables(), 2);
}

TEST_F(CatalogueDbTest, upgrade_from_version_0_and_1_reaches_2)
{
    for (int version : {0, 1}) {
        const QString base = path(QStringLiteral("old%1.mir").arg(version));
        make_old_base(base, version);
        ASSERT_TRUE(open_current_base(base));
        int label_updates = 0;
        // Set after the base is opened, so that only the upgrade is counted and not the opening.
        set_base_changed_listener([&] { ++label_updates; });
        EXPECT_EQ(upgrade_base_tables(), 2);
        // The listener holds a reference to label_updates, which ends with this turn of the loop;
        // it must be removed before then.
        set_base_changed_listener(nullptr);
        EXPECT_EQ(label_updates, 1);
        EXPECT_EQ(current_base().version, 2);
        EXPECT_EQ(version_label_text(), QStringLiteral("version de la base: 2.00"));
        // Both paths end in the same single row: from version 0 the table and its row are made,
        // from version 1 the existing row goes from 1 to 2 without a second one being added.
        EXPECT_EQ(query_file(base, QStringLiteral("SELECT * FROM donnees")),
                  QStringList{QStringLiteral("0|NULL|2|Version base")});
        EXPECT_EQ(query_file(base, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name='pret'")),
                  QStringList{QStringLiteral("1")});
    }
}

TEST_F(CatalogueDbTest, base_names)
{
    // Only the last extension is removed, so "ma.base.mir" gives "ma.base". Dots in a folder name
    // do not count, and a name without extension stays whole.
    const std::pair<const char*, const char*> cases[] = {
        {"/bases/livre.mir", "livre"},
        {"/bases/ma.base.mir", "ma.base"},
        {"/bases/livre", "livre"},
        {"livre.mir", "livre"},
        {"/dossier.avec.point/Ma bibliothèque.mir", "Ma bibliothèque"},
    };
    for (const auto& [file, name] : cases)
        EXPECT_EQ(base_name_of(QString::fromUtf8(file)), QString::fromUtf8(name)) << file;
}

TEST_F(CatalogueDbTest, text_round_trips_as_utf8)
{
    const QString base = path(QStringLiteral("livre.mir"));
    make_base(base);
    ASSERT_TRUE(open_current_base(base));
    // Mixes accents, Chinese characters and an emoji, which takes two QChar in memory and four
    // bytes in UTF-8.
    const QString title = QStringLiteral("Œuvres complètes, 12 € — ünïcødé 漢字 🙂");
    {
        QSqlQuery insert(current_connection());
        insert.prepare(QStringLiteral("INSERT INTO livres (titre) VALUES (?)"));
        insert.addBindValue(title);
        ASSERT_TRUE(insert.exec());
    }
    QSqlQuery read(current_connection());
    // The cast to BLOB gives the stored bytes as they are. The text alone could come back right
    // from any encoding used the same way in both directions; the bytes prove that it is UTF-8 on
    // disk.
    ASSERT_TRUE(read.exec(QStringLiteral("SELECT titre, CAST(titre AS BLOB) FROM livres")));
    ASSERT_TRUE(read.next());
    EXPECT_EQ(read.value(0).toString(), title);
    EXPECT_EQ(read.value(1).toByteArray(), title.toUtf8());
}

TEST_F(CatalogueDbTest, files_that_are_not_catalogues_are_told_apart_and_left_untouched)
{
    const QString random = path(QStringLiteral("random.mir"));
    const QString empty = path(QStringLiteral("empty.mir"));
    const QString other = path(QStringLiteral("other.mir"));
    const QString folder = path(QStringLiteral("folder.mir"));
    {
        QFile f(random);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, '\x5a'));
    }
    // Opening for writing makes the file, and the temporary object closes it at once. SQLite
    // accepts a file of zero bytes as an empty database, so being able to open it does not make it
    // a catalogue.
    QFile(empty).open(QIODevice::WriteOnly);
    // A valid SQLite database with a foreign table: the check has to look at the tables, not only
    // at the file format.
    exec_on_file(other, QStringLiteral("CREATE TABLE notes (texte TEXT)"));
    QDir().mkdir(folder);
    const QByteArray random_before = file_bytes(random);
    const QByteArray other_before = file_bytes(other);

    for (const QString& file : {random, empty, other, folder, path(QStringLiteral("missing.mir"))})
        EXPECT_FALSE(is_catalogue_file(file)) << file.toStdString();
    const QString base = path(QStringLiteral("livre.mir"));
    make_base(base);
    EXPECT_TRUE(is_catalogue_file(base));

    EXPECT_EQ(file_bytes(random), random_before);
    EXPECT_EQ(file_bytes(other), other_before);
    // SQLite would write its first page into an empty file at the first change, so a size still at
    // zero shows that the check wrote nothing.
    EXPECT_EQ(QFileInfo(empty).size(), 0);
}

TEST_F(CatalogueDbTest, indexes_are_made_once_with_progress_told)
{
    const QString base = path(QStringLiteral("livre.mir"));
    make_base(base);
    // A base from make_base already has its indexes; one is dropped so that the opening has
    // something to build and to report.
    exec_on_file(base, QStringLiteral("DROP INDEX folian_livres_titre"));
    QList<std::pair<int, int>> told;
    set_index_progress_listener([&](int done, int total) { told.append({done, total}); });
    ASSERT_TRUE(open_current_base(base));
    ASSERT_FALSE(told.isEmpty());
    // The total depends on the indexes the program defines, so it is taken from the first report.
    // The reports must run from 0 to that total.
    const int total = told.first().second;
    EXPECT_EQ(told.first(), std::make_pair(0, total));
    EXPECT_EQ(told.last(), std::make_pair(total, total));
    for (qsizetype i = 1; i < told.size(); ++i)
        EXPECT_GE(told[i].first, told[i - 1].first) << "never goes back";
    EXPECT_EQ(query_file(base, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name='folian_livres_titre'")),
              QStringList{QStringLiteral("1")});
    // With the index in place, a second opening has nothing to build and must stay silent.
    told.clear();
    ASSERT_TRUE(open_current_base(base));
    EXPECT_TRUE(told.isEmpty());
    set_index_progress_listener(nullptr);
}

TEST_F(CatalogueDbTest, checking_a_base_keeps_the_locks_sqlite_holds_on_it)
{
    const QString base = open_sample_base();
    // A read under way on the base: SQLite holds a shared lock, so no other program may write.
    QSqlQuery reading(current_connection());
    // A plain BEGIN takes no lock yet; the shared lock comes with the first read, and the open
    // transaction keeps it until COMMIT.
    ASSERT_TRUE(reading.exec(QStringLiteral("BEGIN")));
    ASSERT_TRUE(reading.exec(QStringLiteral("SELECT count(*) FROM livres")) && reading.next());
    // Checking the file (as a switch of base or a start-up does) must not let that lock go: a
    // descriptor of the file closed by the process drops every lock the process holds on it.
    EXPECT_EQ(base_file_state(base), BaseFileState::catalogue);
    // A separate process is needed, since POSIX file locks belong to the process and do not
    // conflict within it. With timeout=0 the attempt fails at once instead of waiting.
    QProcess other;
    other.start(QStringLiteral("python3"), {QStringLiteral("-c"),
                                            QStringLiteral("import sqlite3, sys\n"
                                                           "c = sqlite3.connect(sys.argv[1], timeout=0, isolation_level=None)\n"
                                                           "c.execute('BEGIN EXCLUSIVE')\n"),
                                            base});
    ASSERT_TRUE(other.waitForFinished(30000));
    EXPECT_NE(other.exitCode(), 0) << "another program took the base while it was being read";
    // Tells a refusal by the lock from any other failure of the script, which would also give a
    // non-zero exit code.
    EXPECT_TRUE(QString::fromUtf8(other.readAllStandardError()).contains(QStringLiteral("locked")));
    reading.exec(QStringLiteral("COMMIT"));
}

TEST_F(CatalogueDbTest, opening_a_missing_file_creates_nothing)
{
    const QString missing = path(QStringLiteral("nowhere.mir"));
    EXPECT_FALSE(open_current_base(missing));
    EXPECT_FALSE(is_catalogue_file(missing));
    // SQLite by default creates a file that it is asked to open, so the absence is checked after
    // both calls.
    EXPECT_FALSE(QFileInfo::exists(missing));
    EXPECT_EQ(version_label_text(), QStringLiteral("version de la base: Inconnue"));
}

TEST_F(CatalogueDbTest, a_creation_that_cannot_write_its_tables_fails_and_leaves_no_file)
{
    // A disk that takes no byte more: the empty file can be made, its first page cannot.
    const QString base = path(QStringLiteral("Nouvelle.mir"));
    // Starts as true so that the false expected below can only come from create_base_file.
    bool created = true;
    with_file_size_limit(1, [&] { created = create_base_file(base); });
    EXPECT_FALSE(created);
    EXPECT_FALSE(QFileInfo::exists(base));
    // With room again the same name makes a whole base.
    EXPECT_TRUE(create_base_file(base));
    EXPECT_TRUE(is_catalogue_file(base));
}

TEST_F(CatalogueDbTest, a_base_briefly_locked_by_another_program_is_waited_for)
{
    const QString base = path(QStringLiteral("livre.mir"));
    make_base(base);
    // Far longer than the 300 ms the lock is held, so a slow machine does not make the test fail.
    set_busy_timeout_ms(20000);
    ASSERT_TRUE(open_current_base(base));

    std::atomic<bool> locked = false;
    std::thread other_program([&] {
        {
            // A Qt database connection may only be used in the thread that made it, so this thread
            // opens its own under its own name.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other_program"));
            db.setDatabaseName(base);
            db.open();
            QSqlQuery lock(db);
            lock.exec(QStringLiteral("BEGIN IMMEDIATE"));
            locked = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            lock.exec(QStringLiteral("COMMIT"));
            db.close();
        }
        // The inner block has ended, so no QSqlDatabase or QSqlQuery still uses the connection, as
        // removeDatabase requires.
        QSqlDatabase::removeDatabase(QStringLiteral("other_program"));
    });
    // Without this wait the insert could run before the lock is taken, and the test would pass
    // without any waiting.
    while (!locked)
        std::this_thread::yield();
    QSqlQuery insert(current_connection());
    const bool written = insert.exec(QStringLiteral("INSERT INTO rangement (nom) VALUES ('Salon')"));
    // Joined before any check: a std::thread destroyed while still joinable ends the whole
    // program.
    other_program.join();
    EXPECT_TRUE(written);
    EXPECT_EQ(query_file(base, QStringLiteral("SELECT nom FROM rangement")), QStringList{QStringLiteral("Salon")});
}

} // namespace
