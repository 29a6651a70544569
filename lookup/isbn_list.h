#pragma once

#include "lookup/book_record.h"

#include <QByteArray>
#include <QString>
#include <vector>

// The ISBNs waiting to be added, one line each, kept between runs in the per-user data folder
// so that a shelf read offline is looked up later.
struct IsbnLine {
    enum State { searching, found, not_found, offline, failed, refused, in_base, added };
    QString typed;  // as typed or read
    QString isbn13; // empty when refused
    State state = searching;
    QString detail; // the refusal, the failure's reason, or the reference of the book in the base
    BookRecord book;
    QByteArray cover;
    bool checked = true;
};

// "Recherche…", "Trouvé (BnF, Open Library)", "Déjà dans la base : 1010-0007"…
QString line_state_text(const IsbnLine& line);

// Where the list is kept, in the per-user data folder.
QString isbn_list_path();
// False when the file could not be written (the list stays in memory).
[[nodiscard]] bool save_isbn_list(const QString& path, const std::vector<IsbnLine>& lines);
std::vector<IsbnLine> load_isbn_list(const QString& path);
