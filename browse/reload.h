#pragma once

#include <QtGlobal>

// Empties and refills every list of records and the four header counters.
void reload_all_lists();

// Deletes a book after confirmation, offering to delete its author, co-author and
// publisher when no other book uses them; its loans go with it.
void delete_book(qint64 book_id);
