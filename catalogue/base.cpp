#include "catalogue/base.h"

#include "catalogue/base_shape.h"
#include "catalogue/mapped_reading.h"
#include "catalogue/query.h"
#include "platform/background.h"
#include "platform/text_folding.h"

#include <QSqlDriver>
#include <QSqlError>

#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>
#include <QThread>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <limits>
#include <mutex>
#include <string_view>
#include <utility>
#include <sqlite3.h>

sqlite3* sqlite_connection(const QSqlDatabase& db)
{
    const QVariant handle = db.driver()->handle();
    return handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0 ? *static_cast<sqlite3* const*>(handle.data()) : nullptr;
}

namespace {

const QString current_connection_name = QStringLiteral("folian_current");

CurrentBase base;
std::function<void()> base_changed_listener;
std::function<void(int, int)> index_progress_listener;
// The making of the indexes is told in thousandths.
constexpr int index_progress_steps = 1000;
int busy_timeout = 5000;
int openings = 0; // tells a reopened base from the one before it

void notify_base_changed()
{
    if (base_changed_listener)
        base_changed_listener();
}

// folded(text) in statements: filters that ignore case and accents. It lives on the connection
// only: nothing of it is stored in the base, so another program reads the file as before.
void register_folded_function(const QSqlDatabase& db)
{
    sqlite3* connection = sqlite_connection(db);
    if (!connection)
        return;
    sqlite3_create_function_v2(
        connection, "folded", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
        [](sqlite3_context* context, int, sqlite3_value** arguments) {
            if (sqlite3_value_type(arguments[0]) == SQLITE_NULL) {
                sqlite3_result_null(context); // NULL stays NULL: it matches no pattern, as before
                return;
            }
            const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(arguments[0]));
            const QByteArray result = folded(QString::fromUtf8(text)).toUtf8();
            sqlite3_result_text(context, result.constData(), int(result.size()), SQLITE_TRANSIENT);
        },
        nullptr, nullptr, nullptr);
}

// Opens an existing file only: the "rw"/"ro" URI modes make SQLite fail instead of
// creating a new empty file at a wrong path. `vfs`: SQLite's file layer, when not the usual one.
QSqlDatabase open_connection(const QString& name, const QString& path, bool read_only, const QString& vfs = {})
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    const QString uri = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded)
        + (read_only ? QStringLiteral("?mode=ro") : QStringLiteral("?mode=rw"))
        + (vfs.isEmpty() ? QString() : QStringLiteral("&vfs=") + vfs);
    db.setDatabaseName(uri);
    QString options = QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(busy_timeout);
    if (read_only)
        options += QStringLiteral(";QSQLITE_OPEN_READONLY");
    db.setConnectOptions(options);
    if (QFileInfo(path).isFile() && db.open())
        register_folded_function(db);
    return db;
}

void drop_connection(const QString& name)
{
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.isValid())
            db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

bool run_on(QSqlDatabase& db, const char* text)
{
    QSqlQuery query(db);
    return query.exec(QString::fromUtf8(text));
}

// The work of preparing a base in shares, as measured on 10 GB of covers: the check touches
// every page first (from the disk when the base is cold), ten times what an index on `livres` that
// reaches a column stored after the cover takes to walk every cover's pages again; the other
// indexes on `livres` read only each row's first page, and the other tables are small.
constexpr double share_of_check = 10.0;
double share_of_index(const char* statement)
{
    const QString text = QString::fromLatin1(statement);
    if (!text.contains(QStringLiteral(" ON livres ")))
        return 0.01;
    static const QStringList after_cover = {QStringLiteral("rangement"), QStringLiteral("type"), QStringLiteral("langue"),
                                            QStringLiteral("categorie"), QStringLiteral("souscategorie"),
                                            QStringLiteral("classement"), QStringLiteral("coauteur")};
    for (const QString& column : text.section(u'(', 1).section(u')', 0, 0).split(QStringLiteral(", ")))
        if (after_cover.contains(column.section(u' ', 0, 0)))
            return 1.0;
    return 0.3;
}

// How far the preparation has gone, in thousandths. Within the check, by the pages it has read
// through the mapping (the check is one step of SQLite's, which tells nothing while it runs);
// within an index, by SQLite's steps: about a dozen for each row of its table.
struct Preparation {
    std::atomic<int> told{0};
    std::atomic<bool> checking{false};
    std::atomic<qint64> pages{1}, handed_before{0};
    std::atomic<int> told_by_check{0}; // the check's share, in thousandths
    // Held back while the window reads its first lists, which the check's reading of the whole
    // file would slow down from the disk.
    std::atomic<bool> may_start{true};
    double total = 1, done = 0, current = 0; // in shares, for the worker's thread alone
    qint64 steps = 0, expected = 1;

    // Read by the thread that shows it.
    int now() const
    {
        if (!checking)
            return told;
        const double read = double(pages_read_through_mappings() - handed_before) / double(std::max<qint64>(1, pages));
        return int(std::clamp(read, 0.0, 0.99) * told_by_check);
    }
    void tell(double within) { told = int((done + within * current) / total * index_progress_steps); }
    static int step(void* self)
    {
        auto* preparation = static_cast<Preparation*>(self);
        preparation->steps += 1000;
        preparation->tell(std::min(0.99, double(preparation->steps) / double(preparation->expected)));
        return 0;
    }
    bool check(QSqlDatabase& db)
    {
        QSqlQuery check(db);
        if (check.exec(QStringLiteral("PRAGMA page_count")) && check.next())
            pages = check.value(0).toLongLong();
        handed_before = pages_read_through_mappings();
        told_by_check = int(current / total * index_progress_steps);
        checking = true;
        const bool sound = check.exec(QStringLiteral("PRAGMA quick_check(1)")) && check.next() && check.value(0).toString() == u"ok";
        checking = false;
        done += std::exchange(current, 0.0);
        tell(0.0);
        return sound;
    }
    void make(QSqlDatabase& db, const char* statement, const WorkProgress& progress)
    {
        current = share_of_index(statement);
        steps = 0;
        // The table is named after " ON ".
        const QString table = QString::fromLatin1(statement).section(QStringLiteral(" ON "), 1).section(u' ', 0, 0);
        QSqlQuery rows(db);
        expected = rows.exec(QStringLiteral("SELECT count(*) FROM \"%1\"").arg(table)) && rows.next() ? 12 * rows.value(0).toLongLong() + 1000 : 1000;
        rows.finish();
        tell(0.0);
        sqlite3* connection = sqlite_connection(db);
        if (connection)
            sqlite3_progress_handler(connection, 1000, &Preparation::step, this);
        // A read-only file keeps working without them. A read under way (the window's, another
        // program's) keeps the index from being written past the busy timeout: it is made again,
        // for a minute at most.
        QSqlQuery making(db);
        for (int tries = 0; !making.exec(QString::fromLatin1(statement)) && held_by_another_program(making.lastError()) && tries < 12
             && progress(told, index_progress_steps);
             ++tries)
            steps = 0;
        if (connection)
            sqlite3_progress_handler(connection, 0, nullptr, nullptr);
        done += current;
        tell(0.0);
    }
};

// Checks the base whole, then makes the missing indexes, through a connection of their own:
// false when the base is damaged. Stopped between two steps when `progress` says so (the end of
// the program, another base opened): the indexes not yet made are made at the next opening.
bool check_and_make_indexes(const QString& path, Preparation& preparation, const WorkProgress& progress)
{
    static std::atomic<int> made{0};
    const QString name = QStringLiteral("folian_indexes_%1").arg(++made);
    bool sound = false;
    while (!preparation.may_start) {
        if (!progress(0, index_progress_steps))
            return true; // stopped before anything was read: nothing known against the base
        QThread::msleep(5);
    }
    preparation.total = share_of_check;
    for (const char* statement : schema::indexes)
        preparation.total += share_of_index(statement);
    preparation.current = share_of_check;
    {
        // The check and each index that reaches a column stored after the cover walk every cover's
        // pages: they read them from one mapping of the file instead of copying them page by page
        // (a 10 GB base: 35 s down to 7). SQLite asks for mapped pages once its mapping size is above 0.
        // The mapped pages are the system's file cache, counted as this program's until the
        // connection closes.
        QSqlDatabase db = open_connection(name, path, false, mapped_reading_vfs());
        static_cast<void>(run_on(db, ask_for_mapped_pages));
        // Spilling the index being made to the file before its end would hold the base whole
        // against the window's reads until then; its pages stay in memory instead.
        static_cast<void>(run_on(db, "PRAGMA cache_size = -65536"));
        sound = preparation.check(db);
        for (size_t index = 0; sound && index < std::size(schema::indexes) && progress(preparation.told, index_progress_steps); ++index)
            preparation.make(db, schema::indexes[index], progress);
    }
    drop_connection(name);
    return sound;
}

// Missing tables (an old base without `pret`) and read-only files leave their indexes out.
bool indexes_missing(QSqlDatabase& db)
{
    QSqlQuery present(db);
    return present.exec(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='index' AND name LIKE 'folian\\_%' ESCAPE '\\'"))
        && present.next() && present.value(0).toInt() < static_cast<int>(std::size(schema::indexes));
}

// A preparation under way on a worker thread: SQLite's progress callback may run nothing on the
// connection it watches, and drawing the progress may.
struct Underway {
    std::shared_ptr<BackgroundJob> job;
    std::shared_ptr<Preparation> preparation;
    std::shared_ptr<std::atomic<bool>> sound;
};

Underway start_preparation(const QString& path, bool held_back = false)
{
    Underway started{nullptr, std::make_shared<Preparation>(), std::make_shared<std::atomic<bool>>(false)};
    started.preparation->may_start = !held_back;
    started.job = run_in_worker([path, preparation = started.preparation, sound = started.sound](const WorkProgress& progress) {
        *sound = check_and_make_indexes(path, *preparation, progress);
    });
    return started;
}

// Tells how far it has gone until it ends; true when the base was found sound.
bool wait_telling_progress(const Underway& preparing)
{
    while (!wait_for_job(*preparing.job, 20))
        if (index_progress_listener)
            index_progress_listener(preparing.preparation->now(), index_progress_steps);
    return *preparing.sound;
}

// Building the indexes writes most of the file again: a base is first checked whole, and a
// damaged one is left as it is (false).
bool ensure_indexes(QSqlDatabase& db, const QString& path)
{
    if (!indexes_missing(db))
        return true;
    if (index_progress_listener)
        index_progress_listener(0, index_progress_steps);
    const bool sound = wait_telling_progress(start_preparation(path));
    if (index_progress_listener)
        index_progress_listener(index_progress_steps, index_progress_steps);
    return sound;
}

const QString damage_found_by_check = QStringLiteral("SQLite y a trouvé des pages illisibles");

// The current base's preparation while its window shows (main thread only), and the same job for
// the worker threads, which wait for it before they read.
Underway underway;
std::mutex underway_guard;
Underway underway_for_workers;
thread_local int reads_without_indexes = 0;

void set_underway(Underway preparing)
{
    underway = std::move(preparing);
    const std::lock_guard lock(underway_guard);
    underway_for_workers = underway;
}

void stop_base_preparation()
{
    if (!underway.job)
        return;
    underway.job->cancelled = true;
    static_cast<void>(wait_for_job(*underway.job));
    set_underway({});
}

// Whether this thread's connection to the current base is inside a read (a transaction begun, a
// statement not ended): the preparation's indexes cannot be written until it ends, so waiting for
// them then would never end. The statement then goes on without them.
bool holds_a_read()
{
    sqlite3* connection = sqlite_connection(QSqlDatabase::database(current_connection_name, false));
    if (!connection)
        return false;
    for (sqlite3_stmt* statement = sqlite3_next_stmt(connection, nullptr); statement; statement = sqlite3_next_stmt(connection, statement))
        if (sqlite3_stmt_busy(statement))
            return true;
    return !sqlite3_get_autocommit(connection);
}

} // namespace

ReadsWithoutIndexes::ReadsWithoutIndexes() { ++reads_without_indexes; }
ReadsWithoutIndexes::~ReadsWithoutIndexes() { --reads_without_indexes; }

bool base_preparation_underway() { return bool(underway.job); }
void let_base_preparation_start()
{
    if (underway.job)
        underway.preparation->may_start = true;
}
bool base_preparation_ended() { return !underway.job || underway.job->finished; }
int base_preparation_thousandths() { return underway.job ? underway.preparation->now() : index_progress_steps; }

void finish_base_preparation()
{
    const std::shared_ptr<BackgroundJob> job = underway.job;
    if (!job || holds_a_read())
        return;
    let_base_preparation_start();
    const Underway waited = underway; // a call made while the progress is drawn may end it
    const bool sound = wait_telling_progress(waited);
    if (underway.job != job)
        return; // ended by a call made while the progress was drawn
    set_underway({});
    if (index_progress_listener)
        index_progress_listener(index_progress_steps, index_progress_steps);
    QSqlDatabase db = QSqlDatabase::database(current_connection_name, false);
    if (sound)
        static_cast<void>(run_on(db, "PRAGMA query_only = 0"));
    else {
        base.damaged = true; // nothing was written: the connection stays reading only
        base.damage = damage_found_by_check;
    }
    notify_base_changed();
}

const CurrentBase& current_base() { return base; }

// Set on a worker thread while a WorkerReading lives there.
thread_local QString worker_connection_name;

QSqlDatabase current_connection()
{
    if (!worker_connection_name.isEmpty())
        return QSqlDatabase::database(worker_connection_name, false);
    if (underway.job && reads_without_indexes == 0)
        finish_base_preparation();
    return QSqlDatabase::database(current_connection_name, false);
}

WorkerReading::WorkerReading(const QString& path)
{
    // Its statements may name the indexes being made.
    Underway preparing;
    {
        const std::lock_guard lock(underway_guard);
        preparing = underway_for_workers;
    }
    if (preparing.job) {
        preparing.preparation->may_start = true;
        static_cast<void>(wait_for_job(*preparing.job));
    }
    static std::atomic<int> made{0};
    worker_connection_name = QStringLiteral("folian_worker_%1").arg(++made);
    open_connection(worker_connection_name, path, true);
}

WorkerReading::~WorkerReading()
{
    drop_connection(worker_connection_name);
    worker_connection_name.clear();
}

QString base_name_of(const QString& path)
{
    const QString file = QFileInfo(path).fileName();
    const int dot = file.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? file : file.left(dot);
}

QString version_label_text() { return QStringLiteral("version de la base: ") + base.version_text; }

// The header of a SQLite file, read through SQLite itself: a descriptor of our own on the
// live base, once closed, would drop every lock SQLite holds on it in this process. Opened
// immutable, so no journal is looked at or played.
struct SqliteHeader {
    bool is_sqlite = false;
    qint64 page_count = 0, page_size = 0;
};

// `short_file_allowed`: a header counting more pages than the file holds (a commit cut after
// page 1) still reads; otherwise SQLite calls such a file corrupt.
static SqliteHeader read_sqlite_header(const QString& path, bool short_file_allowed)
{
    SqliteHeader header;
    if (QFileInfo(path).size() < 100) // SQLite takes an empty file for an empty base; we do not
        return header;
    const QByteArray uri =
        (QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded) + QStringLiteral("?immutable=1")).toUtf8();
    sqlite3* db = nullptr;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_open_v2(uri.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) == SQLITE_OK
        && (!short_file_allowed || sqlite3_exec(db, "PRAGMA writable_schema = ON", nullptr, nullptr, nullptr) == SQLITE_OK)
        && sqlite3_prepare_v2(db, "SELECT (SELECT page_count FROM pragma_page_count), (SELECT page_size FROM pragma_page_size)", -1,
                              &statement, nullptr) == SQLITE_OK
        && sqlite3_step(statement) == SQLITE_ROW) {
        header.is_sqlite = true;
        header.page_count = sqlite3_column_int64(statement, 0);
        header.page_size = sqlite3_column_int64(statement, 1);
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return header;
}

// Checked before SQLite opens the file read-write: a journal lying beside a file of another
// kind must never be played into it.
bool starts_like_sqlite(const QString& path) { return read_sqlite_header(path, true).is_sqlite; }

bool sqlite_header_is_whole(const QString& path)
{
    const SqliteHeader header = read_sqlite_header(path, false);
    return header.is_sqlite && header.page_size >= 512 && header.page_count * header.page_size <= QFileInfo(path).size();
}

BaseFileState base_file_state(const QString& path, QString* reason)
{
    QString found;
    const BaseFileState state = [&] {
        if (!QFileInfo(path).isFile())
            return BaseFileState::missing;
        if (!starts_like_sqlite(path)) {
            found = QStringLiteral("ce n'est pas un fichier SQLite");
            return BaseFileState::not_catalogue;
        }
        const QString name = QStringLiteral("folian_check");
        const QString cut_short = QStringLiteral("le fichier est plus court que ce que son en-tête annonce (il a été tronqué)");
        BaseFileState judged = BaseFileState::damaged;
        {
            // Read-write when allowed: after a crash SQLite must roll back the base's journal before
            // anything can be read. Only statements that read are run here.
            QSqlDatabase db = open_connection(name, path, !QFileInfo(path).isWritable());
            const BaseShape shape = db.isOpen() ? read_base_shape(db) : BaseShape{};
            const bool held = shape.error_code == 5 || shape.error_code == 6;
            if (held)
                judged = BaseFileState::busy; // held by another program: neither missing nor damaged
            else if (shape.kind == BaseShape::unreadable)
                found = sqlite_header_is_whole(path) ? QStringLiteral("la liste de ses tables ne peut pas être lue") : cut_short;
            else if (shape.kind == BaseShape::foreign) {
                found = shape.reason;
                judged = BaseFileState::not_catalogue;
            } else if (!sqlite_header_is_whole(path)) {
                // Only now, after SQLite has rolled back what a crash left half written, does the
                // header tell the size the base must have.
                found = cut_short;
            } else {
                // Each table's first page must read: a damaged page there means a damaged base.
                judged = BaseFileState::catalogue;
                QSqlQuery query(db);
                for (const char* table : {"livres", "auteur", "editeur", "categories", "souscategorie", "rangement"}) {
                    if (query.exec(QStringLiteral("SELECT * FROM %1 LIMIT 1").arg(QLatin1String(table))))
                        continue;
                    judged = held_by_another_program(query.lastError()) ? BaseFileState::busy : BaseFileState::damaged;
                    found = QStringLiteral("la table « %1 » ne peut pas être lue").arg(QLatin1String(table));
                    break;
                }
            }
        }
        drop_connection(name);
        return judged;
    }();
    if (reason)
        *reason = found;
    return state;
}

QString refusal_text(const QString& path, BaseFileState state, const QString& reason)
{
    const QString file = QDir::toNativeSeparators(path);
    switch (state) {
    case BaseFileState::missing: return QStringLiteral("La base %1 n'existe pas.").arg(file);
    case BaseFileState::damaged:
        return QStringLiteral("La base %1 est endommagée : %2. Rien n'y est écrit ; restaurez une sauvegarde (Outils, "
                              "Sauvegardes, Restaurer…).")
            .arg(file, reason);
    case BaseFileState::busy: return base_busy_advice;
    case BaseFileState::catalogue:
    case BaseFileState::not_catalogue: break;
    }
    return QStringLiteral("Le fichier %1 n'est pas une base Folian valide : %2.").arg(file, reason);
}

bool is_catalogue_file(const QString& path) { return base_file_state(path) == BaseFileState::catalogue; }

void close_current_base()
{
    stop_base_preparation();
    drop_connection(current_connection_name);
}

QString base_state_key()
{
    const ReadsWithoutIndexes counters;
    QSqlQuery query;
    if (!run_query(query, QStringLiteral("SELECT total_changes(), (SELECT data_version FROM pragma_data_version)")) || !query.next())
        return {};
    return QStringLiteral("%1|%2|%3|%4").arg(base.path).arg(openings).arg(query.value(0).toLongLong()).arg(query.value(1).toLongLong());
}

QString base_opening_key() { return QStringLiteral("%1|%2").arg(base.path).arg(openings); }

QString others_part_of(const QString& state_key) { return state_key.section(u'|', -1); }

namespace {

RowChanges row_changes; // main connection only, so main thread only

// Past this many rows (a large import), reading everything again is cheaper than following
// each row, and the log stops growing.
constexpr qsizetype most_rows_followed = 20000;

void on_row_change(void*, int operation, const char*, const char* table, sqlite3_int64 rowid)
{
    if (row_changes.unknown)
        return;
    if (row_changes.books.size() + row_changes.loans.size() >= most_rows_followed) {
        row_changes = RowChanges{};
        row_changes.unknown = true;
        return;
    }
    const std::string_view name(table);
    if (name == "livres") {
        row_changes.books.insert(rowid);
        return;
    }
    QSet<qint64>* rows = name == "auteur"          ? &row_changes.authors
                         : name == "editeur"       ? &row_changes.publishers
                         : name == "categories"    ? &row_changes.categories
                         : name == "souscategorie" ? &row_changes.sub_categories
                         : name == "rangement"     ? &row_changes.places
                         : name == "pret"          ? &row_changes.loans
                                                   : nullptr;
    if (!rows)
        return; // the version row, SQLite's own tables: nothing a book shows
    // A deleted row can no longer say which books showed it.
    if (operation == SQLITE_DELETE)
        row_changes.unknown = true;
    else
        rows->insert(rowid);
}

void follow_row_changes(const QSqlDatabase& db)
{
    row_changes = RowChanges{};
    if (sqlite3* connection = sqlite_connection(db))
        sqlite3_update_hook(connection, on_row_change, nullptr);
}

} // namespace

bool RowChanges::empty() const
{
    return !unknown && books.isEmpty() && authors.isEmpty() && publishers.isEmpty() && categories.isEmpty()
        && sub_categories.isEmpty() && places.isEmpty() && loans.isEmpty();
}

RowChanges take_row_changes() { return std::exchange(row_changes, RowChanges{}); }

bool open_current_base(const QString& path, Preparing preparing)
{
    const CurrentBase before = base;
    close_current_base();
    ++openings;
    base = CurrentBase{};
    base.path = path;
    base.name = base_name_of(path);
    QString reason;
    const BaseFileState state = base_file_state(path, &reason);
    // Nothing is written to a base that is not known sound: not even its journal replayed again.
    const bool sound = state == BaseFileState::catalogue || state == BaseFileState::busy;
    QSqlDatabase db = open_connection(current_connection_name, path, !sound);
    if (state == BaseFileState::catalogue && db.isOpen() && preparing == Preparing::while_shown && indexes_missing(db)) {
        // Nothing is written before the check has found the base sound.
        static_cast<void>(run_on(db, "PRAGMA query_only = 1"));
        set_underway(start_preparation(path, true));
    } else if (state == BaseFileState::catalogue && db.isOpen() && !ensure_indexes(db, path)) {
        reason = damage_found_by_check;
        db = QSqlDatabase();
        drop_connection(current_connection_name);
        db = open_connection(current_connection_name, path, true);
        base.damaged = true;
    }
    base.damaged = base.damaged || state == BaseFileState::damaged;
    if (base.damaged)
        base.damage = reason;
    if (db.isOpen())
        follow_row_changes(db);
    if (state == BaseFileState::busy && before.path == path) {
        // The same base, held elsewhere for a moment: it has not become of unknown version.
        base.version = before.version;
        base.version_text = before.version_text;
    } else if (db.isOpen()) {
        QSqlQuery query(db);
        query.setForwardOnly(true);
        if (query.exec(QStringLiteral("SELECT * FROM Donnees Order by ref")) && query.next()) {
            base.version = query.value(2).toInt();
            base.version_text = QString::number(base.version) + QStringLiteral(".00");
        }
    }
    notify_base_changed();
    return db.isOpen();
}

BaseReading::BaseReading()
{
    const ReadsWithoutIndexes read_only_begins; // the statements that follow are judged on their own
    // A read held over several statements while a preparation is under way would keep its indexes
    // from being written, and a statement among them that waits for them would wait forever.
    // The indexes change nothing a list shows.
    began = !base_preparation_underway() && execute(QStringLiteral("BEGIN"));
    // The first read takes the shared lock, waiting at most the busy timeout once.
    bool held = false;
    busy = !execute(QStringLiteral("SELECT count(*) FROM sqlite_master"), {}, nullptr, &held) && held;
}

BaseReading::~BaseReading()
{
    const ReadsWithoutIndexes read_only_ends;
    if (began)
        execute(QStringLiteral("COMMIT"));
}

bool create_base_file(const QString& path)
{
    QFileInfo info(path);
    const bool created_here = !info.exists();
    // Another program's file, or a damaged base, is never made into a catalogue: nothing is written to it.
    if (!created_here && info.size() > 0 && base_file_state(path) != BaseFileState::catalogue)
        return false;
    if (created_here) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return false;
    }
    const QString name = QStringLiteral("folian_create");
    bool made = false;
    {
        QSqlDatabase db = open_connection(name, path, false);
        made = db.isOpen();
        // A table that already exists is kept as it is; any other failure (a full disk) fails the creation.
        for (const char* text : {schema::create_auteur, schema::create_categories, schema::create_editeur,
                                 schema::create_rangement, schema::create_souscategorie, schema::create_livres,
                                 schema::create_donnees, schema::insert_version_2, schema::create_pret}) {
            if (!made)
                break;
            QSqlQuery query(db);
            made = query.exec(QString::fromUtf8(text))
                || query.lastError().text().contains(QStringLiteral("already exists"));
        }
        if (made)
            static_cast<void>(ensure_indexes(db, path)); // a base just made has nothing to check
    }
    drop_connection(name);
    // What a failed creation wrote is not left behind to be refused later as an invalid base.
    if (!made && created_here)
        QFile::remove(path);
    return made;
}

int upgrade_base_tables()
{
    QSqlDatabase db = current_connection(); // after the preparation under way, if any
    // Each step whole or not at all: a base held by another program, or read-only, stays at the
    // version it had, and says so by the version given back.
    auto step = [&db](std::initializer_list<const char*> statements) {
        if (!run_on(db, "BEGIN IMMEDIATE"))
            return false;
        for (const char* statement : statements)
            if (!run_on(db, statement)) {
                run_on(db, "ROLLBACK");
                return false;
            }
        if (run_on(db, "COMMIT"))
            return true;
        run_on(db, "ROLLBACK");
        return false;
    };
    if (base.version < 1 && step({schema::create_donnees, schema::insert_version_1}))
        base.version = 1;
    if (base.version == 1 && step({schema::create_pret_upgrade, schema::set_version_2}))
        base.version = 2;
    if (!base.damaged)
        static_cast<void>(ensure_indexes(db, base.path)); // found sound when opened
    base.version_text = QString::number(base.version) + QStringLiteral(".00");
    notify_base_changed();
    return base.version;
}

void set_base_changed_listener(std::function<void()> listener) { base_changed_listener = std::move(listener); }

void set_index_progress_listener(std::function<void(int, int)> listener) { index_progress_listener = std::move(listener); }

void set_busy_timeout_ms(int ms) { busy_timeout = ms; }
