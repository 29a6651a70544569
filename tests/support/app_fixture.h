#pragma once

#include "app/startup.h"
#include "tests/support/fixtures.h"

// Runs the real start-up in a temporary working directory; the shutdown runs after each test.
class AppTest : public FolianTest {
protected:
    void TearDown() override;
    // Writes config.txt naming `base` (and the temporary folder as bases folder) and starts.
    StartOutcome start_on(const QString& base);
    // A new complete base in the temporary folder.
    QString new_base(const QString& name);
};

// The real program started on the sample base of tests/support/sample_base.h.
class SampleAppTest : public AppTest {
protected:
    void SetUp() override;
    QString base;
};
