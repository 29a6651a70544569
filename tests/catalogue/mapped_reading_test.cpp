/*
 * Tests reading a SQLite base of books through a memory mapping of its file, and building the
 * indexes such a base lacks. Each test makes a base and fills it through Connection with rows
 * computed from the book's id, so what is read back can be checked without keeping a copy. Some
 * tests then drop indexes or overwrite a page straight in the file, and do so before the base is
 * opened or checked. Opening prepares the base either before the call returns or, with
 * Preparing::while_shown, while it is already being read; the last fixture covers that second way.
 */
#include "catalogue/backups.h"
#include "catalogue/base.h"
#include "catalogue/cards.h"
#include "catalogue/lists.h"
#include "catalogue/mapped_reading.h"
#include "catalogue/query.h"
#include "catalogue/schema.h"
#include "platform/background.h"
#include "tests/support/catalogue_fixture.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <sqlite3.h>

namespace {

// A cover of its own for each book, so that a page handed from the wrong place shows.
QByteArray cover_of(int id, int bytes)
{
    // The bytes start uninitialised because the loop sets each one. As 7 is odd, two ids less than
    // 256 apart differ at each position: byte 0 is 7 for book 1 and 14 for book 2.
    QByteArray cover(bytes, Qt::Uninitialized);
    for (int i = 0; i < bytes; ++i)
        cover[i] = char((i * 31 + id * 7) & 0xff);
    return cover;
}

// Owns one raw SQLite handle, apart from the current base the catalogue keeps open. Used as a
// temporary, as in Connection(base).add_books(...), it closes at the end of that statement, before
// the test touches the file by other means.
class Connection {
public:
    explicit Connection(const QString& path, const QString& vfs = {})
    {
        // Full encoding keeps spaces in a file name valid inside the URI; the damage test makes
        // such names. With mode=rw a missing file is an error, not a new empty base.
        QString uri = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded) + QStringLiteral("?mode=rw");
        if (!vfs.isEmpty())
            uri += QStringLiteral("&vfs=") + vfs;
        // SQLITE_OPEN_URI is what makes SQLite read the mode and vfs parameters; without it the
        // whole string would be taken as a file name.
        EXPECT_EQ(sqlite3_open_v2(uri.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI, nullptr), SQLITE_OK);
    }
    ~Connection() { sqlite3_close(db); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void exec(const char* statement) { ASSERT_EQ(sqlite3_exec(db, statement, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db); }
    // Gives the first column of the first row. A statement that cannot be prepared, or that yields
    // no row, gives an empty string, so a comparison with an expected value fails instead of
    // passing unnoticed.
    QString text(const char* statement)
    {
        sqlite3_stmt* query = nullptr;
        QString value;
        if (sqlite3_prepare_v2(db, statement, -1, &query, nullptr) == SQLITE_OK && sqlite3_step(query) == SQLITE_ROW)
            value = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(query, 0)));
        sqlite3_finalize(query);
        return value;
    }
    // Books first..last, each with its cover and, stored after the cover, its co-author (id * 3).
    void add_books(int first, int last, int cover_bytes)
    {
        // One transaction for all the rows: without it each insert would commit, and sync the
        // file, on its own.
        exec("BEGIN");
        sqlite3_stmt* insert = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO livres (id, titre, image, coauteur) VALUES (?, ?, ?, ?)", -1, &insert, nullptr), SQLITE_OK);
        for (int id = first; id <= last; ++id) {
            const QByteArray cover = cover_of(id, cover_bytes);
            const QByteArray title = "Livre " + QByteArray::number(id);
            sqlite3_bind_int(insert, 1, id);
            // SQLITE_TRANSIENT makes SQLite take its own copy. The bindings survive sqlite3_reset,
            // while title and cover die at the end of each turn.
            sqlite3_bind_text(insert, 2, title.constData(), int(title.size()), SQLITE_TRANSIENT);
            sqlite3_bind_blob(insert, 3, cover.constData(), int(cover.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int(insert, 4, id * 3);
            ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        exec("COMMIT");
    }
    // Every book read back whole: how many, and the first one that differs from what was written.
    void expect_books(int count, int cover_bytes)
    {
        sqlite3_stmt* rows = nullptr;
        // Asking for coauteur as well as the cover makes SQLite follow the cover's chain of
        // overflow pages to its end, since that column is stored behind it. A page served wrongly
        // shows as a wrong cover or a wrong number.
        ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT id, image, coauteur FROM livres ORDER BY id", -1, &rows, nullptr), SQLITE_OK);
        int seen = 0;
        while (sqlite3_step(rows) == SQLITE_ROW) {
            const int id = sqlite3_column_int(rows, 0);
            const QByteArray cover(static_cast<const char*>(sqlite3_column_blob(rows, 1)), sqlite3_column_bytes(rows, 1));
            ASSERT_EQ(cover, cover_of(id, cover_bytes)) << "book " << id;
            ASSERT_EQ(sqlite3_column_int(rows, 2), id * 3) << "book " << id;
            ++seen;
        }
        sqlite3_finalize(rows);
        // The loop also ends on a read error, not just after the last row; the count tells the two
        // apart.
        EXPECT_EQ(seen, count);
    }

private:
    sqlite3* db = nullptr;
};

// Whether the process has the file mapped now.
bool is_mapped(const QString& path)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    // The kernel lists mapped files by their resolved path, so a path that goes through a symbolic
    // link has to be made canonical before the search.
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(QFileInfo(path).canonicalFilePath().toUtf8());
}

class MappedReadingTest : public CatalogueTest {};

TEST_F(MappedReadingTest, pages_come_from_the_mapping_through_growth_another_programs_cut_and_many_passes)
{
    const QString base = path(QStringLiteral("livre.mir"));
    make_base(base);
    constexpr int cover = 64 * 1024;
    Connection(base).add_books(1, 300, cover);
    ASSERT_FALSE(mapped_reading_vfs().isEmpty());
    {
        Connection mapped(base, mapped_reading_vfs());
        mapped.exec(ask_for_mapped_pages);
        // The counter is a running total, so it is sampled before the read and the difference
        // compared. 300 covers of 65536 bytes fill at least 300 * 65536 / 4096 = 4800 pages.
        const qint64 handed = pages_read_through_mappings();
        mapped.expect_books(300, cover);
        EXPECT_TRUE(is_mapped(base));
        EXPECT_GE(pages_read_through_mappings() - handed, 300 * cover / 4096) << "every cover's pages, counted";
        // Written through the mapped connection past the end of the mapping, then read back.
        mapped.add_books(301, 340, cover);
        mapped.expect_books(340, cover);
        mapped.exec("CREATE INDEX coauteur_again ON livres (coauteur)");
        // coauteur is id * 3, so more than 600 means ids 201 to 340, which is 140 books. INDEXED
        // BY makes the statement fail if the new index cannot be used, rather than fall back on a
        // scan.
        EXPECT_EQ(mapped.text("SELECT count(*) FROM livres INDEXED BY coauteur_again WHERE coauteur > 600"), QStringLiteral("140"));
        // Another program cuts the file short under the mapping: what is read then is the file as it is.
        Connection other(base);
        other.exec("DELETE FROM livres WHERE id > 100");
        // DELETE alone leaves the freed pages inside the file; VACUUM rebuilds the base and
        // shortens it, while the other connection still has its mapping from the longer file.
        other.exec("VACUUM");
        mapped.expect_books(100, cover);
        EXPECT_EQ(mapped.text("PRAGMA integrity_check"), QStringLiteral("ok"));
    }
    EXPECT_FALSE(is_mapped(base)) << "let go with its connection";
}

TEST_F(MappedReadingTest, a_base_of_covers_made_elsewhere_gets_every_index_and_stays_sound)
{
    const QString base = path(QStringLiteral("livre.mir"));
    make_base(base);
    Connection(base).add_books(1, 200, 40 * 1024);
    for (const char* statement : schema::indexes) {
        // Takes the sixth word, where the name stands in "CREATE INDEX IF NOT EXISTS name ON ...".
        // The wording of the schema's statements has to keep that order for the right index to be
        // dropped.
        const QString name = QString::fromLatin1(statement).section(QLatin1Char(' '), 5, 5);
        exec_on_file(base, QStringLiteral("DROP INDEX IF EXISTS ") + name);
    }
    ASSERT_TRUE(open_current_base(base));
    EXPECT_FALSE(current_base().damaged);
    EXPECT_EQ(query_file(base, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='index' AND name LIKE 'folian%'")),
              QStringList{QString::number(std::size(schema::indexes))});
    EXPECT_EQ(query_file(base, QStringLiteral("PRAGMA integrity_check")), QStringList{QStringLiteral("ok")});
    // The condition holds for all 200 rows, as each coauteur is a multiple of 3; what is tested is
    // that the index exists and has an entry for each book.
    EXPECT_EQ(query_file(base, QStringLiteral("SELECT count(*) FROM livres INDEXED BY folian_livres_suite WHERE coauteur % 3 = 0")),
              QStringList{QStringLiteral("200")});
}

// Damage met while walking the covers' pages, on a base whose indexes are still to be made:
// found, said, and the file left as it was.
TEST_F(MappedReadingTest, damaged_cover_pages_are_found_before_any_index_is_made)
{
    struct Damage {
        const char* name;
        QByteArray bytes; // written at the start of a page in the middle of the covers
    };
    // An overflow page begins with the number of the next page, four bytes, high byte first, and
    // zero ends the chain. So the first case points far outside the file, the second back to page
    // 1, and the wiped page ends its chain too soon. The explicit lengths are needed because a
    // zero byte would otherwise end the literal.
    const Damage damages[] = {
        {"next page past the end", QByteArray("\xff\xff\xff\xff", 4)},
        {"next page is the first", QByteArray("\x00\x00\x00\x01", 4)},
        {"page wiped", QByteArray(4096, '\0')},
    };
    for (const Damage& damage : damages) {
        const QString base = path(QStringLiteral("%1.mir").arg(QLatin1String(damage.name)));
        make_base(base);
        Connection(base).add_books(1, 60, 40 * 1024);
        // With one index missing, opening the base has something to build, and so a reason to
        // write to the file if the damage went unseen.
        exec_on_file(base, QStringLiteral("DROP INDEX folian_livres_suite"));
        QFile file(base);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // Dividing first rounds down to a page boundary: a file of 601 pages gives page offset
        // 300, byte 1228800. The covers make up nearly the whole file, so its middle falls among
        // them.
        ASSERT_TRUE(file.seek(file.size() / 4096 / 2 * 4096));
        file.write(damage.bytes);
        file.close();
        const QByteArray before = file_bytes(base);
        ASSERT_TRUE(open_current_base(base)) << damage.name;
        EXPECT_TRUE(current_base().damaged) << damage.name;
        // Closed before the comparison, so that anything written on closing would show too.
        close_current_base();
        EXPECT_EQ(file_bytes(base), before) << damage.name;
    }
}

// The checks that read a base whole (the user's, and each backup's of its copy) read it through
// the mapping, and still tell a sound base from a damaged one.
TEST_F(MappedReadingTest, the_checks_read_through_the_mapping)
{
    const QString base = path(QStringLiteral("livre.mir"));
    make_base(base);
    Connection(base).add_books(1, 100, 40 * 1024);
    qint64 handed = pages_read_through_mappings();
    EXPECT_EQ(check_integrity(base).kind, IntegrityReport::sound);
    EXPECT_GE(pages_read_through_mappings() - handed, 100 * 40 * 1024 / 4096);
    // Sampled again so that the pages read by the first check do not count for the backup. The
    // threshold is 100 * 40960 / 4096 = 1000 pages each time.
    handed = pages_read_through_mappings();
    const BackupOutcome backup = make_backup(base);
    ASSERT_EQ(backup.kind, BackupOutcome::done);
    EXPECT_GE(pages_read_through_mappings() - handed, 100 * 40 * 1024 / 4096) << "the copy checked";
    QFile file(base);
    // ReadWrite keeps the content and overwrites in place; WriteOnly alone would truncate the
    // file.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.seek(file.size() / 4096 / 2 * 4096));
    file.write(QByteArray("\xff\xff\xff\xff", 4));
    file.close();
    EXPECT_EQ(check_integrity(base).kind, IntegrityReport::damaged);
}

// A base made elsewhere opened with its window: the window reads it at once while it is checked and
// given its indexes; nothing is written before the check has found it sound.
class BasePreparationTest : public CatalogueTest {
protected:
    QString base_made_elsewhere(const QString& name, int books)
    {
        const QString base = path(name);
        make_base(base);
        Connection(base).add_books(1, books, 40 * 1024);
        for (const char* statement : schema::indexes)
            exec_on_file(base, QStringLiteral("DROP INDEX IF EXISTS ") + QString::fromLatin1(statement).section(QLatin1Char(' '), 5, 5));
        return base;
    }
    QString indexes_in(const QString& base)
    {
        return query_file(base, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='index' AND name LIKE 'folian%'")).value(0);
    }
    void TearDown() override
    {
        // The listener a test sets holds references to that test's locals, which are gone by now,
        // so it is removed before the fixture's own clean-up runs.
        set_index_progress_listener(nullptr);
        CatalogueTest::TearDown();
    }
};

TEST_F(BasePreparationTest, the_window_reads_while_a_base_is_prepared_and_a_write_waits_for_its_end)
{
    const QString base = base_made_elsewhere(QStringLiteral("livre.mir"), 200);
    ASSERT_TRUE(open_current_base(base, Preparing::while_shown));
    ASSERT_TRUE(base_preparation_underway());
    // The lists and a book's card read at once, the preparation not even begun.
    EXPECT_EQ(book_rows().ids.size(), 200u);
    const std::optional<Livre> book = read_book(7);
    ASSERT_TRUE(book.has_value());
    EXPECT_EQ(book->coauteur, 21);
    EXPECT_EQ(book->image, cover_of(7, 40 * 1024));
    EXPECT_TRUE(base_preparation_underway());
    // The reads above must neither wait for the preparation nor bring it forward: it is still
    // under way and no index has been made.
    EXPECT_EQ(indexes_in(base), QStringLiteral("0"));
    {
        // Nothing is written meanwhile, even by a statement that needs no index.
        const ReadsWithoutIndexes reads;
        QString reason;
        EXPECT_FALSE(execute(QStringLiteral("UPDATE livres SET titre = 'x' WHERE id = 1"), {}, &reason));
        EXPECT_EQ(reason, QStringLiteral("La base est en lecture seule."));
    }
    // A write waits for the end, its progress told, then goes.
    QList<std::pair<int, int>> told;
    set_index_progress_listener([&](int done, int total) { told.append({done, total}); });
    const WriteResult written = write_statement(QStringLiteral("UPDATE livres SET titre = ? WHERE id = 1"), {QStringLiteral("Premier")});
    EXPECT_TRUE(written.done) << written.reason.toStdString();
    EXPECT_FALSE(base_preparation_underway());
    EXPECT_FALSE(current_base().damaged);
    ASSERT_FALSE(told.isEmpty());
    // The last report must have done equal to total, whatever the total is. The list is asserted
    // non-empty first because last() needs an element.
    EXPECT_EQ(told.last(), std::make_pair(told.last().second, told.last().second));
    EXPECT_EQ(indexes_in(base), QString::number(std::size(schema::indexes)));
    EXPECT_EQ(query_file(base, QStringLiteral("SELECT titre FROM livres WHERE id = 1")), QStringList{QStringLiteral("Premier")});
    EXPECT_EQ(query_file(base, QStringLiteral("PRAGMA integrity_check")), QStringList{QStringLiteral("ok")});
}

TEST_F(BasePreparationTest, a_reading_thread_waits_for_the_indexes_it_names)
{
    const QString base = base_made_elsewhere(QStringLiteral("livre.mir"), 50);
    ASSERT_TRUE(open_current_base(base, Preparing::while_shown));
    QVariant counted;
    const std::shared_ptr<BackgroundJob> reading = run_in_worker([&](const WorkProgress&) {
        const WorkerReading connection(base);
        // The query names an index that does not exist when the base is opened, so an answer means
        // the thread waited for it. More than 90 means ids 31 to 50, hence 20. counted is written
        // here and read after the job has ended, so it needs no lock.
        counted = single_value(QStringLiteral("SELECT count(*) FROM livres INDEXED BY folian_livres_suite WHERE coauteur > 90"));
    });
    ASSERT_TRUE(wait_for_job(*reading));
    EXPECT_EQ(counted.toInt(), 20);
    // The preparation can have ended while still counting as under way; finish_base_preparation is
    // what settles it.
    EXPECT_TRUE(base_preparation_ended());
    finish_base_preparation();
    EXPECT_FALSE(base_preparation_underway());
}

TEST_F(BasePreparationTest, a_damaged_base_found_while_shown_stays_as_it_was_and_reads_only)
{
    const QString base = base_made_elsewhere(QStringLiteral("livre.mir"), 60);
    QFile file(base);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.seek(file.size() / 4096 / 2 * 4096));
    file.write(QByteArray(4096, '\0'));
    file.close();
    const QByteArray before = file_bytes(base);
    ASSERT_TRUE(open_current_base(base, Preparing::while_shown));
    // The list of books can still be read although a cover page is wiped; the damage is known once
    // the preparation is finished, and from then on writes are refused.
    EXPECT_EQ(book_rows().ids.size(), 60u);
    finish_base_preparation();
    EXPECT_FALSE(base_preparation_underway());
    EXPECT_TRUE(current_base().damaged);
    EXPECT_EQ(current_base().damage, QStringLiteral("SQLite y a trouvé des pages illisibles"));
    QString reason;
    EXPECT_FALSE(execute(QStringLiteral("UPDATE livres SET titre = 'x' WHERE id = 1"), {}, &reason));
    EXPECT_EQ(reason, QStringLiteral("La base est en lecture seule."));
    close_current_base();
    EXPECT_EQ(file_bytes(base), before);
}

// A read of the window's still open would keep the indexes from being written: the statement that
// needs them goes on without waiting rather than wait forever; a list read over several statements
// holds nothing between them.
TEST_F(BasePreparationTest, a_read_held_open_never_waits_for_the_preparation_forever)
{
    const QString base = base_made_elsewhere(QStringLiteral("livre.mir"), 30);
    ASSERT_TRUE(open_current_base(base, Preparing::while_shown));
    const QString needs_index = QStringLiteral("SELECT count(*) FROM livres INDEXED BY folian_livres_suite");
    QSqlQuery open;
    {
        const ReadsWithoutIndexes reads;
        ASSERT_TRUE(run_query(open, QStringLiteral("SELECT id FROM livres")));
        // Stopping on the first of 30 rows leaves the statement active, and with it SQLite's read
        // lock on the base.
        ASSERT_TRUE(open.next());
    }
    // Without its index the statement cannot be prepared, so the result is an invalid QVariant:
    // the sign that it went on instead of waiting.
    EXPECT_FALSE(single_value(needs_index).isValid()) << "the index is not there yet";
    EXPECT_TRUE(base_preparation_underway());
    // Ends the read and releases its lock, so the next statement that needs the index can wait for
    // the preparation to complete.
    open.finish();
    {
        // Covers the list read over several statements: if this object itself held a read open,
        // the query inside its scope would again come back without an index.
        const BaseReading reading;
        EXPECT_FALSE(reading.busy);
        EXPECT_EQ(single_value(needs_index).toInt(), 30);
    }
    EXPECT_FALSE(base_preparation_underway());
}

TEST_F(BasePreparationTest, a_base_closed_while_it_is_prepared_is_prepared_at_its_next_opening)
{
    const QString base = base_made_elsewhere(QStringLiteral("livre.mir"), 30);
    const QByteArray before = file_bytes(base);
    ASSERT_TRUE(open_current_base(base, Preparing::while_shown));
    // Closing gives up the preparation instead of completing it: the file must be byte for byte as
    // before, and the next opening starts again and makes all the indexes before it returns.
    close_current_base();
    EXPECT_FALSE(base_preparation_underway());
    EXPECT_EQ(file_bytes(base), before);
    ASSERT_TRUE(open_current_base(base));
    EXPECT_EQ(indexes_in(base), QString::number(std::size(schema::indexes)));
}

} // namespace
