#pragma once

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

// Makes a complete empty base at `path` with its own connection.
void make_base(const QString& path);
// Runs one statement on the file at `path` through a connection of its own.
void exec_on_file(const QString& path, const QString& statement);
// Values of one query on the file at `path`, row by row, columns joined by "|".
QStringList query_file(const QString& path, const QString& statement);
