#pragma once

#include "catalogue/search_index_data.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

// The index of the current base, up to date: it waits for a reading under way, reads again the
// books this program touched since, or reads it all when another program changed the base.
const SearchIndex& current_search_index();
// The same without waiting on a whole read: when the base changed in a way that must be read
// whole (a name or loan deleted, a large import, another program's change) and an index is
// already there, the whole read starts on the worker thread and the index as it was answers
// meanwhile (`fresh` false); ask again once search_index_build_ended().
const SearchIndex& search_index_at_once(bool& fresh);
// No whole read under way, or one that has ended and waits to be taken.
bool search_index_build_ended();
// Reads the whole index on a worker thread (after start-up, after a change by another program).
void start_search_index_build();
// The same when the index is of another base or another program changed this one.
void refresh_search_index_in_background();
// Waits for a reading under way and takes its index.
void finish_search_index_build();
// Stops a reading under way and waits for it (the program ends: its end must not wait for it).
void stop_search_index_build();
// Before the base is closed or opened again: the index brought up to date with this program's
// writes and marked as matching the file, so that reopening the same base reads nothing; at a
// switch or at the end, also kept on disk for the next start (when it changed since it was kept).
void hold_search_index_over_reopening();
void keep_search_index_for_next_start();
int search_index_kept_loads_for_tests();
// Builds the index from the current base, at once.
SearchIndex read_search_index();
int search_index_full_reads_for_tests();
int book_count(const SearchIndex& index);
QString title_of(const SearchIndex& index, int row);
QString author_of(const SearchIndex& index, int row);
// The book's reference as shown ("1010-0001").
QString reference_of(const SearchIndex& index, int row);
// The folded text of the book at `row`: its own, then the values it shares with other books.
QByteArray searched_text(const SearchIndex& index, int row);

// The rows of `index`, in order, whose text holds every word of `query`, case and accents aside;
// an ISBN, with or without hyphens and spaces, 10 or 13 characters, finds the book under either form.
std::vector<int> search_books(const SearchIndex& index, const QString& query);
// The query's words as they are looked for.
QStringList search_words(const QString& query);
