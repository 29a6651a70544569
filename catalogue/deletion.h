#pragma once

#include "catalogue/write_result.h"

#include <QString>
#include <optional>

// A book about to be deleted: what the question names and what may be left without a book.
struct BookToDelete {
    bool found = false;
    qint64 id = 0;
    QString title;
    qint64 author = 0;
    qint64 co_author = 0; // 0: none
    qint64 publisher = 0;
    QString reason; // why it could not be read (a base held elsewhere), when not found
};
BookToDelete book_to_delete(qint64 book_id);

// The book's row and its loans, in one transaction.
WriteResult delete_book_row(qint64 book_id);

// "prenom nom" of an author who no longer has a book (as author or co-author); nothing otherwise.
std::optional<QString> author_without_books(qint64 author_id);
WriteResult delete_author(qint64 author_id);
// The name of a publisher who no longer has a book; nothing otherwise.
std::optional<QString> publisher_without_books(qint64 publisher_id);
WriteResult delete_publisher(qint64 publisher_id);
