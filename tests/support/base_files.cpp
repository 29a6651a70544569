/*
 * Makes, changes, reads and locks base files from outside the program's own connection.
 * exec_on_file and query_file borrow a short-lived SQLite connection from with_file_connection,
 * while HeldBase keeps one open with a transaction until release(). Failures are reported as test
 * failures and do not stop the helper.
 */
#include "tests/support/base_files.h"

#include "catalogue/base.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <gtest/gtest.h>

void make_base(const QString& path) { ASSERT_TRUE(create_base_file(path)); }

namespace {
template <typename F>
void with_file_connection(const QString& path, F&& work)
{
    // The name is fixed, so calls must not be nested: adding a second connection under the same
    // name replaces the first.
    const QString name = QStringLiteral("test_file_connection");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        EXPECT_TRUE(db.open());
        work(db);
        db.close();
    }
    // Qt requires that no QSqlDatabase or query still uses the connection here, which is why the
    // work sits in its own block.
    QSqlDatabase::removeDatabase(name);
}
} // namespace

void exec_on_file(const QString& path, const QString& statement)
{
    with_file_connection(path, [&](QSqlDatabase& db) {
        QSqlQuery query(db);
        EXPECT_TRUE(query.exec(statement)) << statement.toStdString() << ": "
                                           << query.lastError().text().toStdString();
    });
}

QByteArray file_bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

QStringList query_file(const QString& path, const QString& statement)
{
    QStringList rows;
    with_file_connection(path, [&](QSqlDatabase& db) {
        QSqlQuery query(db);
        EXPECT_TRUE(query.exec(statement)) << statement.toStdString();
        while (query.next()) {
            QStringList values;
            // A null column is written as NULL, so a test can tell it from an empty text.
            for (int i = 0; i < query.record().count(); ++i)
                values << (query.value(i).isNull() ? QStringLiteral("NULL") : query.value(i).toString());
            rows << values.join(QLatin1Char('|'));
        }
    });
    return rows;
}

HeldBase::HeldBase(const QString& path, const QString& begin) : connection(QStringLiteral("held_by_another_program"))
{
    // Qt keeps the connection registered under its name after this local handle goes, so the lock
    // outlives the constructor. The fixed name allows one HeldBase at a time.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    db.setDatabaseName(path);
    EXPECT_TRUE(db.open());
    QSqlQuery query(db);
    EXPECT_TRUE(query.exec(begin)) << query.lastError().text().toStdString();
    // A read makes the lock of "BEGIN EXCLUSIVE" as strong as it says, whatever the journal mode.
    EXPECT_TRUE(query.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")));
}

void HeldBase::release()
{
    // The cleared name marks the lock as released, so the destructor does nothing after an
    // explicit release().
    if (connection.isEmpty())
        return;
    {
        // The false argument fetches the connection without reopening it if it is closed.
        QSqlDatabase db = QSqlDatabase::database(connection, false);
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    connection.clear();
}
