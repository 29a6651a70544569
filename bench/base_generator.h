#pragma once

#include <QString>

// Generates a large catalogue for the benchmarks: `books` books, 30 % as many authors,
// 5 % publishers (at least 1), 99 categories with 3 sub-categories each, 50 storage places,
// loans on 5 % of the books, and a cover of `cover_bytes` bytes on every book (0: none).
// Bases are kept in `folder` and reused when they already exist.
QString generated_base(const QString& folder, int books, int cover_bytes);

// Where generated bases are kept ($FOLIAN_BENCH_BASES, else a folder of the temporary folder),
// and a temporary folder for what a benchmark writes, removed at its end.
QString bench_folder();
class QTemporaryDir;
QTemporaryDir& work_folder();

// The benchmarks cannot go on without their base: these stop the program when it fails.
void open_bench_base(const QString& path);
void create_bench_base(const QString& path);
