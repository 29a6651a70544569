#include "tests/support/fixtures.h"

#include "platform/clock.h"
#include "platform/program_folder.h"
#include "platform/screen.h"
#include "catalogue/base.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

void FolianTest::SetUp()
{
    ASSERT_TRUE(temp.isValid());
    previous_dir = QDir::currentPath();
    QDir::setCurrent(temp.path());
    set_screen_size_for_tests(QSize(1024, 768));
    set_clock_for_tests(QDateTime(QDate(2013, 7, 21), QTime(10, 30)));
    set_program_folder_for_tests(temp.path());
}

void FolianTest::TearDown()
{
    QDir::setCurrent(previous_dir);
    set_screen_size_for_tests(std::nullopt);
    set_clock_for_tests(std::nullopt);
    set_program_folder_for_tests(QString());
    EXPECT_TRUE(dialogs.all_answers_used()) << "some queued answers were never asked for";
}

void FolianTest::write_config_file(const QByteArray& bytes) const
{
    QFile file(temp.filePath(QStringLiteral("config.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray FolianTest::read_config_file() const
{
    QFile file(temp.filePath(QStringLiteral("config.txt")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void make_base(const QString& path) { ASSERT_TRUE(create_base_file(path)); }

namespace {
template <typename F>
void with_file_connection(const QString& path, F&& work)
{
    const QString name = QStringLiteral("test_file_connection");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        EXPECT_TRUE(db.open());
        work(db);
        db.close();
    }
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

QStringList query_file(const QString& path, const QString& statement)
{
    QStringList rows;
    with_file_connection(path, [&](QSqlDatabase& db) {
        QSqlQuery query(db);
        EXPECT_TRUE(query.exec(statement)) << statement.toStdString();
        while (query.next()) {
            QStringList values;
            for (int i = 0; i < query.record().count(); ++i)
                values << (query.value(i).isNull() ? QStringLiteral("NULL") : query.value(i).toString());
            rows << values.join(QLatin1Char('|'));
        }
    });
    return rows;
}
