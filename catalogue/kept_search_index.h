#pragma once

#include "catalogue/search_index_data.h"

#include <QByteArray>
#include <QString>
#include <optional>

// The search index kept between runs in the per-user cache folder, so that a start has it at
// once instead of reading every book. It is only taken for a base whose file is as it was when
// the index was kept: its header (SQLite's change counter, page count and schema cookie), its size
// and the time of its last write.

// What identifies the state of the base's file; empty when it cannot (no SQLite file, or one in
// WAL mode, whose header does not follow each write). Read it while holding a read lock on the base.
QByteArray base_file_key(const QString& path);

// Writes the index kept for the base at `path` (replacing the one before); false when it could not.
bool keep_search_index(const SearchIndex& index, const QString& path, const QByteArray& key);

// The index kept for the base at `path`, when it was kept for `key` and reads back whole and sound.
std::optional<SearchIndex> kept_search_index(const QString& path, const QByteArray& key);

// Where the index of the base at `path` is kept.
QString kept_search_index_path(const QString& path);
// Tests keep their indexes in their own folder; empty: the per-user cache folder.
void set_kept_search_index_folder_for_tests(const QString& folder);
