#include "catalogue/backups.h"
#include "platform/system_errors.h"

#include "catalogue/base.h"
#include "catalogue/mapped_reading.h"
#include "catalogue/query.h"
#include "catalogue/write_result.h"
#include "platform/clock.h"
#include "platform/file_lock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdio.h>
#include <map>
#include <sqlite3.h>
#include <unistd.h>

namespace {

QString user_backups_folder_override;
int backup_lock_wait_ms = 60000;

// A connection of our own, closed at the end of its scope.
struct Connection {
    sqlite3* db = nullptr;
    // `whole_reading`: the passes over every page (the checks) read them from a mapping of the file.
    Connection(const QString& path, int flags, bool whole_reading = false)
    {
        const QByteArray vfs = whole_reading ? mapped_reading_vfs().toLatin1() : QByteArray();
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, vfs.isEmpty() ? nullptr : vfs.constData()) != SQLITE_OK) {
            sqlite3_close(db);
            db = nullptr;
        }
        if (db)
            sqlite3_busy_timeout(db, 5000);
        if (db && !vfs.isEmpty())
            sqlite3_exec(db, ask_for_mapped_pages, nullptr, nullptr, nullptr);
    }
    ~Connection() { sqlite3_close(db); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
};

QString sqlite_reason(int code, sqlite3* db)
{
    switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return base_busy_reason;
    case SQLITE_FULL: return QStringLiteral("Le disque est plein.");
    case SQLITE_IOERR:
        if (db && (sqlite3_system_errno(db) == ENOSPC || sqlite3_system_errno(db) == EFBIG))
            return QStringLiteral("Le disque est plein.");
        break;
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM: return QStringLiteral("Le dossier des sauvegardes ne peut pas être écrit.");
    case SQLITE_NOTADB: return QStringLiteral("Le fichier n'est pas une base Folian valide.");
    case SQLITE_CORRUPT: return QStringLiteral("La base est endommagée.");
    default: break;
    }
    return sqlite_text_in_french(code & 0xff, db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(code)));
}

bool folder_writable(const QString& folder)
{
    if (!QDir().mkpath(folder))
        return false;
    QFile probe(QDir(folder).filePath(QStringLiteral(".folian-probe")));
    const bool writable = probe.open(QIODevice::WriteOnly);
    probe.remove();
    return writable;
}

QString user_backups_folder()
{
    if (!user_backups_folder_override.isEmpty())
        return user_backups_folder_override;
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath(QStringLiteral("Sauvegardes"));
}

QString beside_base_folder(const QString& base_path)
{
    return QFileInfo(base_path).absoluteDir().filePath(QStringLiteral("Sauvegardes"));
}

// "<base> 2026-12-16 17h46.mir", or with " (2)" when two were made in the same minute.
QRegularExpression backup_name_pattern(const QString& base_name)
{
    return QRegularExpression(QStringLiteral("^%1 (\\d{4}-\\d{2}-\\d{2}) (\\d{2})h(\\d{2})(?: \\((\\d+)\\))?\\.mir$")
                                  .arg(QRegularExpression::escape(base_name)));
}

// A copy being written ("… 17h46.mir.4242.part", 4242 the writer's process) and its journal.
QRegularExpression part_name_pattern(const QString& base_name)
{
    return QRegularExpression(QStringLiteral("^%1 \\d{4}-\\d{2}-\\d{2} \\d{2}h\\d{2}(?: \\(\\d+\\))?\\.mir(?:\\.\\d+)?\\.part(?:-journal)?$")
                                  .arg(QRegularExpression::escape(base_name)));
}

// The copy of a base that failed SQLite's quick check: kept apart, never counted as a backup.
QRegularExpression damaged_name_pattern(const QString& base_name)
{
    return QRegularExpression(QStringLiteral("^%1 \\d{4}-\\d{2}-\\d{2} \\d{2}h\\d{2} endommagée(?: \\(\\d+\\))?\\.mir$")
                                  .arg(QRegularExpression::escape(base_name)));
}

QStringList files_matching(const QString& folder, const QRegularExpression& pattern)
{
    QStringList paths;
    for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name))
        if (pattern.match(file.fileName()).hasMatch())
            paths.append(file.absoluteFilePath());
    return paths;
}

// One backup of a base at a time, among all programs: an advisory lock on a file of its own in
// the backups folder (never on the base, whose locks are SQLite's), let go when the process ends.
class BackupLock {
public:
    BackupLock(const QString& folder, const QString& base_name) : lock_(QDir(folder).filePath(QStringLiteral(".%1.verrou").arg(base_name))) {}
    bool try_take() { return lock_.try_take(); }
    // Waits for a backup in progress, telling `progress` (done 0) so that the user may stop.
    enum Wait { taken, cancelled, timed_out };
    Wait take(const WorkProgress& progress)
    {
        for (int waited = 0; !try_take(); waited += 50) {
            if (!lock_.usable() || waited >= backup_lock_wait_ms)
                return timed_out;
            if (progress && !progress(0, 0))
                return cancelled;
            QThread::msleep(50);
        }
        return taken;
    }

private:
    FileLock lock_;
};

qint64 books_in(const QString& path)
{
    Connection c(path, SQLITE_OPEN_READONLY);
    sqlite3_stmt* statement = nullptr;
    qint64 books = -1;
    if (c.db && sqlite3_prepare_v2(c.db, "SELECT count(*) FROM livres", -1, &statement, nullptr) == SQLITE_OK
        && sqlite3_step(statement) == SQLITE_ROW)
        books = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    return books;
}

// A copy is trusted when it opens, has its books table, and is as long as its header says (whether
// its pages read is the quick check's to say: a damaged base is copied as it is, to be set apart).
bool copy_is_whole(const QString& path)
{
    if (statement_fails_for_tests())
        return false;
    Connection c(path, SQLITE_OPEN_READONLY);
    if (!c.db)
        return false;
    sqlite3_stmt* statement = nullptr;
    bool whole = sqlite3_prepare_v2(c.db, "SELECT (SELECT page_count FROM pragma_page_count) * "
                                          "(SELECT page_size FROM pragma_page_size), (SELECT count(*) FROM sqlite_master WHERE name='livres')",
                                    -1, &statement, nullptr) == SQLITE_OK
        && sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_int64(statement, 0) == QFileInfo(path).size();
    sqlite3_finalize(statement);
    return whole;
}

// A failure SQLite reported, held by another program or not.
BackupOutcome sqlite_failure(int code, sqlite3* db)
{
    BackupOutcome outcome{BackupOutcome::failed, {}, sqlite_reason(code, db)};
    outcome.base_held = (code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED;
    return outcome;
}

// Page by page with SQLite's online backup API: for a base in WAL mode, whose latest pages may
// still sit in its log.
BackupOutcome backup_pages(sqlite3* from, const QString& target, const WorkProgress& progress)
{
    Connection to(target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    if (!to.db)
        return {BackupOutcome::failed, {}, QStringLiteral("Le dossier des sauvegardes ne peut pas être écrit.")};
    // The copy is synced once at the end: no journal, no sync per step.
    sqlite3_exec(to.db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
    sqlite3_backup* backup = sqlite3_backup_init(to.db, "main", from, "main");
    if (!backup)
        return sqlite_failure(sqlite3_errcode(to.db), to.db);
    int code = SQLITE_OK;
    int waits = 0;
    for (;;) {
        code = sqlite3_backup_step(backup, 4096);
        if (code == SQLITE_DONE)
            break;
        if (code == SQLITE_BUSY || code == SQLITE_LOCKED) {
            if (++waits > 100)
                break;
            QThread::msleep(50);
            continue;
        }
        if (code != SQLITE_OK)
            break;
        const int total = sqlite3_backup_pagecount(backup);
        if (progress && !progress(total - sqlite3_backup_remaining(backup), total)) {
            sqlite3_backup_finish(backup);
            return {BackupOutcome::cancelled, {}, {}};
        }
    }
    const int finish = sqlite3_backup_finish(backup);
    if (code != SQLITE_DONE)
        return sqlite_failure(code, to.db);
    if (finish != SQLITE_OK)
        return sqlite_failure(finish, to.db);
    return {BackupOutcome::done, target, {}};
}

// The file's bytes, read through SQLite's own descriptor while its shared lock keeps every writer
// out: as consistent as the backup API, at the speed of a file copy. A descriptor of ours on the
// live base, once closed, would drop every lock SQLite holds on it in this process.
BackupOutcome copy_file_bytes(sqlite3* from, const QString& target, const WorkProgress& progress)
{
    sqlite3_file* in = nullptr;
    sqlite3_int64 total = 0;
    if (sqlite3_file_control(from, "main", SQLITE_FCNTL_FILE_POINTER, &in) != SQLITE_OK || !in || !in->pMethods
        || in->pMethods->xFileSize(in, &total) != SQLITE_OK)
        return {BackupOutcome::failed, {}, QStringLiteral("La base ne peut pas être lue.")};
    const int out = ::open(QFile::encodeName(target).constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (out < 0)
        return {BackupOutcome::failed, {}, QStringLiteral("Le dossier des sauvegardes ne peut pas être écrit.")};
    qint64 done = 0;
    BackupOutcome outcome{BackupOutcome::done, target, {}};
    std::vector<char> buffer(size_t(std::min<qint64>(total, 8 << 20)));
    while (done < total) {
        const int slice = int(std::min<qint64>(total - done, qint64(buffer.size())));
        if (in->pMethods->xRead(in, buffer.data(), slice, done) != SQLITE_OK) {
            outcome = {BackupOutcome::failed, {}, QStringLiteral("La base ne peut pas être lue.")};
            break;
        }
        qint64 written = 0;
        while (written < slice) {
            const ssize_t n = ::write(out, buffer.data() + written, size_t(slice - written));
            if (n <= 0)
                break;
            written += n;
        }
        if (written < slice) {
            outcome = {BackupOutcome::failed, {}, file_write_reason(target, errno)};
            break;
        }
        done += slice;
        if (progress && !progress(done, total)) {
            outcome = {BackupOutcome::cancelled, {}, {}};
            break;
        }
    }
    ::close(out);
    return outcome;
}

BackupOutcome copy_base(const QString& source, const QString& target, const WorkProgress& progress)
{
    // Read-write when allowed: a journal left by a crash must be rolled back before the copy.
    Connection from(source, QFileInfo(source).isWritable() ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY);
    if (!from.db)
        return {BackupOutcome::failed, {}, QStringLiteral("La base ne peut pas être lue.")};
    sqlite3_stmt* statement = nullptr;
    QString journal;
    int code = sqlite3_prepare_v2(from.db, "PRAGMA journal_mode", -1, &statement, nullptr);
    if (code == SQLITE_OK && (code = sqlite3_step(statement)) == SQLITE_ROW)
        journal = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    sqlite3_finalize(statement);
    if (code != SQLITE_ROW)
        return sqlite_failure(code, from.db);
    if (journal.compare(u"wal", Qt::CaseInsensitive) == 0)
        return backup_pages(from.db, target, progress);
    // A read transaction holds the shared lock: no writer can change the file until it ends.
    code = sqlite3_exec(from.db, "BEGIN; SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    if (code != SQLITE_OK)
        return sqlite_failure(code, from.db);
    const BackupOutcome outcome = copy_file_bytes(from.db, target, progress);
    sqlite3_exec(from.db, "COMMIT", nullptr, nullptr, nullptr);
    return outcome;
}

// The next copy of that minute takes the number after the highest: a number that only grows
// orders the copies of one minute as they were made, even after the rotation removed some.
QString next_backup_path(const QString& folder, const QString& base_name, const QDateTime& when)
{
    const QString stem = backup_file_name(base_name, when).chopped(4);
    const QRegularExpression pattern = backup_name_pattern(base_name);
    int highest = 0;
    for (const QString& path : files_matching(folder, pattern)) {
        const QRegularExpressionMatch match = pattern.match(QFileInfo(path).fileName());
        if (QFileInfo(path).fileName().startsWith(stem))
            highest = std::max(highest, match.captured(4).isEmpty() ? 1 : match.captured(4).toInt());
    }
    return QDir(folder).filePath(highest == 0 ? stem + QStringLiteral(".mir") : QStringLiteral("%1 (%2).mir").arg(stem).arg(highest + 1));
}

// Renames without ever replacing a file already under that name.
bool rename_without_replacing(const QString& from, const QString& to)
{
    const QByteArray a = QFile::encodeName(from), b = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without that flag: a hard link is made only where no file is.
    return ::link(a.constData(), b.constData()) == 0 && ::unlink(a.constData()) == 0;
}

// SQLite's quick check of a copy: a base damaged at the source is not a backup to rely on.
bool passes_quick_check(const QString& path)
{
    Connection c(path, SQLITE_OPEN_READONLY, true);
    sqlite3_stmt* statement = nullptr;
    const bool sound = c.db && sqlite3_prepare_v2(c.db, "PRAGMA quick_check(1)", -1, &statement, nullptr) == SQLITE_OK
        && sqlite3_step(statement) == SQLITE_ROW
        && std::strcmp(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)), "ok") == 0;
    sqlite3_finalize(statement);
    return sound;
}

// What killed backups left: the parts of this base, in both its backups folders. Only called
// while holding the base's backup lock, so that no part removed is still being written.
void remove_parts_of(const QString& base_path)
{
    const QRegularExpression pattern = part_name_pattern(base_name_of(base_path));
    for (const QString& folder : {beside_base_folder(base_path), user_backups_folder()})
        for (const QString& part : files_matching(folder, pattern))
            QFile::remove(part);
}

QString unique_path(const QString& folder, const QString& name_without_extension)
{
    QDir dir(folder);
    QString path = dir.filePath(name_without_extension + QStringLiteral(".mir"));
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = dir.filePath(QStringLiteral("%1 (%2).mir").arg(name_without_extension).arg(n));
    return path;
}

} // namespace

void set_user_backups_folder_for_tests(const QString& folder) { user_backups_folder_override = folder; }

QString backups_folder_for(const QString& base_path)
{
    const QString beside = beside_base_folder(base_path);
    return folder_writable(beside) ? beside : user_backups_folder();
}

QString backup_file_name(const QString& base_name, const QDateTime& when)
{
    return QStringLiteral("%1 %2.mir").arg(base_name, when.toString(QStringLiteral("yyyy-MM-dd HH'h'mm")));
}

QStringList base_family(const QString& base_name)
{
    static const QRegularExpression restored(QStringLiteral("^(.+) \\(restaurée le \\d{4}-\\d{2}-\\d{2}\\)(?: \\(\\d+\\))?$"));
    QStringList family{base_name};
    for (QRegularExpressionMatch match = restored.match(base_name); match.hasMatch(); match = restored.match(family.last()))
        family.append(match.captured(1));
    return family;
}

std::vector<BackupInfo> list_backups(const QString& base_path, bool with_book_counts, bool with_family)
{
    std::vector<BackupInfo> backups;
    QStringList folders = {beside_base_folder(base_path), user_backups_folder()};
    folders.removeDuplicates();
    const QStringList names = with_family ? base_family(base_name_of(base_path)) : QStringList{base_name_of(base_path)};
    std::vector<std::pair<QString, QString>> places; // each name of the family in each folder
    for (const QString& name : names)
        for (const QString& folder : folders)
            places.emplace_back(name, folder);
    for (const auto& [name, folder] : places) {
        const QRegularExpression pattern = backup_name_pattern(name);
        const QFileInfoList files = QDir(folder).entryInfoList({name + QStringLiteral(" *.mir")}, QDir::Files);
        for (const QFileInfo& file : files) {
            const QRegularExpressionMatch match = pattern.match(file.fileName());
            if (!match.hasMatch())
                continue;
            BackupInfo info;
            info.path = file.absoluteFilePath();
            info.base_name = name;
            info.made = QDateTime(QDate::fromString(match.captured(1), QStringLiteral("yyyy-MM-dd")),
                                  QTime(match.captured(2).toInt(), match.captured(3).toInt()));
            info.copy = match.captured(4).isEmpty() ? 1 : match.captured(4).toInt(); // a number, not a time
            info.bytes = file.size();
            if (with_book_counts)
                info.books = books_in(info.path);
            backups.push_back(info);
        }
    }
    std::sort(backups.begin(), backups.end(), [](const BackupInfo& a, const BackupInfo& b) {
        return a.made != b.made ? a.made > b.made : a.copy > b.copy;
    });
    return backups;
}

BackupOutcome make_backup(const QString& base_path, const WorkProgress& progress)
{
    const QString folder = backups_folder_for(base_path);
    if (!QDir().mkpath(folder))
        return {BackupOutcome::failed, {}, QStringLiteral("Le dossier des sauvegardes ne peut pas être créé.")};
    const QString name = base_name_of(base_path);
    BackupLock lock(folder, name);
    switch (lock.take(progress)) {
    case BackupLock::taken: break;
    case BackupLock::cancelled: return {BackupOutcome::cancelled, {}, {}};
    case BackupLock::timed_out:
        return {BackupOutcome::failed, {}, QStringLiteral("Une autre sauvegarde de cette base est en cours.")};
    }
    remove_parts_of(base_path);
    const QDateTime now = clock_now();
    const QString part = QStringLiteral("%1.%2.part").arg(QDir(folder).filePath(backup_file_name(name, now))).arg(::getpid());
    BackupOutcome outcome = copy_base(base_path, part, progress);
    if (outcome.kind == BackupOutcome::done && !(sync_file(part) && copy_is_whole(part)))
        outcome = {BackupOutcome::failed, {}, QStringLiteral("La copie n'a pas pu être vérifiée.")};
    const bool damaged = outcome.kind == BackupOutcome::done && !passes_quick_check(part);
    const QString final_path = damaged
        ? unique_path(folder, backup_file_name(name, now).chopped(4) + QStringLiteral(" endommagée"))
        : next_backup_path(folder, name, now);
    if (outcome.kind == BackupOutcome::done && !rename_without_replacing(part, final_path))
        outcome = {BackupOutcome::failed, {}, QStringLiteral("La copie n'a pas pu être renommée.")};
    if (outcome.kind != BackupOutcome::done) {
        QFile::remove(part);
        QFile::remove(part + QStringLiteral("-journal"));
        return outcome;
    }
    sync_file(folder);
    if (damaged) {
        // Set apart, so that it never pushes a sound copy out; the three newest are kept.
        QStringList apart = files_matching(folder, damaged_name_pattern(name));
        std::sort(apart.begin(), apart.end(), [](const QString& a, const QString& b) {
            return QFileInfo(a).lastModified() > QFileInfo(b).lastModified();
        });
        apart.removeOne(final_path);
        for (qsizetype i = 2; i < apart.size(); ++i) // with the one just made, three
            QFile::remove(apart.at(i));
        return {BackupOutcome::damaged, final_path,
                QStringLiteral("La base est endommagée : sa copie est gardée à part (%1) et les sauvegardes saines "
                               "sont conservées.")
                    .arg(QDir::toNativeSeparators(final_path))};
    }
    outcome.path = final_path;
    rotate_backups(base_path, now, final_path);
    return outcome;
}

void remove_stale_backup_parts(const QString& base_path)
{
    // A base never backed up has nothing to clear: no folder is made for it at start-up.
    if (!QFileInfo(beside_base_folder(base_path)).isDir() && !QFileInfo(user_backups_folder()).isDir())
        return;
    BackupLock lock(backups_folder_for(base_path), base_name_of(base_path));
    if (lock.try_take()) // otherwise a backup is running and its part is no leftover
        remove_parts_of(base_path);
}

void set_backup_lock_wait_for_tests(int ms) { backup_lock_wait_ms = ms > 0 ? ms : 60000; }

QStringList rotate_backups(const QString& base_path, const QDateTime& now, const QString& just_made)
{
    const std::vector<BackupInfo> backups = list_backups(base_path, false);
    std::map<QString, bool> month_kept;
    QStringList removed;
    for (size_t i = 0; i < backups.size(); ++i) {
        const BackupInfo& b = backups[i];
        const QString month = b.made.toString(QStringLiteral("yyyy-MM"));
        const int months_ago = (now.date().year() - b.made.date().year()) * 12 + now.date().month() - b.made.date().month();
        bool keep = i < 10;
        if (months_ago < 12 && !month_kept[month]) {
            keep = true; // the newest of its month (the list runs newest first)
            month_kept[month] = true;
        }
        if (!keep && b.path != just_made && QFile::remove(b.path))
            removed.append(b.path);
    }
    return removed;
}

bool backup_due(const QString& base_path, const QDateTime& now)
{
    const std::vector<BackupInfo> backups = list_backups(base_path, false);
    if (backups.empty())
        return true;
    const QDateTime last = backups.front().made;
    const QDateTime changed = QFileInfo(base_path).lastModified();
    return changed > last && last.secsTo(now) > 24 * 3600;
}

QString restored_base_path(const QString& folder, const QString& base_name, const QDate& today)
{
    return unique_path(folder, QStringLiteral("%1 (restaurée le %2)").arg(base_name, today.toString(QStringLiteral("yyyy-MM-dd"))));
}

QString restore_backup(const QString& backup_path, const QString& folder, const QString& base_name, const QDate& today,
                       QString* reason)
{
    const QString target = restored_base_path(folder, base_name, today);
    const QString part = target + QStringLiteral(".part");
    QFile::remove(part);
    if (!QFile::copy(backup_path, part) || !sync_file(part) || !copy_is_whole(part) || !QFile::rename(part, target)) {
        QFile::remove(part);
        if (reason)
            *reason = QStringLiteral("La sauvegarde n'a pas pu être copiée dans %1.").arg(QDir::toNativeSeparators(folder));
        return {};
    }
    return target;
}

IntegrityReport check_integrity(const QString& base_path, const WorkProgress& progress)
{
    IntegrityReport report;
    // A file cut short first: SQLite's own check only follows the pages it can reach.
    if (starts_like_sqlite(base_path) && !sqlite_header_is_whole(base_path)) {
        report.kind = IntegrityReport::damaged;
        report.problems.append(QStringLiteral("Le fichier est plus court que ce que son en-tête annonce : il a été tronqué."));
        return report;
    }
    Connection c(base_path, SQLITE_OPEN_READONLY, true);
    QStringList tables;
    sqlite3_stmt* statement = nullptr;
    if (!c.db || sqlite3_prepare_v2(c.db, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name", -1, &statement,
                                    nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        report.kind = IntegrityReport::unreadable;
        return report;
    }
    while (sqlite3_step(statement) == SQLITE_ROW)
        tables.append(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))));
    sqlite3_finalize(statement);

    // Stopping is checked while SQLite works, not only between tables: the books table is most of the base.
    struct Stop {
        const WorkProgress* progress;
        qint64 done, total;
        bool stopped = false;
    } stop{&progress, 0, qint64(tables.size())};
    if (progress)
        sqlite3_progress_handler(
            c.db, 100000,
            [](void* data) {
                auto* s = static_cast<Stop*>(data);
                s->stopped = !(*s->progress)(s->done, s->total);
                return s->stopped ? 1 : 0;
            },
            &stop);
    for (const QString& table : std::as_const(tables)) {
        const QByteArray text = "PRAGMA integrity_check(\"" + QString(table).replace(u'"', QStringLiteral("\"\"")).toUtf8() + "\")";
        int code = sqlite3_prepare_v2(c.db, text.constData(), -1, &statement, nullptr);
        bool table_sound = code == SQLITE_OK;
        while (code == SQLITE_OK && (code = sqlite3_step(statement)) == SQLITE_ROW) {
            const QString line = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
            if (line != u"ok") {
                table_sound = false;
                if (report.problems.size() < 10)
                    report.problems.append(line);
            }
            code = SQLITE_OK;
        }
        sqlite3_finalize(statement);
        if (stop.stopped) {
            report.kind = IntegrityReport::cancelled;
            return report;
        }
        if (code != SQLITE_DONE && code != SQLITE_OK)
            table_sound = false;
        if (!table_sound)
            report.damaged_tables.append(table);
        ++stop.done;
        if (progress && !progress(stop.done, stop.total)) {
            report.kind = IntegrityReport::cancelled;
            return report;
        }
    }
    report.kind = report.damaged_tables.isEmpty() ? IntegrityReport::sound : IntegrityReport::damaged;
    return report;
}

QString integrity_text(const IntegrityReport& report)
{
    switch (report.kind) {
    case IntegrityReport::sound: return QStringLiteral("La base est en bon état : aucun problème trouvé.");
    case IntegrityReport::cancelled: return QStringLiteral("Vérification interrompue.");
    case IntegrityReport::unreadable:
        return QStringLiteral("La base ne peut pas être lue. Restaurez une sauvegarde (Outils, Sauvegardes, Restaurer…).");
    case IntegrityReport::damaged: break;
    }
    if (report.damaged_tables.isEmpty())
        return QStringLiteral("La base est endommagée : %1\nRestaurez une sauvegarde (Outils, Sauvegardes, Restaurer…), "
                              "puis ressaisissez ce qui a été fait depuis.")
            .arg(report.problems.value(0));
    return QStringLiteral("La base est endommagée dans : %1.\nRestaurez une sauvegarde (Outils, Sauvegardes, Restaurer…), "
                          "puis ressaisissez ce qui a été fait depuis.")
        .arg(report.damaged_tables.join(QStringLiteral(", ")));
}
