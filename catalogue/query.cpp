/*
 * Runs statements on the current base and puts their failures into French. The readers and writers
 * here all go through run_query, which takes the thread's connection, prepares, binds and
 * executes; they differ in what they keep of the result: rows, one value, a reason, a held flag.
 * Each such run is also counted, so that a test can pick the one to fail.
 */
#include "catalogue/query.h"

#include "catalogue/base.h"

#include <QFileInfo>
#include <QSqlError>
#include <atomic>
#include <limits>

namespace {
std::atomic<qint64> statements_run{0};
std::atomic<qint64> statement_to_fail{0};

// The primary result codes of SQLite: 5 busy, 6 locked, 8 read-only, 13 full, 26 not a database.
int primary_code(const QSqlError& error) { return error.nativeErrorCode().toInt() & 0xff; }
} // namespace

// The target is kept as an absolute count: with 40 statements already run, n = 3 makes the 43rd
// fail.
void fail_nth_statement_for_tests(qint64 n) { statement_to_fail = n > 0 ? statements_run + n : 0; }
qint64 statements_run_for_tests() { return statements_run; }
bool statement_fails_for_tests() { return ++statements_run == statement_to_fail; }

// SQLite accepts RAISE only inside a trigger, so this prepare is refused and leaves a real error
// in `query` for the caller to read.
bool simulated_failure(QSqlQuery& query)
{
    if (!statement_fails_for_tests())
        return false;
    // A statement SQLite refuses to prepare: the failure goes the way of any other.
    query.prepare(QStringLiteral("SELECT RAISE(FAIL, 'échec provoqué par le test')"));
    return true;
}

bool read_books_in_chunks(const QString& statement, const std::function<bool(const QSqlQuery&)>& row, int chunk)
{
    // The last id seen, bound as the lower limit of the next chunk. A chunk that ends on id 4100
    // is followed by one that starts above 4100, so books added or removed in between don't shift
    // the rows still to come.
    qint64 after = std::numeric_limits<qint64>::min();
    for (;;) {
        QSqlQuery query;
        if (!run_query(query, statement, {after, chunk}))
            return false;
        int rows = 0;
        while (query.next()) {
            ++rows;
            after = query.value(0).toLongLong();
            // A stop asked for by `row` is a success, not a failure.
            if (!row(query))
                return true;
        }
        if (query.lastError().isValid()) // a step that failed (held, damaged) ends the rows as the last would
            return false;
        query.finish(); // the read ends here: a write may go before the next chunk
        // A short chunk is the last. With exactly 4000 books and chunks of 2000, a third read
        // finds no row and ends the loop.
        if (rows < chunk)
            return true;
    }
}

bool run_query(QSqlQuery& query, const QString& text, const QVariantList& values)
{
    query = QSqlQuery(current_connection());
    query.setForwardOnly(true);
    // The count comes before the prepare, so a statement SQLite refuses is counted too.
    if (simulated_failure(query) || !query.prepare(text))
        return false;
    for (const QVariant& value : values)
        query.addBindValue(value);
    return query.exec();
}

// Extended codes are covered by the low byte: 517 & 0xff is 5, still busy.
bool held_by_another_program(const QSqlError& error) { return primary_code(error) == 5 || primary_code(error) == 6; }

// Missing tables, columns and indexes share SQLite's general error code 1, so only the start of
// the message tells them apart.
QString sqlite_text_in_french(int code, const QString& text)
{
    if (code == 11 || text.contains(QStringLiteral("malformed")))
        return QStringLiteral("La base est endommagée.");
    if (code == 13)
        return QStringLiteral("Le disque est plein.");
    if (text.startsWith(QStringLiteral("no such table")) || text.startsWith(QStringLiteral("no such column")))
        return QStringLiteral("Le fichier n'est pas une base Folian : %1 y manque.")
            .arg(text.startsWith(QStringLiteral("no such table")) ? QStringLiteral("une table") : QStringLiteral("une colonne"));
    if (text.startsWith(QStringLiteral("no such index")))
        return QStringLiteral("Les index de la base manquent : elle n'a pas pu être préparée (endommagée ou en lecture seule).");
    if (text.startsWith(QStringLiteral("unsafe use of")))
        return QStringLiteral("La base contient un déclencheur jugé dangereux : il a été refusé.");
    // SQLite's own words, for the rare rest, without the driver's "Impossible de récupérer la ligne".
    return QStringLiteral("La base a refusé l'opération (détail : %1).").arg(text);
}

QString reason_of(const QSqlError& error)
{
    const int code = primary_code(error);
    // Looked at before the code: once the file is gone, that is the reason given, whatever SQLite
    // answered.
    if (!current_base().path.isEmpty() && !QFileInfo::exists(current_base().path))
        return QStringLiteral("La base n'existe plus à son emplacement (déplacée ou supprimée).");
    switch (code) {
    case 5:
    case 6:
        return base_busy_reason;
    case 8:
        return QStringLiteral("La base est en lecture seule.");
    case 13:
        return QStringLiteral("Le disque est plein.");
    case 26:
        return QStringLiteral("Le fichier n'est pas une base Folian valide.");
    default:
        return sqlite_text_in_french(code, error.databaseText().isEmpty() ? error.text() : error.databaseText());
    }
}

// A failed statement and an empty result look the same here; checked_value tells them apart.
QVariant single_value(const QString& text, const QVariantList& values)
{
    QSqlQuery query;
    if (run_query(query, text, values) && query.next())
        return query.value(0);
    return {};
}

// `reason` and `held` are written on failure only, whereas execute also sets `held` to false on
// success.
std::optional<QVariant> checked_value(const QString& text, const QVariantList& values, QString* reason, bool* held)
{
    QSqlQuery query;
    if (!run_query(query, text, values)) {
        if (reason)
            *reason = reason_of(query.lastError());
        if (held)
            *held = held_by_another_program(query.lastError());
        return std::nullopt;
    }
    return query.next() ? query.value(0) : QVariant();
}

bool execute(const QString& text, const QVariantList& values, QString* reason, bool* held)
{
    QSqlQuery query;
    const bool done = run_query(query, text, values);
    if (!done && reason)
        *reason = reason_of(query.lastError());
    if (held)
        *held = !done && held_by_another_program(query.lastError());
    return done;
}

WriteResult write_statement(const QString& text, const QVariantList& values)
{
    QString reason;
    bool held = false;
    return execute(text, values, &reason, &held) ? WriteResult{} : WriteResult::failed(reason, held);
}

IdRows read_id_rows(const QString& text, const QVariantList& values, int text_column, int second_column, int id_column)
{
    IdRows rows;
    QSqlQuery query;
    if (!run_query(query, text, values))
        return rows;
    while (query.next()) {
        // One id and one text per row, so the same index in both lists is the same row.
        rows.ids.push_back(query.value(id_column).toLongLong());
        rows.texts.append(second_column < 0 ? query.value(text_column).toString()
                                            : query.value(text_column).toString() + QLatin1Char(' ') + query.value(second_column).toString());
    }
    return rows;
}
