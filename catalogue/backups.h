#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include "platform/work_progress.h"

#include <functional>
#include <vector>

// Retained copies of a base: a consistent copy even while the base is open, made under SQLite's
// shared lock (or with its online backup API for a base in WAL mode). A copy is written under a
// temporary name and renamed only once complete and checked, so no half copy ever carries a
// backup's name.


// "Sauvegardes" beside the base, or in the per-user data folder when that one cannot be written.
QString backups_folder_for(const QString& base_path);
void set_user_backups_folder_for_tests(const QString& folder); // empty: back to the real one
// "<base> AAAA-MM-JJ HHhMM.mir".
QString backup_file_name(const QString& base_name, const QDateTime& when);

struct BackupInfo {
    QString path;
    QString base_name; // the base it copies: this one, or one it was restored from
    QDateTime made; // to the minute, as its name says
    int copy = 1;   // " (2)", " (3)"…: the later copies of the same minute
    qint64 bytes = 0;
    qint64 books = -1; // -1: the copy could not be read
};
// The base's backups, newest first (both folders, beside the base and per user). With its
// family: also those of the bases it was restored from ("livre" for "livre (restaurée le …)").
std::vector<BackupInfo> list_backups(const QString& base_path, bool with_book_counts = true, bool with_family = false);
// "livre (restaurée le 2026-12-16) (2)" -> {that name, "livre"}; a base never restored: its name alone.
QStringList base_family(const QString& base_name);

struct [[nodiscard]] BackupOutcome {
    enum Kind {
        done,
        cancelled,
        failed,
        damaged, // the copy failed SQLite's quick check: kept apart under `path`, never counted as a backup
    };
    Kind kind = done;
    QString path;   // the new backup
    QString reason; // in French
    bool base_held = false; // failed because another program holds the base
};
// Copies the base into its backups folder, then applies the rotation. One backup of a base at a
// time, among all programs: a second one waits for the first (a minute at most, else it says so).
BackupOutcome make_backup(const QString& base_path, const WorkProgress& progress = {});
void set_backup_lock_wait_for_tests(int ms); // 0: back to a minute
// Removes the copies that killed backups of this base left half written (none that a running
// backup is writing): at start-up; each backup does it too.
void remove_stale_backup_parts(const QString& base_path);
// Kept: the 10 most recent, and the most recent of each of the last 12 months, and `just_made`
// whatever its date says. Gives what was removed.
QStringList rotate_backups(const QString& base_path, const QDateTime& now, const QString& just_made = {});
// At exit: when the base changed since its last backup and that backup is more than a day old.
bool backup_due(const QString& base_path, const QDateTime& now);

// Copies a backup into `folder` as "<base> (restaurée le AAAA-MM-JJ).mir" (with a number when
// that name is taken): nothing is ever overwritten. Gives the new base's path, or empty with `reason`.
// `restored_base_path` names it beforehand, as the copy will.
QString restored_base_path(const QString& folder, const QString& base_name, const QDate& today);
QString restore_backup(const QString& backup_path, const QString& folder, const QString& base_name, const QDate& today,
                       QString* reason);

// SQLite's integrity check, table by table.
struct [[nodiscard]] IntegrityReport {
    enum Kind { sound, damaged, cancelled, unreadable };
    Kind kind = sound;
    QStringList damaged_tables;
    QStringList problems; // SQLite's own lines, at most a few
};
IntegrityReport check_integrity(const QString& base_path, const WorkProgress& progress = {});
// What the report says, in French, with the advice to restore a backup when something is damaged.
QString integrity_text(const IntegrityReport& report);
