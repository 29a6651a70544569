#pragma once

#include "tests/support/base_files.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

// A catalogue test: no window, no display. It runs in a temporary working directory with the
// clock fixed at 21/07/2013 10:30, and closes the current base at its end.
class CatalogueTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    QString path(const QString& name) const { return temp.filePath(name); }
    // The sample base of sample_base.h, opened as the current base.
    QString open_sample_base();

    QTemporaryDir temp;

private:
    QString previous_dir;
};
