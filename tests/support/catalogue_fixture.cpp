#include "tests/support/catalogue_fixture.h"

#include "catalogue/base.h"
#include "platform/clock.h"
#include "platform/program_folder.h"
#include "tests/support/sample_base.h"

#include <QDir>

void CatalogueTest::SetUp()
{
    ASSERT_TRUE(temp.isValid());
    previous_dir = QDir::currentPath();
    QDir::setCurrent(temp.path());
    set_clock_for_tests(QDateTime(QDate(2013, 7, 21), QTime(10, 30)));
    set_program_folder_for_tests(temp.path());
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
