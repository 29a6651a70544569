#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

// A search over every text of a book and of the names around it, in memory only (another
// program opening the base meets no table of ours). It is read again whenever the base changed.

struct SearchIndex {
    std::vector<qint64> ids;  // by title
    QByteArray texts;         // every book's fields, folded, in UTF-8, one after the other
    std::vector<int> starts;  // where each book's text starts in `texts`, and its end last
    QStringList titles;
    QStringList authors;      // "Nom Prénom"
    QStringList references;   // "1010-0001"
    QString state;            // base_state_key() when it was read
};

// The index of the current base, read again first when the base changed since.
const SearchIndex& current_search_index();
// Builds the index from the current base.
SearchIndex read_search_index();

// The rows of `index` (positions) whose text holds every word of `query`, case and accents aside;
// an ISBN, with or without hyphens and spaces, 10 or 13 characters, finds the book under either form.
std::vector<int> search_books(const SearchIndex& index, const QString& query);
// The query's words as they are looked for.
QStringList search_words(const QString& query);
