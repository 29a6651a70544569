#pragma once

#include "platform/work_progress.h"

#include <QDate>
#include <QString>
#include <vector>

// What the library holds as a whole, every figure a count read from the base.
struct LabelledCount {
    QString label;
    qint64 count = 0;
};

struct LibraryStatistics {
    qint64 books = 0;
    std::vector<LabelledCount> per_category;     // "ROMANS", the largest first
    std::vector<LabelledCount> per_sub_category; // "ROMANS / policier", the largest first
    std::vector<LabelledCount> per_decade;       // "1950", oldest first; books without a year aside
    std::vector<LabelledCount> per_language;     // "(non renseignée)" for the empty one
    std::vector<LabelledCount> per_type;
    std::vector<LabelledCount> loans_per_month;  // "01/2025" … the 24 months up to `today`, oldest first
    std::vector<LabelledCount> top_authors;      // the 10 with the most books (as author or co-author)
    std::vector<LabelledCount> top_publishers;
    std::vector<LabelledCount> top_borrowers;    // the 10 with the most loans
    qint64 without_cover = 0;
    qint64 without_isbn = 0;
    qint64 without_place = 0;
};
// `progress` is told each statement; false from it stops the reading (the figures are then partial).
LibraryStatistics read_statistics(const QDate& today, const WorkProgress& progress = {});

// Groups of books that are probably the same: the same ISBN in its ISBN-13 form, or the same
// book by `same_book_key`.
struct DuplicateGroup {
    QString reason; // "ISBN 9782070360024" or "même titre et même auteur"
    std::vector<qint64> book_ids;
    QStringList descriptions; // "Titre — Auteur (1010-0001)", one per book
};
// `progress` is told the books read; false from it stops (nothing is then found).
std::vector<DuplicateGroup> duplicate_groups(const WorkProgress& progress = {});
