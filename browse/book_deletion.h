#pragma once

#include <QtGlobal>

// Deletes a book after confirmation, offering to delete its author, co-author and
// publisher when no other book uses them; its loans go with it.
void delete_book(qint64 book_id);
