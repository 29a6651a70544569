#pragma once

#include "catalogue/schema.h"

#include <QSet>
#include <QString>
#include <functional>

// The current base: the file's path, name and version. One connection is open on it.
struct CurrentBase {
    QString path;
    QString name;
    int version = 0;
    QString version_text = QStringLiteral("Inconnue");
    // Found damaged when opened: read-only, so that nothing is written to it before it is
    // restored; `damage` says what was found, in French.
    bool damaged = false;
    QString damage;
};

const CurrentBase& current_base();

// "livre.mir" -> "livre", "ma.base.mir" -> "ma.base", "livre" -> "livre".
QString base_name_of(const QString& path);
// "version de la base: " followed by the version text.
QString version_label_text();

// True for a readable SQLite file that holds a `livres` table. Creates nothing.
bool is_catalogue_file(const QString& path);
// The same, telling apart a missing file, a file that is no catalogue (not SQLite, or another
// program's base), a damaged base, and a base that another program holds locked past the busy
// timeout. Nothing is written to the file (SQLite may roll back a journal a crash left).
// `reason`: for a file that is no catalogue or a damaged base, what was found, in French, to
// follow a colon ("il contient la table « notes »").
enum class BaseFileState { catalogue, missing, not_catalogue, damaged, busy };
BaseFileState base_file_state(const QString& path, QString* reason = nullptr);
// "Le fichier … n'est pas une base Folian valide : …" / "La base … est endommagée : …", with what to do.
QString refusal_text(const QString& path, BaseFileState state, const QString& reason);
// A file whose first page reads as SQLite's: a base, perhaps a damaged one.
bool starts_like_sqlite(const QString& path);
// A SQLite file whose header is readable and that holds every page its header counts.
bool sqlite_header_is_whole(const QString& path);

// Closes the open connection and opens the file at `path` as the current base,
// reading its name and version (kept as they were when the same base is held by another
// program and cannot be read). Never creates a file. False when the file could
// not be opened; callers check it is a catalogue before switching to it. A base found damaged,
// here or while its missing indexes were about to be made, is opened read-only and said so by
// current_base().damaged.
// A base made elsewhere is checked and given the indexes this program reads through before it is
// used (`before_use`, the progress told to the index progress listener), or on a worker thread
// while its window shows (`while_shown`): until then the base is read only, by the reads that need
// none of those indexes, and any other statement waits for the end, its progress told.
enum class Preparing { before_use, while_shown };
[[nodiscard]] bool open_current_base(const QString& path, Preparing preparing = Preparing::before_use);
// The preparation under way while the window shows, how far it has gone (in thousandths), whether
// its work has ended; finish_base_preparation() waits for it, then lets the base be written, or
// marks it damaged when the check found it so.
bool base_preparation_underway();
// It starts once the window has read and drawn its first lists.
void let_base_preparation_start();
int base_preparation_thousandths();
bool base_preparation_ended();
void finish_base_preparation();
void close_current_base();
// Changes whenever anything was written to the current base, by this program or another, and
// when another base is opened: what is kept in memory from the base is read again when it differs.
QString base_state_key();
// The base open now: changes only when a base is opened (another, or the same again).
QString base_opening_key();
// The part of base_state_key() that only other programs move (SQLite's data_version).
QString others_part_of(const QString& state_key);

// The rows this program changed in the current base since the last call (SQLite's update hook on
// its connection), by table, as rowids: what was touched can be read again instead of everything.
// `unknown`: a change that cannot be followed row by row (a name deleted, a loan deleted, more
// than 20,000 rows at once).
struct RowChanges {
    QSet<qint64> books, authors, publishers, categories, sub_categories, places, loans;
    bool unknown = false;
    bool empty() const;
};
RowChanges take_row_changes();

// Reading the current base from a thread of its own (long counts while the windows stay
// usable): while it lives, every statement this thread runs goes to a read-only connection of
// its own on `path`. Made and ended on the worker thread.
class WorkerReading {
public:
    explicit WorkerReading(const QString& path);
    ~WorkerReading();
    WorkerReading(const WorkerReading&) = delete;
    WorkerReading& operator=(const WorkerReading&) = delete;
};

// Holds one read of the current base (SQLite's shared lock) while it lives: the lists read one
// after another see one state, and each does not wait on its own for a base held elsewhere.
// `busy`: another program held the base past the busy timeout, nothing could be read, and
// what is on screen must stay as it is.
struct BaseReading {
    BaseReading();
    ~BaseReading();
    BaseReading(const BaseReading&) = delete;
    BaseReading& operator=(const BaseReading&) = delete;
    bool busy = false;
private:
    bool began = false;
};

// Makes the file at `path` a complete base at version 2, through a connection of its
// own. Existing tables and rows are kept. False when the file cannot be opened as a database
// or a table cannot be written; a file that this call created is then removed.
[[nodiscard]] bool create_base_file(const QString& path);

// Brings the current base from version 0 or 1 to version 2, a step at a time, each in one
// transaction; gives the version reached (the one it had when the first step could not be made).
[[nodiscard]] int upgrade_base_tables();

// Called after every change of the current base's name or version (the header labels follow it).
void set_base_changed_listener(std::function<void()> listener);

// Told how far the making of missing indexes has gone (done of total; done == total at the end):
// on a large base opened for the first time it takes a while.
void set_index_progress_listener(std::function<void(int done, int total)> listener);

// How long a statement waits for a base locked by another program.
void set_busy_timeout_ms(int ms);
