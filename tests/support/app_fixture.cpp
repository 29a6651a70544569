#include "tests/support/app_fixture.h"

#include "tests/support/sample_base.h"

void AppTest::TearDown()
{
    shutdown_application();
    FolianTest::TearDown();
}

StartOutcome AppTest::start_on(const QString& base)
{
    write_config_file((base + QLatin1Char('\n') + temp.path() + QStringLiteral("/\n")).toUtf8());
    return start_application();
}

QString AppTest::new_base(const QString& name)
{
    const QString base = path(name);
    make_base(base);
    return base;
}

void SampleAppTest::SetUp()
{
    AppTest::SetUp();
    base = path(QStringLiteral("livres.mir"));
    make_sample_base(base);
    ASSERT_EQ(start_on(base), StartOutcome::running);
}
