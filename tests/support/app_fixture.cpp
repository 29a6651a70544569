/*
 * Starts the real application inside a test and stops it afterwards. start_on writes config.txt,
 * calls start_application and attaches the model testers only when the outcome is running.
 * SampleAppTest::SetUp first makes a sample base, then goes through start_on. FolianTest::SetUp
 * has to run before either, because it makes the temporary folder the working directory.
 */
#include "tests/support/app_fixture.h"

#include "tests/support/sample_base.h"

#include "browse/authors_tab.h"
#include "browse/books_tab.h"
#include "browse/publishers_tab.h"
#include "documents/print_window.h"
#include "documents/record_table.h"
#include "loans/loans_model.h"
#include "loans/loans_tab.h"

#include <QAbstractItemModelTester>

namespace {
// Qt's model tester watches the list models for the whole test; a broken contract aborts it.
void watch_list_models()
{
    // A null model is skipped. Each tester has its model as parent, so it is deleted with the
    // model and needs no other owner.
    for (QAbstractItemModel* model : std::initializer_list<QAbstractItemModel*>{
             books_tab().book_list.model, authors_tab().author_list.model, publishers_tab().publisher_list.model,
             loans_tab().loans, print_window().records})
        if (model)
            new QAbstractItemModelTester(model, QAbstractItemModelTester::FailureReportingMode::Fatal, model);
}
} // namespace

void AppTest::TearDown()
{
    // The application stops before the base class restores the working directory and clock it was
    // started with.
    shutdown_application();
    FolianTest::TearDown();
}

StartOutcome AppTest::start_on(const QString& base)
{
    write_config_file((base + QLatin1Char('\n') + temp.path() + QStringLiteral("/\n")).toUtf8());
    const StartOutcome outcome = start_application();
    if (outcome == StartOutcome::running)
        watch_list_models();
    return outcome;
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
