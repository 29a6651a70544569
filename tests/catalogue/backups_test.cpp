// Backups, their rotation, restore and the integrity check, on real files.
#include "catalogue/backups.h"
#include "catalogue/base.h"
#include "platform/clock.h"
#include "tests/support/catalogue_fixture.h"
#include "tests/support/sample_base.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <sys/file.h>

namespace {

// Sends the user's backup folder into the temporary folder of the test, so that nothing is written
// among real backups. The file names expected below suppose a clock at 2013-07-21 10:30, except
// where a test sets it.
class Backups : public CatalogueTest {
protected:
    void SetUp() override
    {
        CatalogueTest::SetUp();
        set_user_backups_folder_for_tests(path(QStringLiteral("utilisateur/Sauvegardes")));
    }
    void TearDown() override
    {
        // The redirection is global and would otherwise outlast the temporary folder it points
        // into.
        set_user_backups_folder_for_tests(QString());
        CatalogueTest::TearDown();
    }
    // Writes noise over the first page of `index` in the file.
    static void spoil_first_page(const QString& base, const QString& index)
    {
        // SQLite gives the root page of an index as a number counted from 1. The name must match
        // exactly one entry, or there is no page to spoil.
        const QStringList pages = query_file(base, QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name='%1'").arg(index));
        ASSERT_EQ(pages.size(), 1);
        QFile file(base);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // Page n starts at (n - 1) * 4096, so a root page of 5 starts at byte 16384. This supposes
        // the page size of 4096 bytes.
        file.seek((pages[0].toLongLong() - 1) * 4096);
        // The noise covers the page header. Its first byte, 0x7f, is not a page type SQLite knows,
        // so a check that reads the index must fail.
        file.write(QByteArray(2000, '\x7f'));
    }
    // File names in the order list_backups gives them, newest first. Tests compare whole lists, so
    // the order counts as well as the content.
    QStringList backup_names(const QString& base)
    {
        QStringList names;
        for (const BackupInfo& b : list_backups(base, false))
            names.append(QFileInfo(b.path).fileName());
        return names;
    }
};

TEST_F(Backups, a_backup_is_a_whole_consistent_copy_named_by_its_date)
{
    const QString base = path(QStringLiteral("livres.mir"));
    make_sample_base(base);
    // Another program is writing: the copy holds what was committed, not the half-done change.
    QSqlDatabase writer = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("writer"));
    writer.setDatabaseName(base);
    ASSERT_TRUE(writer.open());
    // Takes the write lock but leaves reading possible, so the backup can run while the deletion
    // below stays uncommitted.
    QSqlQuery(writer).exec(QStringLiteral("BEGIN IMMEDIATE"));
    QSqlQuery(writer).exec(QStringLiteral("DELETE FROM livres"));

    const BackupOutcome first = make_backup(base);
    ASSERT_EQ(first.kind, BackupOutcome::done) << first.reason.toStdString();
    EXPECT_EQ(first.path, path(QStringLiteral("Sauvegardes/livres 2013-07-21 10h30.mir")));
    const BackupOutcome second = make_backup(base);
    // Both backups fall in the same minute, so the second takes a number instead of replacing the
    // first.
    EXPECT_EQ(second.path, path(QStringLiteral("Sauvegardes/livres 2013-07-21 10h30 (2).mir")));
    QSqlQuery(writer).exec(QStringLiteral("ROLLBACK"));
    writer.close();
    // The variable must let go of the connection first: Qt complains when a connection is removed
    // while a QSqlDatabase still refers to it.
    writer = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("writer"));

    const std::vector<BackupInfo> backups = list_backups(base);
    ASSERT_EQ(backups.size(), 2u);
    EXPECT_EQ(backups[0].path, second.path);
    // All five books are in the copy although the writer had already deleted them in its open
    // transaction.
    EXPECT_EQ(backups[0].books, 5);
    EXPECT_EQ(backups[0].made, QDateTime(QDate(2013, 7, 21), QTime(10, 30)));
    EXPECT_EQ(backups[0].copy, 2); // the second copy of that minute
    EXPECT_EQ(check_integrity(first.path).kind, IntegrityReport::sound);
    // A copy being written has .part in its name; none may be left once the backup is announced as
    // done.
    EXPECT_TRUE(QDir(path(QStringLiteral("Sauvegardes"))).entryList({QStringLiteral("*.part*")}, QDir::Files).isEmpty());
}

TEST_F(Backups, a_base_in_wal_mode_is_copied_with_the_pages_still_in_its_log)
{
    const QString base = path(QStringLiteral("livres.mir"));
    make_sample_base(base);
    {
        // The connection and its query live in this inner block so that both are gone before
        // removeDatabase is called after it.
        QSqlDatabase writer = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("wal"));
        writer.setDatabaseName(base);
        ASSERT_TRUE(writer.open());
        QSqlQuery query(writer);
        ASSERT_TRUE(query.exec(QStringLiteral("PRAGMA journal_mode=WAL")));
        // Without automatic checkpoints the new row stays in the log and does not reach the main
        // file. A plain copy of that file alone would miss book 50.
        ASSERT_TRUE(query.exec(QStringLiteral("PRAGMA wal_autocheckpoint=0")));
        ASSERT_TRUE(query.exec(QStringLiteral("INSERT INTO livres (id, titre) VALUES (50, 'Dans le journal')")));
        const BackupOutcome outcome = make_backup(base); // the writer still holds the log open
        ASSERT_EQ(outcome.kind, BackupOutcome::done) << outcome.reason.toStdString();
        EXPECT_EQ(query_file(outcome.path, QStringLiteral("SELECT titre FROM livres WHERE id = 50")),
                  QStringList{QStringLiteral("Dans le journal")});
    }
    QSqlDatabase::removeDatabase(QStringLiteral("wal"));
}

TEST_F(Backups, a_folder_that_cannot_be_written_sends_the_backups_to_the_user_folder)
{
    const QString base = path(QStringLiteral("livres.mir"));
    make_sample_base(base);
    // A file where the folder should be: nothing can be written beside the base.
    QFile blocker(path(QStringLiteral("Sauvegardes")));
    // A plain file with the folder's name stops the folder from being made whatever the user's
    // rights are, which removing write permission would not do for root.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const BackupOutcome outcome = make_backup(base);
    ASSERT_EQ(outcome.kind, BackupOutcome::done) << outcome.reason.toStdString();
    EXPECT_EQ(outcome.path, path(QStringLiteral("utilisateur/Sauvegardes/livres 2013-07-21 10h30.mir")));
    // The list takes in the user folder too, so a backup that had to go there is still found from
    // the base.
    EXPECT_EQ(list_backups(base).size(), 1u);
}

TEST_F(Backups, a_full_disk_keeps_the_base_and_the_older_backups_and_says_so)
{
    const QString base = path(QStringLiteral("livres.mir"));
    make_sample_base(base);
    // A cover large enough that the copy cannot fit under the limit below.
    exec_on_file(base, QStringLiteral("UPDATE livres SET image = zeroblob(400000) WHERE id = 1"));
    // Made without the limit: this is the older backup that the failed one must leave alone.
    ASSERT_EQ(make_backup(base).kind, BackupOutcome::done);
    set_clock_for_tests(QDateTime(QDate(2013, 7, 22), QTime(9, 0)));
    BackupOutcome full;
    // The image of 400000 bytes cannot fit in a file held to 100000, so the copy fails partway.
    // The limit covers only the call in the lambda; the checks that follow run without it.
    with_file_size_limit(100000, [&] { full = make_backup(base); });
    EXPECT_EQ(full.kind, BackupOutcome::failed);
    EXPECT_EQ(full.reason, QStringLiteral("Le disque est plein."));
    EXPECT_EQ(backup_names(base), QStringList{QStringLiteral("livres 2013-07-21 10h30.mir")});
    // The half-written part is removed as well, so a failure does not use up more of a full disk.
    EXPECT_TRUE(QDir(path(QStringLiteral("Sauvegardes"))).entryList({QStringLiteral("*.part*")}, QDir::Files).isEmpty());
    EXPECT_EQ(check_integrity(base).kind, IntegrityReport::sound);
    EXPECT_EQ(check_integrity(list_backups(base)[0].path).kind, IntegrityReport::sound);
}

TEST_F(Backups, rotation_keeps_ten_recent_copies_and_one_per_month_for_a_year)
{
    const QString base = path(QStringLiteral("livres.mir"));
    make_sample_base(base);
    QDir().mkpath(path(QStringLiteral("Sauvegardes")));
    // Daily copies in July 2013, then one every 10 days back to March 2012.
    QDateTime when(QDate(2013, 7, 20), QTime(12, 0));
    for (int i = 0; i < 60; ++i) {
        QFile::copy(base, path(QStringLiteral("Sauvegardes/") + backup_file_name(QStringLiteral("livres"), when)));
        // The first fifteen steps are of one day, from 20 July down to 5 July; the next ones of
        // ten days, starting with 25 June.
        when = when.addDays(i < 15 ? -1 : -10);
    }
    // A backup of another base sharing the folder is not touched.
    QFile::copy(base, path(QStringLiteral("Sauvegardes/livres2 2011-01-01 10h00.mir")));
    // The date is given by the caller, so the months kept do not depend on the clock.
    rotate_backups(base, QDateTime(QDate(2013, 7, 21), QTime(10, 30)));
    const QStringList kept = backup_names(base);
    // The ten newest run from 20 to 11 July. The twelve months run from July 2013 back to August
    // 2012, and July is already among the ten, which leaves eleven more: 21 in all.
    ASSERT_EQ(kept.size(), 10 + 12 - 1) << kept.join(u'\n').toStdString(); // July counts among the ten
    EXPECT_EQ(kept.first(), QStringLiteral("livres 2013-07-20 12h00.mir"));
    EXPECT_EQ(kept.at(9), QStringLiteral("livres 2013-07-11 12h00.mir"));
    EXPECT_EQ(kept.at(10), QStringLiteral("livres 2013-06-25 12h00.mir")); // the newest of June
    // Months are counted by the calendar: the copy of 2012-07-30 is less than a year old on 21
    // July 2013 and still goes.
    EXPECT_EQ(kept.last(), QStringLiteral("livres 2012-08-29 12h00.mir"));  // the newest of August 2012
    // Its name also begins with "livres", so a match on the beginning of the name alone would have
    // removed it.
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("Sauvegardes/livres2 2011-01-01 10h00.mir"))));
}

TEST_F(Backups, copies_of_one_minute_are_ordered_by_their_number_and_never_read_as_seconds)
{
    const QString base = path(QStringLiteral("livres.mir"));
    make_sample_base(base);
    QDir().mkpath(path(QStringLiteral("Sauvegardes")));
    // 70 copies in the same minute: " (2)" to " (70)"; then one of the minute before.
    QFile::copy(base, path(QStringLiteral("Sauvegardes/livres 2013-07-20 12h00.mir")));
    // The numbers go past 59 on purpose: one taken for seconds would make an invalid time, which
    // the loop on made further down would catch.
    for (int copy = 2; copy <= 70; ++copy)
        QFile::copy(base, path(QStringLiteral("Sauvegardes/livres 2013-07-20 12h00 (%1).mir").arg(copy)));
    QFile::copy(base, path(QStringLiteral("Sauvegardes/livres 2013-07-20 11h59.mir")));
    const std::vector<BackupInfo> backups = list_backups(base, false);
    // One copy without a number, 69 numbered from 2 to 70, and the one of 11:59.
    ASSERT_EQ(backups.size(), 71u);
    EXPECT_TRUE(QFileInfo(backups.front().path).fileName() == QStringLiteral("livres 2013-07-20 12h00 (70).mir"));
    EXPECT_TRUE(QFileInfo(backups.at(1).path).fileName() == QStringLiteral("livres 2013-07-20 12h00 (69).mir"));
    // Positions 0 to 68 hold the numbers 70 down to 2, so the copy without a number comes next, as
    // the first made in that minute.
    EXPECT_TRUE(QFileInfo(backups.at(69).path).fileName() == QStringLiteral("livres 2013-07-20 12h00.mir"));
    EXPECT_TRUE(QFileInfo(backups.back().path).fileName() == QStringLiteral("livres 2013-07-20 11h59.mir"));
    for (const BackupInfo& b : backups)
        EXPECT_TRUE(b.made.isValid()) << b.path.toStdString();
    // Rotation keeps the ten newest: the last ten copies of the minute.
    rotate_backups(base, QDateTime(QDate(2013, 7, 20), QTime(12, 1)));
    const std::vector<BackupInfo> kept = list_backups(base, false);
    ASSERT_EQ(kept.size(), 10u);
    // Numbers 70 down to 61 make ten. The monthly rule adds nothing, since July is already
    // covered.
    EXPECT_EQ(kept.back().copy, 61);
}

TEST_F(Backups, the_rotation_never_removes_the_copy_it_just_made_and_numbers_only_grow)
{
    const QString base = path(QStringLiteral("livres.mir"));
    make_sample_base(base);
    // Fourteen backups in one minute: each copy announced is there when announced, and the ten
    // kept are the ten made last.
    QStringList announced;
    for (int i = 0; i < 14; ++i) {
        // Each backup also rotates the older ones, so from the eleventh on a copy is removed at
        // each turn. If numbers were compared wrongly, the one just made could be the one to go.
        const BackupOutcome outcome = make_backup(base);
        ASSERT_EQ(outcome.kind, BackupOutcome::done) << outcome.reason.toStdString();
        EXPECT_TRUE(QFile::exists(outcome.path)) << i;
        announced.append(QFileInfo(outcome.path).fileName());
    }
    // Of the fourteen names the first four are gone: the one without a number and (2) to (4). What
    // remains is (5) to (14), turned round because the list starts with the newest.
    QStringList newest_first = announced.mid(4);
    std::reverse(newest_first.begin(), newest_first.end());
    EXPECT_EQ(backup_names(base), newest_first);
    // The next copy of the minute takes the number after the highest, never a freed one.
    EXPECT_EQ(QFileInfo(make_backup(base).path).fileName(), QStringLiteral("livres 2013-07-21 10h30 (15).mir"));

    // A backup before each of thirteen imports, a minute apart: the copy before the last is kept.
    for (int i = 1; i <= 13; ++i) {
        set_clock_for_tests(QDateTime(QDate(2013, 7, 21), QTime(11, i)));
        const BackupOutcome before_import = make_backup(base);
        ASSERT_EQ(before_import.kind, BackupOutcome::done);
        // The change comes after the backup, so each copy holds the state before its import.
        exec_on_file(base, QStringLiteral("INSERT INTO livres (titre) VALUES ('Import %1')").arg(i));
        EXPECT_EQ(list_backups(base, false).front().path, before_import.path);
    }
    // The thirteen new copies, from 11:01 to 11:13, have pushed out all those of 10:30, and the
    // limit of ten holds across minutes.
    EXPECT_EQ(backup_names(base).size(), 10);
}

TEST_F(Backups, a_damaged_base_is_copied_apart_and_never_pushes_a_sound_copy_out)
{
    const QString base = path(QStringLiteral("livres.mir"));
    make_sample_base(base);
    // Adds 2901 authors, with ids 100 to 3000, so that the index on names has plenty of entries
    // when its root page is spoiled.
    exec_on_file(base, QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 100 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                                      "INSERT INTO auteur (id, nom, biographie) SELECT i, 'Auteur ' || i, hex(randomblob(200)) FROM n"));
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(make_backup(base).kind, BackupOutcome::done);
    const QStringList sound = backup_names(base);
    // Spoil the authors' index on names: the books still count, the quick check fails.
    spoil_first_page(base, QStringLiteral("folian_auteur_nom"));
    // Ten is as many as the rotation keeps. If damaged copies counted among them, these would push
    // out the three sound ones.
    for (int i = 0; i < 10; ++i) {
        const BackupOutcome outcome = make_backup(base);
        // This is not the same as failed: a copy was made, and path says where it is.
        ASSERT_EQ(outcome.kind, BackupOutcome::damaged);
        EXPECT_EQ(outcome.reason, QStringLiteral("La base est endommagée : sa copie est gardée à part (%1) et les sauvegardes "
                                                 "saines sont conservées.")
                                      .arg(outcome.path));
        EXPECT_TRUE(QFileInfo(outcome.path).fileName().startsWith(QStringLiteral("livres 2013-07-21 10h30 endommagée")));
    }
    EXPECT_EQ(backup_names(base), sound);
    // Damaged copies have a limit of their own: of the ten made, three are left. They do not
    // appear in backup_names either.
    EXPECT_EQ(QDir(path(QStringLiteral("Sauvegardes"))).entryList({QStringLiteral("* endommagée*.mir")}).size(), 3);
}

TEST_F(Backups, parts_left_by_killed_backups_go_but_never_one_a_running_backup_writes)
{
    const QString base = path(QStringLiteral("livres.mir"));
    make_sample_base(base);
    // A base never backed up: the start-up clearing makes no folder for it.
    remove_stale_backup_parts(base);
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("Sauvegardes"))));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("utilisateur/Sauvegardes"))));
    ASSERT_EQ(make_backup(base).kind, BackupOutcome::done);
    // Three forms must be recognised: a part with a number before its ending, the SQLite journal
    // of such a part, and a part without that number belonging to a second copy of its minute.
    const QStringList leftovers = {QStringLiteral("livres 2013-07-21 10h29.mir.4242.part"),
                                   QStringLiteral("livres 2013-07-21 10h29.mir.4242.part-journal"),
                                   QStringLiteral("livres 2013-07-20 09h00 (2).mir.part")};
    // Belongs to a base named "livres 2". Its name starts with the same characters as the dated
    // names of "livres", so only a full match of the date tells them apart.
    const QString other_base_part = QStringLiteral("livres 2 2013-07-21 10h29.mir.17.part");
    const QDir folder(path(QStringLiteral("Sauvegardes")));
    for (const QString& name : leftovers + QStringList{other_base_part})
        QFile::copy(base, folder.filePath(name));

    // Another program's backup of this base is running: its lock is held, nothing goes.
    QFile lock(folder.filePath(QStringLiteral(".livres.verrou")));
    ASSERT_TRUE(lock.open(QIODevice::ReadWrite));
    // flock ties the lock to this opening of the file, so it also stops the code under test, which
    // runs in the same process. LOCK_NB makes the call return at once instead of waiting if the
    // lock is taken.
    ASSERT_EQ(::flock(lock.handle(), LOCK_EX | LOCK_NB), 0);
    remove_stale_backup_parts(base);
    for (const QString& name : leftovers)
        EXPECT_TRUE(folder.exists(name)) << name.toStdString();
    // Bounds how long make_backup waits for the lock, so that the refusal comes quickly.
    set_backup_lock_wait_for_tests(300);
    const BackupOutcome refused = make_backup(base);
    set_backup_lock_wait_for_tests(0);
    EXPECT_EQ(refused.kind, BackupOutcome::failed);
    EXPECT_EQ(refused.reason, QStringLiteral("Une autre sauvegarde de cette base est en cours."));

    // Closing the file gives up the lock, and from here the leftovers belong to no running backup.
    lock.close();
    remove_stale_backup_parts(base);
    for (const QString& name : leftovers)
        EXPECT_FALSE(folder.exists(name)) << name.toStdString();
    EXPECT_TRUE(folder.exists(other_base_part));
    // The finished backup is untouched by the clearing, and the refused one left nothing in the
    // list.
    EXPECT_EQ(backup_names(base), QStringList{QStringLiteral("livres 2013-07-21 10h30.mir")});
}

TEST_F(Backups, a_backup_is_due_at_exit_after_a_change_and_a_day)
{
    const QString base = path(QStringLiteral("livres.mir"));
    make_sample_base(base);
    // The real time is used, not the fixed one, because the base file has just been written and
    // its change is compared with the date of the backup.
    const QDateTime now = QDateTime::currentDateTime();
    EXPECT_TRUE(backup_due(base, now)); // never backed up
    set_clock_for_tests(now.addDays(-2));
    ASSERT_EQ(make_backup(base).kind, BackupOutcome::done);
    EXPECT_TRUE(backup_due(base, now));                 // changed (made just now) and two days old
    // 36 hours before now, with the backup made 48 hours before: only 12 hours lie between them,
    // so the day has not passed.
    EXPECT_FALSE(backup_due(base, now.addDays(-1).addSecs(-3600 * 12))); // less than a day after it
    // File names keep only the minute, so the backup is dated a minute ahead: 10:30:45 becomes
    // 10:31:45, cut to 10:31, which is still later than the last change to the base.
    set_clock_for_tests(now.addSecs(60));
    ASSERT_EQ(make_backup(base).kind, BackupOutcome::done);
    // Age alone is not enough: three days have passed, but the base is the same as its copy.
    EXPECT_FALSE(backup_due(base, now.addDays(3))); // nothing changed since
}

TEST_F(Backups, restore_copies_under_a_new_name_and_never_overwrites)
{
    const QString base = path(QStringLiteral("livres.mir"));
    make_sample_base(base);
    const BackupOutcome backup = make_backup(base);
    QString reason;
    const QString restored = restore_backup(backup.path, temp.path(), QStringLiteral("livres"), QDate(2013, 7, 22), &reason);
    EXPECT_EQ(restored, path(QStringLiteral("livres (restaurée le 2013-07-22).mir")));
    // Same source, folder and date as before: the name is taken, so the second restore gets a
    // number and the first file stays.
    EXPECT_EQ(restore_backup(backup.path, temp.path(), QStringLiteral("livres"), QDate(2013, 7, 22), &reason),
              path(QStringLiteral("livres (restaurée le 2013-07-22) (2).mir")));
    EXPECT_TRUE(is_catalogue_file(restored));
    // A missing folder is not created. The empty result means failure, and reason then holds the
    // text to show.
    EXPECT_TRUE(restore_backup(backup.path, path(QStringLiteral("absent")), QStringLiteral("livres"), QDate(2013, 7, 22), &reason)
                    .isEmpty());
    EXPECT_EQ(reason, QStringLiteral("La sauvegarde n'a pas pu être copiée dans %1.").arg(path(QStringLiteral("absent"))));
}

TEST_F(Backups, the_integrity_check_names_the_damaged_table_and_can_be_stopped)
{
    const QString base = path(QStringLiteral("livres.mir"));
    make_sample_base(base);
    // Makes the base large enough, with 2901 more books and long notes, for the check to report
    // progress; the cancelled check below relies on being asked at least once.
    exec_on_file(base, QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 100 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                                      "INSERT INTO livres (id, titre, note) SELECT i, 'Livre ' || i, hex(randomblob(200)) FROM n"));
    EXPECT_EQ(check_integrity(base).kind, IntegrityReport::sound);
    EXPECT_EQ(integrity_text(check_integrity(base)), QStringLiteral("La base est en bon état : aucun problème trouvé."));
    // Progress that returns false stops the check. The result is then cancelled, which says
    // nothing about the state of the base.
    EXPECT_EQ(check_integrity(base, [](qint64, qint64) { return false; }).kind, IntegrityReport::cancelled);

    // Spoil one page of the books table's index on titles.
    spoil_first_page(base, QStringLiteral("folian_livres_titre"));
    const IntegrityReport report = check_integrity(base);
    EXPECT_EQ(report.kind, IntegrityReport::damaged);
    // The damage is in an index, but the report names the table it belongs to, as that is what the
    // user can recognise.
    EXPECT_EQ(report.damaged_tables, QStringList{QStringLiteral("livres")});
    EXPECT_FALSE(report.problems.isEmpty());
    EXPECT_EQ(integrity_text(report), QStringLiteral("La base est endommagée dans : livres.\nRestaurez une sauvegarde (Outils, "
                                                     "Sauvegardes, Restaurer…), puis ressaisissez ce qui a été fait depuis."));
}

} // namespace
