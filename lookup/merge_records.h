#pragma once

#include "formats/import_formats.h"
#include "lookup/book_record.h"

#include <QByteArray>

// One record from the answers of several sources: each field from the first source, in
// `source_order` (lookup_sources.h), that has it; the author and co-author whole from one source.
BookRecord merge_records(const QString& isbn13, const std::vector<BookRecord>& answers);

// The title as the catalogue keeps it: "Dune : roman", the subtitle after " : ".
QString full_title(const BookRecord& book);
// The record's lines for the book's notes: pages, series, translator, where the record came from.
QString notes_of(const BookRecord& book);
// The book as the catalogue stores it: title with its subtitle, names, notes; the cover's bytes.
ImportBook import_book_of(const BookRecord& book, const QByteArray& cover);

// Each field with its French label and value, in the order they are shown (empty ones left out).
std::vector<std::pair<QString, QString>> labelled_fields(const BookRecord& book);
