#pragma once

#include "tests/support/base_files.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

// Runs `work` as on a full disk: files may not grow past `bytes` (writes beyond fail, as SQLite
// sees on a full disk), then the limit is lifted.
void with_file_size_limit(long bytes, const std::function<void()>& work);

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
