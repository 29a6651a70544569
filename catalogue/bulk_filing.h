#pragma once

#include "catalogue/arrivals.h"

#include <QString>
#include <QStringList>
#include <vector>

struct SearchIndex;

// Filing many books at once: a category, a sub-category and a storage place given to every
// book of a selection, in one transaction. A book that changes sub-category takes the next
// numbers of its new sub-category, as a saved book does, in the order the books stood: its
// reference changes.

// The fields a book may lack, to file together the books that lack one.
enum class EmptyField { isbn, year, language, type, summary, cover, place };
inline constexpr EmptyField empty_fields[] = {EmptyField::isbn,    EmptyField::year,  EmptyField::language, EmptyField::type,
                                              EmptyField::summary, EmptyField::cover, EmptyField::place};
// "sans ISBN", "sans année"…
QString empty_field_text(EmptyField field);

// The books of the base, by id, in the order of their references.
std::vector<qint64> books_found(const SearchIndex& index, const QString& words);
std::vector<qint64> books_in_category(qint64 idc);
std::vector<qint64> books_in_sub_category(qint64 idsc);
std::vector<qint64> books_in_place(qint64 place);
std::vector<qint64> books_of_arrival(const Arrival& arrival);
std::vector<qint64> books_without(EmptyField field);

// "1010-0007  L'ÉTRANGER" for each of the first `limit` books (never their covers' pages).
QStringList reference_and_title_lines(const std::vector<qint64>& ids, size_t limit);

// Where the books go, by name: found case and accents aside, or created with the numbering
// rules. An empty place leaves each book's place as it is.
struct FilingTarget {
    QString categorie, souscategorie, rangement;
};
struct [[nodiscard]] FilingOutcome {
    enum Kind { done, nothing_to_file, failed };
    Kind kind = done;
    int books = 0;
    int renumbered = 0;                       // books whose reference changed
    QString first_reference, last_reference;  // the new references given, in order
    QString categorie, souscategorie, rangement; // as the base writes them
    QString reason;                           // why it failed, in French
    bool base_held = false;                   // failed because another program holds the base
};
// Everything or nothing. The caller makes the backup that undoes it.
FilingOutcome file_books(const std::vector<qint64>& ids, const FilingTarget& target);
// "120 livres classés dans ROMANS/policier ; leurs références changent : 1012-0031 à 1012-0150".
QString filing_outcome_text(const FilingOutcome& outcome);
