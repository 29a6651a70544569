/*
 * Gives catalogue tests a temporary folder, a fixed clock and a search index folder of their own,
 * and can imitate a full disk. SetUp redirects the process-wide settings and TearDown closes the
 * current base before putting the working directory back.
 */
#include "tests/support/catalogue_fixture.h"

#include "catalogue/base.h"
#include "catalogue/kept_search_index.h"
#include "platform/clock.h"
#include "platform/program_folder.h"
#include "tests/support/sample_base.h"

#include <QDir>
#include <csignal>
#include <sys/resource.h>

void CatalogueTest::SetUp()
{
    ASSERT_TRUE(temp.isValid());
    previous_dir = QDir::currentPath();
    QDir::setCurrent(temp.path());
    set_clock_for_tests(QDateTime(QDate(2013, 7, 21), QTime(10, 30)));
    set_program_folder_for_tests(temp.path());
    set_kept_search_index_folder_for_tests(temp.filePath(QStringLiteral("cache")));
}

void CatalogueTest::TearDown()
{
    close_current_base();
    QDir::setCurrent(previous_dir);
    set_clock_for_tests(std::nullopt);
    set_program_folder_for_tests(QString());
}

QString CatalogueTest::open_sample_base()
{
    const QString base = path(QStringLiteral("livres.mir"));
    make_sample_base(base);
    EXPECT_TRUE(open_current_base(base));
    return base;
}

void with_file_size_limit(long bytes, const std::function<void()>& work)
{
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    // By default SIGXFSZ ends the process; once ignored, the write past the limit fails with an
    // error instead.
    const auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = previous;
    // Only the soft limit is lowered, since an unprivileged process could not raise the hard one
    // again.
    limited.rlim_cur = rlim_t(bytes);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    work();
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previous_handler);
}
