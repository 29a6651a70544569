#pragma once

// How a book's row becomes its part of the search index: shared by the whole read and by the
// reading again of the books a save touched.

#include "catalogue/search_index_data.h"
#include "platform/work_progress.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QSqlQuery>
#include <QString>
#include <array>
#include <initializer_list>
#include <vector>

using SharedFields = std::array<int, 4>; // author, co-author, publisher, filing

// The values many books share, each kept once: the texts with their starts, as in the index,
// and a table of their places by their bytes (a few bytes a value, not a string of its own).
class SharedValues {
public:
    QByteArray texts;
    std::vector<int> starts{0};

    // The index's own, taken over. A few books read again (a save) look their values up in the
    // texts themselves; more make the table first.
    static SharedValues of(const SearchIndex& index);
    // The place of a folded value, added when new.
    int place_of(QByteArrayView value);
    QByteArrayView value(int place) const;

private:
    std::vector<int> table; // a place + 1 by slot, 0 for none: at most half full
    bool hashed = true;
    int sought = 0; // values looked for without the table

    int count() const { return int(starts.size()) - 1; }
    void make_table();
    void put_in_table(int place);
    int find(QByteArrayView value);
};

// Folded fields joined by a separator no word crosses.
QByteArray folded_fields(std::initializer_list<QString> fields);
// Where a book is filed, folded in one value: type, language, category, sub-category, place.
QByteArray filing_value(const QString& type, const QString& language, const QString& category, const QString& sub_category,
                        const QString& place);
// The same from columns 5, 6, 12, 13, 14 of books_statement().
QByteArray filing_value(const QSqlQuery& q);
// A book's own texts the search reads.
struct BookTexts {
    QString title, borrower, isbn, resume, note;
};
// The book's own fields folded after `texts`, the short ones first: a word found there spares the
// scan of the résumé and the notes. Gives their length.
int append_book_text(QByteArray& texts, const BookTexts& book, std::pair<qint64, qint64> reference);
// The same from columns 17, 2, 3, 4 of books_statement().
int append_book_text(QByteArray& texts, const QSqlQuery& q, const QString& title, std::pair<qint64, qint64> reference);

// Every book with its names, optionally only some (`where` with its values); the ids of the author,
// the co-author and the publisher are columns 19 to 21.
QString books_statement(int version, const QString& where);

// The order of titles, QString::compare's, then by id.
bool title_before(const QString& title_a, qint64 id_a, const QString& title_b, qint64 id_b);

// Every book of the current base, its rows in title order. `progress`, when given, is told how
// many books are read and may end the reading early. `whole` is false when not every book was read.
SearchIndex read_whole_index(int version, const WorkProgress* progress, bool& whole);
