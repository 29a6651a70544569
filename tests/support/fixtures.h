#pragma once

#include "tests/support/base_files.h"
#include "tests/support/scripted_dialogs.h"

#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

// A test that runs in a temporary working directory (where config.txt lives),
// with the dialogs answered from a script and the screen and clock fixed.
class FolianTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    QString path(const QString& name) const { return temp.filePath(name); }
    // Writes config.txt in the working directory.
    void write_config_file(const QByteArray& bytes) const;
    QByteArray read_config_file() const;

    QTemporaryDir temp;
    ScriptedDialogs dialogs;

private:
    QString previous_dir;
};
