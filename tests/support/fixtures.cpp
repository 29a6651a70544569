/*
 * Isolates a test from the real screen, clock and folders, and checks at the end that its scripted
 * dialogs were all accounted for. SetUp installs process-wide overrides that TearDown must undo,
 * or they would leak into the next test.
 */
#include "tests/support/fixtures.h"

#include "catalogue/kept_search_index.h"
#include "platform/clock.h"
#include "platform/program_folder.h"
#include "platform/screen.h"

#include <QFile>

void FolianTest::SetUp()
{
    ASSERT_TRUE(temp.isValid());
    previous_dir = QDir::currentPath();
    QDir::setCurrent(temp.path());
    set_screen_size_for_tests(QSize(1024, 768));
    set_clock_for_tests(QDateTime(QDate(2013, 7, 21), QTime(10, 30)));
    set_program_folder_for_tests(temp.path());
    set_kept_search_index_folder_for_tests(temp.filePath(QStringLiteral("cache")));
}

void FolianTest::TearDown()
{
    // The process leaves the temporary folder before `temp` is destroyed and removes it.
    QDir::setCurrent(previous_dir);
    set_screen_size_for_tests(std::nullopt);
    // SetUp does not set this override; it is cleared in case the test did.
    set_available_area_for_tests(std::nullopt);
    set_clock_for_tests(std::nullopt);
    set_program_folder_for_tests(QString());
    EXPECT_TRUE(dialogs.all_answers_used()) << "some queued answers were never asked for";
    // An error box that no test looked at would pass unseen.
    for (const ShownDialog& box : dialogs.unchecked_informs())
        ADD_FAILURE() << "a message the test did not check: \"" << box.title.toStdString() << "\": " << box.text.toStdString();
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
    // A missing file and an empty one both give an empty result here.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}
