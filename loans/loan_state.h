#pragma once

#include <QtGlobal>

// The `pretref` of the book's open loan (no return date), or 0.
qint64 current_loan(qint64 book_id);
