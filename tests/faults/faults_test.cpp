// Faults from outside: a killed program, a locked, full or read-only base, damaged files,
// awkward paths, pictures and templates that are not what they claim to be.
#include "ui/app_state.h"
#include "options/base_switching.h"
#include "ui/main_frame.h"
#include "browse/books_tab.h"
#include "documents/print_window.h"
#include "documents/record_table.h"
#include "entry/entry_window.h"
#include "ui/images.h"
#include "entry/save_entry.h"
#include "info/info_windows.h"
#include "platform/print_service.h"
#include "platform/program_folder.h"
#include "options/bases_options.h"
#include "catalogue/base.h"
#include "catalogue/write_result.h"
#include "catalogue/query.h"
#include "tests/support/app_fixture.h"
#include "tests/support/entry_driving.h"
#include "tests/support/list_driving.h"
#include "tests/support/base_files.h"
#include "tests/support/sample_base.h"

#include <algorithm>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QFileInfo>
#include <QThread>
#include <QLabel>
#include <QProcess>
#include <QRandomGenerator>
#include <QTableView>
#include <QWebEngineView>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

// Creates the file or empties an existing one first. A failed open marks the test failed but
// returns from this function alone, so the caller carries on. The file is closed when `file` goes
// out of scope, which puts the bytes in place before the caller reads them back.
void write_bytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Every table's rows, pictures included, to compare a base before and after.
QStringList snapshot(const QString& base)
{
    // Rows go in by table and then by rowid, so two snapshots of an unchanged base compare equal,
    // and an added, lost or altered row in one of the eight tables makes them differ.
    QStringList rows;
    for (const char* table : {"auteur", "categories", "donnees", "editeur", "livres", "pret", "rangement", "souscategorie"})
        rows << query_file(base, QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(QLatin1String(table)));
    return rows;
}

// SQLite answers with the single row "ok" when it finds no fault, and otherwise with rows that
// describe the damage; comparing the whole list puts those rows in the failure message.
void expect_intact(const QString& base)
{
    EXPECT_EQ(query_file(base, QStringLiteral("PRAGMA integrity_check")), QStringList{QStringLiteral("ok")});
}

// A base with a place and a category, and no author, publisher or book yet.
void make_empty_catalogue(const QString& base)
{
    // The child's fill_entry() picks index 0 in the three lists, so one place, one category and
    // one sub-category must exist. The sub-category takes number 10 within category 10, which is
    // where the counts in the two-program test start from.
    make_base(base);
    exec_on_file(base, QStringLiteral("INSERT INTO categories VALUES (10, 'ROMANS')"));
    exec_on_file(base, QStringLiteral("INSERT INTO souscategorie VALUES (1010, 'policier', 10, 10)"));
    exec_on_file(base, QStringLiteral("INSERT INTO rangement VALUES (1, 'Salon')"));
}

using FaultsTest = AppTest;

// Each round works on the base the previous kill left, so books pile up over 110 rounds and a
// fault left by one round is still there for the checks, which come after the last kill.
TEST_F(FaultsTest, a_program_killed_while_saving_leaves_whole_books_or_none)
{
    const QString base = path(QStringLiteral("livres.mir"));
    make_empty_catalogue(base);
    // The first line of config.txt names the base to open and the second the folder of bases, left
    // empty here. The child runs in the same folder and so finds this file.
    write_config_file((base + QStringLiteral("\n\n")).toUtf8());
    // The fixed seed gives the same series of delays at each run, though where a kill lands among
    // the saves still depends on the speed of the machine.
    QRandomGenerator random(1216);
    int kills = 0;
    int saved = 0;
    for (int round = 0; round < 110; ++round) {
        QProcess child;
        // Messages on standard error stay out of the text in which "ready" and "saved" are looked
        // for.
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start(QStringLiteral(FAULT_CHILD), {QStringLiteral("save-loop"), temp.path()});
        ASSERT_TRUE(child.waitForStarted(10000));
        QByteArray output;
        // waitForReadyRead() returns false on a timeout or when the child ends, so a child that
        // fails to start ends the loop and the check after it shows what it said. Text that came
        // along with "ready" is kept, since it may already hold "saved" lines.
        while (!output.contains("ready") && child.waitForReadyRead(10000))
            output += child.readAllStandardOutput();
        ASSERT_TRUE(output.contains("ready")) << output.constData();
        // The delay runs from 1 to 119,999 microseconds, the upper bound being excluded. SIGKILL
        // cannot be caught, so the child gets no chance to roll back, close the base or tidy its
        // files.
        QThread::usleep(random.bounded(1, 120000));
        ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
        // The child must be gone before the next round: its locks on the base end with it, and
        // what it wrote before the kill can then be read to the end.
        child.waitForFinished(10000);
        ++kills;
        // The child prints and flushes "saved" after validate_and_save_entry() has returned, so a
        // line here stands for a save that had already finished when the kill came.
        saved += static_cast<int>((output + child.readAllStandardOutput()).count("saved"));
    }
    EXPECT_GE(kills, 100);
    std::printf("%d saves between %d kills\n", saved, kills);
    EXPECT_GT(saved, 20) << "saves completed between the kills"; // the kills did fall among saves
    expect_intact(base);
    const QString books = query_file(base, QStringLiteral("SELECT count(*) FROM livres")).value(0);
    // More books than "saved" lines is normal: a kill between the commit and the printed line
    // leaves a book that was not counted. Fewer would mean that a finished save was lost.
    EXPECT_GE(books.toInt(), saved);
    // Each book with its author, co-author and publisher; no person or publisher without its book.
    EXPECT_EQ(query_file(base, QStringLiteral("SELECT count(*) FROM livres WHERE auteur NOT IN (SELECT id FROM auteur) OR "
                                              "coauteur NOT IN (SELECT id FROM auteur) OR edition NOT IN (SELECT id FROM editeur)")),
              QStringList{QStringLiteral("0")});
    // The other direction: a person written before the book and kept although the book was not
    // would show up here, and the next check does the same for publishers.
    EXPECT_EQ(query_file(base, QStringLiteral("SELECT count(*) FROM auteur WHERE id NOT IN (SELECT auteur FROM livres) AND "
                                              "id NOT IN (SELECT coauteur FROM livres)")),
              QStringList{QStringLiteral("0")});
    EXPECT_EQ(query_file(base, QStringLiteral("SELECT count(*) FROM editeur WHERE id NOT IN (SELECT edition FROM livres)")),
              QStringList{QStringLiteral("0")});
    // Each child numbers its entries from 0 again, so "Auteur 0" and "Coauteur 0" come back in
    // every round. Each save adds its own two rows, even for a name already there: 300 books go
    // with 600 persons.
    EXPECT_EQ(query_file(base, QStringLiteral("SELECT count(*) FROM auteur")).value(0).toInt(), 2 * books.toInt());
}

// Two programs numbering sub-categories of the same category at the same moment: each number
// is read and taken in one transaction, so neither takes the other's.
TEST_F(FaultsTest, two_programs_adding_sub_categories_never_take_the_same_number)
{
    const QString base = path(QStringLiteral("livres.mir"));
    make_empty_catalogue(base);
    write_config_file((base + QStringLiteral("\n\n")).toUtf8());
    QProcess first;
    QProcess second;
    // Both programs finish starting, print "ready" and then block on one character of standard
    // input. Waiting for that output here means that neither has added anything before both are
    // up.
    for (QProcess* program : {&first, &second}) {
        program->start(QStringLiteral(FAULT_CHILD), {QStringLiteral("sub-categories"), temp.path(), QStringLiteral("40")});
        ASSERT_TRUE(program->waitForReadyRead(30000));
    }
    // A separate loop from the one above: releasing the first program before the second had
    // started would let it finish its 40 additions alone, and the two would not compete.
    for (QProcess* program : {&first, &second})
        program->write("go\n");
    for (QProcess* program : {&first, &second}) {
        ASSERT_TRUE(program->waitForFinished(60000));
        // The child counts every outcome other than done, so a program that gave up because the
        // other held the base would fail here and not pass unseen.
        EXPECT_TRUE(program->readAllStandardOutput().contains("failed 0"));
    }
    // One sub-category was there and each program adds 40, hence 81 rows. 81 distinct numbers rule
    // out a number taken twice, and a highest of 90, that is 10 plus 80, rules out a gap.
    EXPECT_EQ(query_file(base, QStringLiteral("SELECT count(*), count(DISTINCT refdanscat), max(refdanscat) FROM souscategorie WHERE refmere=10")),
              QStringList{QStringLiteral("81|81|90")});
}

// Base renames and base switches killed at any moment: the next start opens a base (under its
// old or its new name), never asks the first-start question, and leaves no copy of config.txt.
class KilledBaseChangeTest : public FaultsTest {
protected:
    // What kill_repeatedly() hands back. The tests check `changes`, to prove that the kills fell
    // among real work; `followed` depends on where the kills land, so it is printed and not
    // checked.
    struct Kills {
        int changes = 0;  // renames or switches the programs completed between the kills
        int followed = 0; // starts that found the base under the name its rename gave it
    };
    // How long one change takes the child: it runs for half a second, then is stopped.
    int microseconds_per_change(const QString& mode)
    {
        // This run works on the test's own base and is killed too, so the first round of
        // kill_repeatedly() already starts from whatever this kill left.
        QProcess child;
        child.start(QStringLiteral(FAULT_CHILD), {mode, temp.path()});
        QByteArray output;
        while (!output.contains("ready") && child.waitForReadyRead(10000))
            output += child.readAllStandardOutput();
        // Lines that came along with "ready" belong to the time before the measured half second.
        output.clear();
        QThread::msleep(500);
        ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
        child.waitForFinished(10000);
        output += child.readAllStandardOutput();
        // With 25 "done" lines the result is 20,000 microseconds. With none, the divisor of 1
        // avoids a division by zero and gives 500,000, the longest value this can return.
        return 500000 / std::max<qsizetype>(1, output.count("done"));
    }
    // Each round runs two programs in turn: one is killed in the middle of its changes, then a
    // plain start repairs what is left and says which base it opened. `bases` is the number of
    // .mir files the folder must hold after each round.
    Kills kill_repeatedly(const QString& mode, int rounds, qsizetype bases)
    {
        QRandomGenerator random(1216);
        // The kills fall within a window of several changes, however fast this build runs them
        // (a sanitized build is ten times slower).
        const int window_us = std::max(60000, 6 * microseconds_per_change(mode));
        Kills kills;
        for (int round = 0; round < rounds; ++round) {
            QProcess child;
            child.start(QStringLiteral(FAULT_CHILD), {mode, temp.path()});
            QByteArray output;
            while (!output.contains("ready") && child.waitForReadyRead(10000))
                output += child.readAllStandardOutput();
            // Checks here are EXPECT and not ASSERT, because a fatal Google Test check can stand
            // only in a function that returns void. The HasFailure() test at the end of the round
            // stops the loop instead.
            EXPECT_TRUE(output.contains("ready")) << output.constData();
            // At 20,000 microseconds per change the window is 120,000; at less than 10,000 per
            // change the floor of 60,000 applies.
            QThread::usleep(random.bounded(1, window_us));
            ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
            child.waitForFinished(10000);
            kills.changes += static_cast<int>((output + child.readAllStandardOutput()).count("done"));

            // It must come after the killed child has been waited for, as both use the same base
            // and config.txt. In this mode the child opens the base, prints its path and shuts
            // down normally.
            QProcess next;
            next.start(QStringLiteral(FAULT_CHILD), {QStringLiteral("start"), temp.path()});
            EXPECT_TRUE(next.waitForFinished(30000));
            const QString said = QString::fromUtf8(next.readAllStandardOutput());
            // The child ends with 1 when start_application() gives anything but running, so 0
            // means that a base was opened.
            EXPECT_EQ(next.exitCode(), 0) << said.toStdString();
            // The child prints every dialog it is shown, questions included, so the first-start
            // question would appear in this text.
            EXPECT_FALSE(said.contains(QStringLiteral("La base par défaut"))) << said.toStdString();
            kills.followed += static_cast<int>(said.count(QStringLiteral("a été renommée")));
            // From "current|/x/beta.mir" followed by a line end this takes "/x/beta.mir". If the
            // line is missing the result is empty, and the isFile() check below fails.
            const QString current = said.section(QStringLiteral("current|"), 1).section(QLatin1Char('\n'), 0, 0);
            EXPECT_TRUE(QFileInfo(current).isFile()) << said.toStdString();
            const QStringList left = QDir(temp.path()).entryList(QDir::Files);
            // The dot at the end matters: it lets config.txt itself through and catches names that
            // go on after it, such as a temporary copy.
            EXPECT_EQ(left.filter(QStringLiteral("config.txt.")), QStringList{}) << left.join(QLatin1Char(' ')).toStdString();
            // The filter looks for ".mir" anywhere in the name, so a journal left beside a base
            // counts as one file too many, as does a second copy of a renamed base.
            EXPECT_EQ(left.filter(QStringLiteral(".mir")).size(), bases) << left.join(QLatin1Char(' ')).toStdString();
            // Rounds build on one another, so after a first failure the later ones would mostly
            // repeat it; stopping also leaves the folder close to the state that failed.
            if (HasFailure())
                break;
        }
        std::printf("%s: %d done between %d kills, %d followed to a new name at the next start\n", qPrintable(mode),
                    kills.changes, rounds, kills.followed);
        return kills;
    }
};

TEST_F(KilledBaseChangeTest, a_rename_killed_at_any_moment_leaves_the_base_reachable)
{
    make_empty_catalogue(path(QStringLiteral("alpha.mir")));
    // The second line names the folder that holds the base, with its final slash. The child finds
    // the current base in the list of that folder to select it and rename it.
    write_config_file((path(QStringLiteral("alpha.mir")) + QLatin1Char('\n') + temp.path() + QStringLiteral("/\n")).toUtf8());
    // A single .mir file must remain whatever the moment of the kill, under the old name or the
    // new one. More than 40 changes over 40 kills means more than one finished rename per kill on
    // average.
    EXPECT_GT(kill_repeatedly(QStringLiteral("rename-loop"), 40, 1).changes, 40) << "the kills fell among renames";
}

TEST_F(KilledBaseChangeTest, a_switch_killed_at_any_moment_leaves_a_base_to_open)
{
    make_empty_catalogue(path(QStringLiteral("alpha.mir")));
    make_empty_catalogue(path(QStringLiteral("beta.mir")));
    write_config_file((path(QStringLiteral("alpha.mir")) + QLatin1Char('\n') + temp.path() + QStringLiteral("/\n")).toUtf8());
    // A switch changes which base is current and not the files, so both bases must still be there
    // after each round.
    EXPECT_GT(kill_repeatedly(QStringLiteral("switch-loop"), 20, 2).changes, 20) << "the kills fell among switches";
}

// The state a crash in the middle of a commit leaves: pages already written, the header
// counting pages the file does not hold yet, and the journal that undoes it all.
TEST_F(FaultsTest, a_base_left_half_committed_opens_as_it_was_before_the_commit)
{
    // The crash is imitated on a copy: the base and its journal are copied while a transaction is
    // open, then the header of the copy is altered. The original is rolled back and not used
    // again.
    const QString base = new_base(QStringLiteral("livres.mir"));
    exec_on_file(base, QStringLiteral("INSERT INTO livres (titre) VALUES ('un'), ('deux')"));
    const QStringList before = snapshot(base);
    const QString crashed = path(QStringLiteral("crash.mir"));
    {
        // The connection has a name of its own, so it can be opened and removed without touching
        // the one the program uses.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("writer"));
        db.setDatabaseName(base);
        ASSERT_TRUE(db.open());
        QSqlQuery query(db);
        // A tiny cache makes SQLite write pages into the base before the commit.
        ASSERT_TRUE(query.exec(QStringLiteral("PRAGMA cache_size = 2")));
        ASSERT_TRUE(query.exec(QStringLiteral("BEGIN IMMEDIATE")));
        // 300 rows of 2,000 characters make about 600,000 bytes, far more than two cached pages
        // can hold, so part of them reaches the file while the journal keeps the old content.
        for (int i = 0; i < 300; ++i)
            ASSERT_TRUE(query.exec(QStringLiteral("INSERT INTO livres (titre, resume) VALUES ('x', '%1')").arg(QString(2000, QLatin1Char('r')))));
        // Both copies must be taken before the rollback, which would undo the pages and remove the
        // journal. SQLite finds a journal by the name of its base plus "-journal", so the copy
        // needs the matching name.
        ASSERT_TRUE(QFile::copy(base, crashed));
        ASSERT_TRUE(QFile::copy(base + QStringLiteral("-journal"), crashed + QStringLiteral("-journal")));
        // The same journal beside a file of another kind.
        ASSERT_TRUE(QFile::copy(base + QStringLiteral("-journal"), path(QStringLiteral("image.mir-journal"))));
        query.exec(QStringLiteral("ROLLBACK"));
    }
    // Done outside the block because Qt wants no QSqlDatabase or QSqlQuery of a connection left
    // alive when it is removed.
    QSqlDatabase::removeDatabase(QStringLiteral("writer"));
    // The header now counts more pages than the file holds, as when the commit wrote page 1 first.
    QByteArray bytes = file_bytes(crashed);
    // The page size is in bytes 16 and 17, high byte first: 0x10 and 0x00 give 4,096. A copy of
    // 409,600 bytes then holds 100 pages, and the header will claim 150. The casts to quint8 keep
    // bytes above 127 from turning negative.
    const quint32 pages = static_cast<quint32>(bytes.size() / ((static_cast<quint8>(bytes[16]) << 8) | static_cast<quint8>(bytes[17])) + 50);
    // The page count is stored in bytes 28 to 31, high byte first: 150 becomes 0, 0, 0, 0x96.
    for (int i = 0; i < 4; ++i)
        bytes[28 + i] = static_cast<char>(pages >> (8 * (3 - i)));
    write_bytes(crashed, bytes);

    // If SQLite opened this file with the journal lying beside it, it could write the journal's
    // pages back into it. The file must therefore be recognised as foreign first, and its bytes
    // must not change.
    const QByteArray picture = QByteArray("\x89PNG\r\n\x1a\n") + QByteArray(60000, 'p');
    write_bytes(path(QStringLiteral("image.mir")), picture);
    EXPECT_FALSE(is_catalogue_file(path(QStringLiteral("image.mir"))));
    EXPECT_EQ(file_bytes(path(QStringLiteral("image.mir"))), picture);

    ASSERT_TRUE(is_catalogue_file(crashed));
    // Looked at before snapshot(), which opens the base as well and could do the recovery itself.
    // At this point is_catalogue_file() must already have undone the half-made commit.
    EXPECT_FALSE(QFile::exists(crashed + QStringLiteral("-journal")));
    EXPECT_EQ(snapshot(crashed), before);
    expect_intact(crashed);
    write_config_file((crashed + QStringLiteral("\n\n")).toUtf8());
    EXPECT_EQ(start_application(), StartOutcome::running);
    EXPECT_EQ(row_count(books_tab().book_list), 2);
}

TEST_F(FaultsTest, a_full_disk_reports_the_failure_and_keeps_the_base)
{
    const QString base = path(QStringLiteral("livres.mir"));
    make_sample_base(base);
    ASSERT_EQ(start_on(base), StartOutcome::running);
    const QStringList before = snapshot(base);
    // max_page_count belongs to a connection and is not stored in the file, so the limit has to be
    // set on the very connection through which the program saves.
    QSqlQuery limit(current_connection());
    ASSERT_TRUE(limit.exec(QStringLiteral("PRAGMA page_count")) && limit.next());
    const int pages = limit.value(0).toInt();
    // With the limit at the present size the file cannot grow by a single page, and SQLite reports
    // a full base as it would a full disk.
    ASSERT_TRUE(limit.exec(QStringLiteral("PRAGMA max_page_count = %1").arg(pages)));

    QTest::mouseClick(main_window().new_button, Qt::LeftButton);
    EntryWindow& e = entry_window();
    e.title->setText(QStringLiteral("TROP GROS"));
    choose(e.storage_choice, QStringLiteral("Salon"));
    choose(e.category_choice, QStringLiteral("10: ROMANS"));
    choose(e.sub_category_choice, QStringLiteral("10: policier"));
    e.author.name->setText(QStringLiteral("Nouveau"));
    e.author.first_name->setText(QStringLiteral("Auteur"));
    // Free space inside existing pages can still be used under the limit, so the entry must be far
    // too large for it: 20,000 characters here and a cover of 200,000 bytes.
    e.author.biography->setPlainText(QString(20000, QLatin1Char('x')));
    e.publisher.name->setText(QStringLiteral("Maison"));
    // Set directly and not through the cover button, which would refuse these bytes as they are no
    // picture.
    e.pending_cover = QByteArray(200000, 'c');
    press_save();
    ASSERT_EQ(dialogs.informs().size(), 1);
    EXPECT_EQ(dialogs.informs()[0].text, entry_messages::save_failed + QStringLiteral("\nLe disque est plein."));
    // After a failed save the window stays open with what was typed, so nothing has to be entered
    // again.
    EXPECT_TRUE(e.window->isVisible());
    EXPECT_EQ(e.title->text(), QStringLiteral("TROP GROS"));
    // All tables are compared, so an author or publisher written before the failure and left
    // without its book would be seen too.
    EXPECT_EQ(snapshot(base), before);
    expect_intact(base);
}

TEST_F(FaultsTest, a_read_only_base_reports_the_failure_and_loses_nothing)
{
    const QString base = path(QStringLiteral("livres.mir"));
    make_empty_catalogue(base);
    write_config_file((base + QStringLiteral("\n\n")).toUtf8());
    const QStringList before = snapshot(base);
    ASSERT_TRUE(QFile::setPermissions(base, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    // SQLite creates its journal beside the base, so the folder loses its write right as well as
    // the file.
    ASSERT_TRUE(QFile::setPermissions(temp.path(), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
                                                       | QFile::ReadOther | QFile::ExeOther));
    QProcess child;
    // Root ignores file permissions: the program runs as an ordinary user for this test.
    if (geteuid() == 0)
        child.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                                                QStringLiteral("--clear-groups"), QStringLiteral(FAULT_CHILD),
                                                QStringLiteral("save-once"), temp.path()});
    else
        child.start(QStringLiteral(FAULT_CHILD), {QStringLiteral("save-once"), temp.path()});
    ASSERT_TRUE(child.waitForFinished(60000));
    // The write right comes back before the checks, so that the files in the temporary folder can
    // be deleted when the test is over.
    QFile::setPermissions(temp.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString output = QString::fromUtf8(child.readAllStandardOutput());
    // The child prints a dialog as "dialog|title|text" on one line, with line breaks turned into
    // spaces. The reason comes later in the text and is looked for separately.
    EXPECT_TRUE(output.contains(QStringLiteral("dialog|FOlian tome:Info|") + entry_messages::save_failed)) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("La base est en lecture seule."))) << output.toStdString();
    EXPECT_EQ(snapshot(base), before);
    expect_intact(base);
}

// Files that are not catalogues, refused at start-up and when chosen, and left as they were.
QList<std::pair<QString, QByteArray>> damaged_files(const FolianTest& test, const QString& good_base)
{
    QList<std::pair<QString, QByteArray>> files;
    QByteArray random(8192, '\0');
    for (char& c : random)
        c = static_cast<char>(QRandomGenerator::global()->bounded(256));
    files << std::pair{QStringLiteral("hasard.mir"), random};
    // SQLite takes an empty file for a new base without tables and reports no error, so this case
    // needs a refusal of its own.
    files << std::pair{QStringLiteral("vide.mir"), QByteArray()};
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    files << std::pair{QStringLiteral("image.mir"), png};
    const QByteArray good = file_bytes(good_base);
    // The first half keeps a valid SQLite header, so the file is still recognised as a base and
    // counts as damaged, not as foreign.
    files << std::pair{QStringLiteral("tronque.mir"), good.left(good.size() / 2)};
    // Page 2 holds the first table's root: overwritten with garbage.
    QByteArray overwritten = good;
    // Pages are numbered from 1, so page 2 runs from byte page_size to 2 * page_size - 1. Page 1,
    // with the header, stays whole.
    const int page_size = (static_cast<quint8>(good[16]) << 8) | static_cast<quint8>(good[17]);
    for (int i = page_size; i < 2 * page_size; ++i)
        overwritten[i] = static_cast<char>(0xA5);
    files << std::pair{QStringLiteral("abime.mir"), overwritten};
    (void)test;
    return files;
}

TEST_F(FaultsTest, damaged_or_foreign_files_are_never_taken_as_the_base)
{
    const QString good = new_base(QStringLiteral("bonne.mir"));
    exec_on_file(good, QStringLiteral("INSERT INTO livres (titre) VALUES ('un'), ('deux')"));
    QList<std::pair<QString, QByteArray>> files = damaged_files(*this, good);
    const QString foreign = path(QStringLiteral("autre.mir"));
    // A sound SQLite file without the catalogue's tables. It is made in place, so the loop below
    // does not write it again; its bytes are kept for the comparison at the end.
    exec_on_file(foreign, QStringLiteral("CREATE TABLE notes (texte TEXT)"));
    files << std::pair{QStringLiteral("autre.mir"), file_bytes(foreign)};
    for (const auto& [name, bytes] : files) {
        if (name != QStringLiteral("autre.mir"))
            write_bytes(path(name), bytes);
        QString reason;
        const BaseFileState state = base_file_state(path(name), &reason);
        const bool damaged = name == QStringLiteral("tronque.mir") || name == QStringLiteral("abime.mir");
        EXPECT_EQ(state, damaged ? BaseFileState::damaged : BaseFileState::not_catalogue) << name.toStdString();

        // At start-up: refused by name, never called missing (an empty file is no base yet);
        // then another base is asked for, and the program ends on a cancel.
        dialogs.clear();
        // Replies are lined up before the start, because the dialogs run inside that call: No to
        // the question, then an empty path, which stands for a cancelled file choice.
        dialogs.answer_no();
        dialogs.answer_open_file(QString());
        EXPECT_EQ(start_on(path(name)), StartOutcome::ended) << name.toStdString();
        if (name == QStringLiteral("vide.mir")) {
            EXPECT_EQ(dialogs.shown().value(0).text, startup_messages::first_start_question);
        } else {
            // value() gives an empty entry when too few dialogs were shown, so a missing message
            // fails the comparison instead of reading past the end of the list.
            EXPECT_EQ(dialogs.shown().value(0).text, refusal_text(path(name), state, reason)) << name.toStdString();
            EXPECT_EQ(dialogs.shown().value(1).text, startup_messages::other_base_question) << name.toStdString();
        }
        shutdown_application();

        // Chosen later: refused, the current base stays.
        dialogs.clear();
        ASSERT_EQ(start_on(good), StartOutcome::running);
        EXPECT_FALSE(switch_base(path(name)));
        EXPECT_EQ(dialogs.informs().value(0).text, not_a_catalogue_text(path(name), state, reason));
        EXPECT_TRUE(dialogs.informs().value(0).text.startsWith(state == BaseFileState::damaged ? QStringLiteral("La base ")
                                                                                               : base_messages::not_a_catalogue));
        EXPECT_EQ(current_base().path, good);
        EXPECT_EQ(row_count(books_tab().book_list), 2);
        shutdown_application();
        // Compared after both attempts, at start-up and by a switch, and after the shutdown, so a
        // write made by any of them would show.
        EXPECT_EQ(file_bytes(path(name)), bytes) << name.toStdString();
    }
}

// Damage past each table's first row is found before the missing indexes would be made, behind
// the window: the base reads only, it is said once, a write is refused with its reason, and the
// file is unchanged.
TEST_F(FaultsTest, a_base_found_damaged_while_being_prepared_opens_read_only_and_stays_as_it_was)
{
    const QString damaged = path(QStringLiteral("abimee.mir"));
    make_deeply_damaged_base(damaged);
    const QByteArray before = file_bytes(damaged);
    ASSERT_EQ(start_on(damaged), StartOutcome::running);
    // The check of the base goes on after start_application() has returned. Waiting this way keeps
    // the event loop running; reading `damaged` straight away could come too early.
    EXPECT_TRUE(QTest::qWaitFor([] { return !base_preparation_underway(); }, 20000));
    EXPECT_TRUE(current_base().damaged);
    ASSERT_EQ(dialogs.informs().size(), 1);
    EXPECT_EQ(dialogs.informs()[0].text,
              QStringLiteral("La base %1 est endommagée : SQLite y a trouvé des pages illisibles. Rien n'y est écrit ; restaurez une "
                             "sauvegarde (Outils, Sauvegardes, Restaurer…). Elle est ouverte en lecture seule : ce qui peut encore en "
                             "être lu s'affiche et peut être exporté.")
                  .arg(damaged));
    EXPECT_EQ(write_statement(QStringLiteral("UPDATE livres SET titre='x' WHERE id=1")).reason, QStringLiteral("La base est en lecture seule."));
    shutdown_application();
    // Compared after the shutdown, so that a write made on closing the base would be seen too.
    EXPECT_EQ(file_bytes(damaged), before);
}

TEST_F(FaultsTest, config_files_of_every_shape)
{
    const QString base = new_base(QStringLiteral("livre.mir"));
    const QByteArray path_bytes = base.toUtf8();
    struct Case {
        const char* name;
        QByteArray bytes;
        bool opens;
    };
    const Case cases[] = {
        {"crlf", path_bytes + "\r\n/tmp/\r\n", true},
        {"byte-order mark", "\xEF\xBB\xBF" + path_bytes + "\n\n", true},
        {"one line", path_bytes, true},
        {"three lines", path_bytes + "\n/tmp/\nen trop\n", true},
        {"empty", QByteArray(), false},
        {"invalid utf-8", QByteArray("/tmp/\xff\xfe.mir\n\n"), false},
        {"a folder", temp.path().toUtf8() + "\n\n", false},
        {"a missing file", path(QStringLiteral("absente.mir")).toUtf8() + "\n\n", false},
    };
    for (const Case& c : cases) {
        dialogs.clear();
        write_config_file(c.bytes);
        // A case that opens gets no replies, as no question is expected. The others get a No and a
        // cancelled file choice, so that the start ends.
        if (!c.opens) {
            dialogs.answer_no();
            dialogs.answer_open_file(QString());
        }
        const StartOutcome outcome = start_application();
        EXPECT_EQ(outcome == StartOutcome::running, c.opens) << c.name;
        if (c.opens) {
            EXPECT_EQ(current_base().path, base) << c.name;
        }
        shutdown_application();
    }
    // By default SQLite creates a file that does not exist when asked to open it, so a start that
    // tried the path without looking first would leave an empty base here.
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("absente.mir"))));
    // In this literal the two escapes are the characters U+00FF and U+00FE, so the name looked for
    // is what the invalid bytes give when read as Latin-1.
    EXPECT_FALSE(QFile::exists(QStringLiteral("/tmp/\xff\xfe.mir")));
}

TEST_F(FaultsTest, a_config_write_that_fails_half_way_keeps_the_previous_file)
{
    const QByteArray previous = "/bases/livre.mir\n/bases/\n";
    write_config_file(previous);
    QProcess child;
    // The child tries to write a first line of 215 bytes, so a limit of 64 stops it part of the
    // way. It ignores the signal for that limit, so the write returns an error instead of ending
    // the program.
    child.start(QStringLiteral(FAULT_CHILD), {QStringLiteral("write-config"), temp.path(), QStringLiteral("64")});
    ASSERT_TRUE(child.waitForFinished(30000));
    EXPECT_EQ(read_config_file(), previous);
    EXPECT_EQ(child.readAllStandardOutput(), QByteArray("Le disque est plein.\n")); // the reason said to the user
    // With room enough, the same write goes through.
    QProcess roomy;
    roomy.start(QStringLiteral(FAULT_CHILD), {QStringLiteral("write-config"), temp.path(), QStringLiteral("100000")});
    ASSERT_TRUE(roomy.waitForFinished(30000));
    EXPECT_TRUE(read_config_file().startsWith("/un/chemin/xxx"));
}

TEST_F(FaultsTest, awkward_paths_open_list_print_and_show_the_donation_page)
{
    // "#" and "%" have a meaning in URLs, the apostrophe in SQL and scripts, the Cyrillic letters
    // fall outside Latin-1, and the book sign takes two UTF-16 units. The name serves for both the
    // folder and the base.
    const QString awkward = QStringLiteral("Ma bibliothèque #1 50% l'été Книга 📚");
    const QString folder = path(awkward) + QLatin1Char('/');
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("programme")));
    const QString base = folder + awkward + QStringLiteral(".mir");
    make_sample_base(base);
    set_program_folder_for_tests(folder + QStringLiteral("programme"));
    write_config_file((base + QLatin1Char('\n') + folder + QLatin1Char('\n')).toUtf8());
    ASSERT_EQ(start_application(), StartOutcome::running);
    EXPECT_EQ(main_window().current_base_label->text(), QStringLiteral("Base actuelle: ") + awkward);
    EXPECT_EQ(row_count(books_tab().book_list), 5);
    EXPECT_EQ(texts_of(bases_options().bases_list), QStringList{awkward});

    const QString pdf = path(QStringLiteral("sortie.pdf"));
    // The backend writes a PDF instead of printing. It holds `pdf` by reference, so it must be
    // taken away again before this test returns.
    set_print_backend([&](QWebEngineView* view, const PrintJob& job) { return print_view_to_pdf(view, pdf, job); });
    QTest::mouseClick(main_window().print_button, Qt::LeftButton);
    print_window().records->setData(print_window().records->index(0, 0), Qt::Checked, Qt::CheckStateRole);
    QTest::mouseClick(print_window().print_card, Qt::LeftButton);
    ASSERT_FALSE(dialogs.informs().isEmpty());
    EXPECT_EQ(dialogs.informs().last().text, QStringLiteral("Nous sommes prêt à imprimer"));
    set_print_backend({});
    EXPECT_GT(QFileInfo(pdf).size(), 1000);
    QTest::mouseClick(print_window().leave, Qt::LeftButton);

    QTest::mouseClick(main_window().about_button, Qt::LeftButton);
    QTest::mouseClick(about_window().versions, Qt::LeftButton);
    EXPECT_TRUE(QFile::exists(donation_page_path()));
    // toLocalFile() gives the same path back only if "#" and "%" were escaped when the URL was
    // made; otherwise all that follows "#" would be lost as a fragment.
    EXPECT_EQ(qobject_cast<QWebEngineView*>(history_window().donation_view)->url().toLocalFile(), donation_page_path());
    QTest::mouseClick(history_window().close, Qt::LeftButton);
    // The page exists while the history window shows it and is removed when that window closes.
    EXPECT_FALSE(QFile::exists(donation_page_path()));
}

quint32 crc32_of(const QByteArray& bytes)
{
    // The CRC that PNG asks for: it starts with all bits set and is inverted at the end. The
    // subtraction gives all ones when the low bit is 1 and zero otherwise, so the polynomial is
    // applied without a branch.
    quint32 crc = 0xFFFFFFFFu;
    for (char byte : bytes) {
        crc ^= static_cast<quint8>(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void append_big_endian(QByteArray& bytes, quint32 value)
{
    // PNG stores numbers with the high byte first: 60,000, or 0xEA60, is written as 00 00 EA 60.
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.append(static_cast<char>((value >> shift) & 0xFF));
}

void append_chunk(QByteArray& png, const QByteArray& type, const QByteArray& data)
{
    // The length counts the data alone, while the CRC covers the type and the data. A mistake in
    // either would make the file a broken PNG and not a huge one.
    append_big_endian(png, static_cast<quint32>(data.size()));
    png += type + data;
    append_big_endian(png, crc32_of(type + data));
}

// A well-formed PNG whose header declares a huge picture, with almost no pixel data.
QByteArray png_header_only(quint32 width, quint32 height)
{
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray header;
    append_big_endian(header, width);
    append_big_endian(header, height);
    // The explicit length is needed because the text holds zero bytes, at the first of which
    // QByteArray would otherwise stop. With width and height this makes the 13 bytes of a PNG
    // header.
    header += QByteArray("\x08\x02\x00\x00\x00", 5);
    append_chunk(png, "IHDR", header);
    append_chunk(png, "IDAT", QByteArray("\x78\x9c\x03\x00\x00\x00\x00\x01", 8));
    append_chunk(png, "IEND", QByteArray());
    return png;
}

TEST_F(FaultsTest, pictures_that_are_huge_broken_or_lying)
{
    const QString base = path(QStringLiteral("livres.mir"));
    make_sample_base(base);
    ASSERT_EQ(start_on(base), StartOutcome::running);
    QTest::mouseClick(main_window().new_button, Qt::LeftButton);
    EntryWindow& e = entry_window();

    // A large noisy PNG (tens of megabytes) is a real picture: accepted, stored whole.
    QImage noise(3200, 3000, QImage::Format_RGB32);
    // Noise hardly compresses: 9,600,000 pixels at three bytes each make about 28.8 million bytes.
    // Both sides stay under the limit of 4,000 pixels, so the file is large but acceptable.
    QRandomGenerator random(7);
    for (int y = 0; y < noise.height(); ++y) {
        auto* line = reinterpret_cast<quint32*>(noise.scanLine(y));
        for (int x = 0; x < noise.width(); ++x)
            line[x] = random.generate();
    }
    const QString big = path(QStringLiteral("grande.png"));
    ASSERT_TRUE(noise.save(big, "PNG", 0));
    EXPECT_GT(QFileInfo(big).size(), 25'000'000);
    dialogs.answer_open_file(big);
    QTest::mouseClick(e.choose_cover, Qt::LeftButton);
    EXPECT_TRUE(dialogs.informs().isEmpty());
    // The same size as the file means that the picture is kept as it was chosen, not encoded
    // again.
    EXPECT_EQ(e.pending_cover->size(), QFileInfo(big).size());

    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        noise.copy(0, 0, 300, 300).save(&buffer, "JPEG");
    }
    const QString invalid = QStringLiteral("Votre fichier n'est pas valide");
    const std::pair<const char*, QByteArray> refused[] = {
        {"texte.jpg", QByteArray("pas une image")},
        {"vide.png", QByteArray()},
        {"tronquee.jpg", jpeg.left(20)},
        // Half a JPEG would decode as far as it goes, without a word: never kept.
        {"moitie.jpg", jpeg.left(jpeg.size() / 2)},
    };
    // Hides the helper of the same name that picks an item in a list. It returns the message when
    // there is exactly one; a picture accepted without a word gives "0 messages", which makes the
    // comparison fail with a clear text.
    const auto choose = [&](const QString& name, const QByteArray& bytes) {
        dialogs.clear();
        write_bytes(path(name), bytes);
        dialogs.answer_open_file(path(name));
        QTest::mouseClick(e.choose_cover, Qt::LeftButton);
        return dialogs.informs().size() == 1 ? dialogs.informs()[0].text : QStringLiteral("%1 messages").arg(dialogs.informs().size());
    };
    for (const auto& [name, bytes] : refused) {
        EXPECT_EQ(choose(QString::fromLatin1(name), bytes), invalid) << name;
        // A refused file must leave the cover chosen before it in place.
        EXPECT_EQ(e.pending_cover->size(), QFileInfo(big).size()) << name;
    }
    // Too large to be decoded at each display: said with its size and what to do.
    EXPECT_EQ(choose(QStringLiteral("immense.png"), png_header_only(60000, 60000)),
              QStringLiteral("immense.png est trop grande pour être gardée (60000 × 60000 pixels) : enregistrez-la plus petite, à "
                             "4 000 pixels de côté au plus."));
    // Only 82,000 pixels in all, but 4,100 on one side: the limit applies to each side and not to
    // the area. The first 32 characters are enough to recognise the message.
    EXPECT_EQ(choose(QStringLiteral("bandeau.png"), png_header_only(4100, 20)).left(32), QStringLiteral("bandeau.png est trop grande pour"));
    EXPECT_EQ(e.pending_cover->size(), QFileInfo(big).size());
    // Not a file: refused at once, nothing read.
    dialogs.clear();
    // This device exists and yields bytes without end, so reading it whole would not finish; the
    // answer has to come from the kind of file.
    dialogs.answer_open_file(QStringLiteral("/dev/zero"));
    QTest::mouseClick(e.choose_cover, Qt::LeftButton);
    EXPECT_EQ(dialogs.informs().value(0).text, invalid);
    QTest::mouseClick(e.cancel_button, Qt::LeftButton);

    // A garbage blob already stored: the card keeps its picture, printing still works.
    {
        // Written by SQL, past the check made when a cover is chosen, so that display and printing
        // meet a picture that the entry window would have refused.
        QSqlQuery update(current_connection());
        update.prepare(QStringLiteral("UPDATE livres SET image=? WHERE id=1"));
        update.addBindValue(png_header_only(60000, 60000));
        ASSERT_TRUE(update.exec());
    }
    click_text(books_tab().book_list, QStringLiteral("Les Misérables"));
    EXPECT_EQ(books_tab().title->text(), QStringLiteral("Les Misérables"));
    const QString pdf = path(QStringLiteral("sortie.pdf"));
    set_print_backend([&](QWebEngineView* view, const PrintJob& job) { return print_view_to_pdf(view, pdf, job); });
    QTest::mouseClick(main_window().print_button, Qt::LeftButton);
    print_window().records->set_all_checked(true);
    QTest::mouseClick(print_window().print_list, Qt::LeftButton);
    set_print_backend({});
    ASSERT_FALSE(dialogs.informs().isEmpty());
    EXPECT_EQ(dialogs.informs().last().text, QStringLiteral("Nous sommes prêt à imprimer"));

    EXPECT_GT(QFileInfo(pdf).size(), 1000);
}

TEST_F(FaultsTest, templates_that_are_odd_huge_or_gone)
{
    const QString base = path(QStringLiteral("livres.mir"));
    make_sample_base(base);
    ASSERT_EQ(start_on(base), StartOutcome::running);
    QTest::mouseClick(main_window().print_button, Qt::LeftButton);
    print_window().records->set_all_checked(true);
    // Bytes that are not UTF-8, tags that do not match and a body of 10 MB. In each the field for
    // the title must still be filled in.
    const std::pair<const char*, QByteArray> templates[] = {
        {"invalide.html", QByteArray("<?xml version='1.0'?>\n<p>#livres_titre# \xff\xfe\xc3</p>\n")},
        {"malforme.html", QByteArray("<?xml version='1.0'?><p><b>#livres_titre#</p></i>")},
        {"enorme.html", QByteArray("<?xml version='1.0'?>\n") + QByteArray(10 * 1024 * 1024, 'a') + "#livres_titre#"},
    };
    for (const auto& [name, bytes] : templates) {
        write_bytes(path(QString::fromLatin1(name)), bytes);
        dialogs.answer_open_file(path(QString::fromLatin1(name)));
        QTest::mouseClick(print_window().choose, Qt::LeftButton);
        EXPECT_EQ(print_window().current_document, path(QString::fromLatin1(name))) << name;
        // Choosing a template fills it at once for the checked records, so the result can be read
        // straight after the click. The bytes C3 A9 are "é" in UTF-8.
        EXPECT_TRUE(file_bytes(filled_document_path()).contains("Les Mis\xc3\xa9rables")) << name;
    }
    // The chosen template disappears: the next merge says so, leaves nothing to print, and
    // nothing hangs.
    QFile::remove(path(QStringLiteral("enorme.html")));
    // The last template chosen is the one just removed. Changing the checked records starts a new
    // merge, which has to read it again.
    QTest::mouseClick(print_window().uncheck_all, Qt::LeftButton);
    EXPECT_FALSE(QFile::exists(filled_document_path()));
    // A count of one also shows that the three odd templates above were accepted without a
    // message.
    ASSERT_EQ(dialogs.informs().size(), 1);
    EXPECT_EQ(dialogs.informs()[0].text, QStringLiteral("Le document n'a pas pu être préparé : le modèle %1 ne peut pas être lu.")
                                             .arg(QDir::toNativeSeparators(path(QStringLiteral("enorme.html")))));
    EXPECT_TRUE(print_window().current_document.isEmpty());
    // A folder where a template was: the same.
    write_bytes(path(QStringLiteral("petit.html")), "<?xml version='1.0'?>\n<p>#livres_titre#</p>");
    // The failed merge has cleared the current document, so a template must be chosen again before
    // the next case.
    dialogs.answer_open_file(path(QStringLiteral("petit.html")));
    QTest::mouseClick(print_window().choose, Qt::LeftButton);
    QFile::remove(path(QStringLiteral("petit.html")));
    // The path still exists, so a test for existence alone would pass; it is the reading that has
    // to fail.
    QDir().mkdir(path(QStringLiteral("petit.html")));
    QTest::mouseClick(print_window().check_all, Qt::LeftButton);
    EXPECT_FALSE(QFile::exists(filled_document_path()));
    // The list was not cleared since the first failure, so the second message makes two.
    ASSERT_EQ(dialogs.informs().size(), 2);
    EXPECT_TRUE(dialogs.informs()[1].text.endsWith(QStringLiteral("ne peut pas être lu.")));
}

} // namespace
