#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <utility>
#include <vector>

// A search over every text of a book and of the names around it, never in the base (another
// program opening it meets no table of ours): in memory, and kept between runs in the user's
// cache (kept_search_index.h). Read whole on a worker thread; afterwards the books this program
// changes are read again alone, and a change by another program reads it all.

struct SearchIndex {
    // A book's row: its place by title.
    std::vector<qint64> ids;  // by row
    // The titles in UTF-8, one after the other, by row: a third of the room of 100,000 strings.
    QByteArray title_texts;
    std::vector<int> title_starts;    // where each row's title starts, and the end of the last
    // The authors as shown ("Nom Prénom"), each once, in UTF-8 one after the other.
    QByteArray author_texts;
    std::vector<int> author_starts{0}; // where each author starts, and the end of the last
    std::vector<int> author_of_row;    // which author, by row
    std::vector<std::pair<qint64, qint64>> references; // sub-category and filing number: reference_of()
    // Every book's own fields, folded, in UTF-8, one after the other in the order they were read
    // (sorting them by title would copy them all once more).
    QByteArray texts;
    std::vector<int> starts;      // where each text starts in `texts`, and the end of the last
    std::vector<int> row_of_text; // the row of the book each text belongs to
    // The fields many books share, each value once, folded, every one followed by a line break:
    // an author or co-author ("nom", "prénom"), a publisher, and the book's filing (type, language,
    // category, sub-category, place). A book's text names its four by their place here.
    QByteArray shared_texts;
    std::vector<int> shared_starts{0};             // where each value starts, and the end of the last
    std::vector<std::array<int, 4>> shared_of_text; // by text: author, co-author, publisher, filing
    QString state;                // base_state_key() when it was read
    QByteArray file_key;          // base_file_key() of the file it was last found equal to, when known
};
