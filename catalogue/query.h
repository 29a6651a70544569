#pragma once

// Inside the catalogue only: the statements of the current base.

#include "catalogue/id_rows.h"
#include "catalogue/write_result.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>
#include <functional>
#include <optional>

struct sqlite3;
// SQLite's own connection under Qt's, or null (another driver, a connection not open).
sqlite3* sqlite_connection(const QSqlDatabase& db);

// The current base's connection, or the worker thread's own while a WorkerReading lives there
// (defined with the connections, in base.cpp).
QSqlDatabase current_connection();

// While it lives, the statements this thread runs on the current base read it without the indexes
// a preparation under way is making (small tables, one book's row, a table's first columns), so
// they run at once instead of waiting for its end.
struct ReadsWithoutIndexes {
    ReadsWithoutIndexes();
    ~ReadsWithoutIndexes();
    ReadsWithoutIndexes(const ReadsWithoutIndexes&) = delete;
    ReadsWithoutIndexes& operator=(const ReadsWithoutIndexes&) = delete;
};

// Prepares `text` on the current base, binds `values` in order and runs it, forward only.
// False when the statement failed.
bool run_query(QSqlQuery& query, const QString& text, const QVariantList& values = {});

// The first column of the first row, or an invalid value when the statement fails or has no row.
QVariant single_value(const QString& text, const QVariantList& values = {});

// Tests only: the nth statement run from now on fails (counted from 1; 0 turns it off), so that
// the rollback branch of every multi-statement write is reached at will.
void fail_nth_statement_for_tests(qint64 n);
qint64 statements_run_for_tests(); // counted since the program started
// Counts a statement about to run; true when it is the one to fail.
bool statement_fails_for_tests();
// The same for a prepared query: when this run is the one to fail, `query` holds the failure.
bool simulated_failure(QSqlQuery& query);

// The first column of the first row (an invalid value when there is no row), or nothing when
// the statement failed, with the reason in `reason`: for the checks a write depends on.
std::optional<QVariant> checked_value(const QString& text, const QVariantList& values, QString* reason, bool* held = nullptr);

// SQLite's result code and text, in French for the common causes; its words after "(détail : …)" otherwise.
QString sqlite_text_in_french(int code, const QString& text);
// Why a statement failed, in French for the common causes (a base held by another program, a
// read-only or removed file, a full disk, a file that is not a base); SQLite's own text otherwise.
QString reason_of(const QSqlError& error);
// Whether the statement failed because another program holds the base: code acts on this,
// never on the words of the reason.
bool held_by_another_program(const QSqlError& error);

// Reads a statement over the books a chunk at a time: `statement` ends with "WHERE livres.id > ?
// ORDER BY livres.id LIMIT ?" and its first column is livres.id. Each chunk is a read of its own,
// so a write of the user waits for one chunk at most, never for a whole long reading on a worker
// thread. `row` is given each row and returns false to stop. False when a statement failed.
bool read_books_in_chunks(const QString& statement, const std::function<bool(const QSqlQuery&)>& row, int chunk = 2000);

// Runs a statement whose rows are not read; false when it failed, with the reason in `reason`
// and in `held` whether another program holds the base.
bool execute(const QString& text, const QVariantList& values = {}, QString* reason = nullptr, bool* held = nullptr);

// The same as a WriteResult.
WriteResult write_statement(const QString& text, const QVariantList& values = {});

// Rows of a list: the id from `id_column`, the text from `text_column`, followed after a space
// by `second_column` when there is one. A statement that fails gives no row.
IdRows read_id_rows(const QString& text, const QVariantList& values, int text_column, int second_column = -1,
                    int id_column = 0);

// Every book with the names around it (author "auteur", co-author "co", publisher, category,
// sub-category, place), in the order of the file. The columns stored after the cover come from
// the index that holds them ("suite"), so the covers are never read.
inline constexpr char books_with_their_names[] =
    "FROM livres INNER JOIN livres AS suite INDEXED BY folian_livres_suite ON suite.id = livres.id "
    "LEFT JOIN auteur ON auteur.id = livres.auteur LEFT JOIN auteur AS co ON co.id = suite.coauteur "
    "LEFT JOIN editeur ON editeur.id = livres.edition LEFT JOIN categories ON categories.idc = suite.categorie "
    "LEFT JOIN souscategorie ON souscategorie.idsc = suite.souscategorie "
    "LEFT JOIN rangement ON rangement.id = suite.rangement";
// The book's open loan, as two columns: who has it and since when.
inline constexpr char open_loan_columns[] =
    "(SELECT pretnom FROM pret WHERE pretidlivre = livres.id AND pretdateB IS NULL), "
    "(SELECT pretdateA FROM pret WHERE pretidlivre = livres.id AND pretdateB IS NULL)";
