#pragma once

#include <QString>

// Categories are numbered from 10 (at most 99 of them); each sub-category is numbered from 10
// inside its category (at most 99), and its id is the category's number * 100 + its own.

// What an operation on categories came to; the window says it in words.
enum class [[nodiscard]] CategoryOutcome {
    done,
    limit_reached,       // 99 categories, or a sub-category number reaching 100
    books_remain,        // books still filed there
    last_sub_category,   // a category keeps at least one sub-category
    category_failed,     // the category row could not be written
    sub_category_failed, // the sub-category row could not be written
    busy,                // another program held the base: nothing was done
};

// A new category and its first sub-category (number 10).
CategoryOutcome create_category(const QString& category_name, const QString& sub_category_name);
CategoryOutcome rename_category(const QString& new_name, qint64 idc);
// Refused while books are filed in it; removes its sub-categories with it.
CategoryOutcome delete_category(qint64 idc);
// The next number after the highest of the category (10 when it has none).
CategoryOutcome create_sub_category(qint64 idc, const QString& name);
CategoryOutcome rename_sub_category(const QString& new_name, qint64 idsc);
// Refused for the last sub-category of its category and while books are filed in it.
CategoryOutcome delete_sub_category(qint64 idsc);

// The rows themselves, numbered as above and in the case below, inside a transaction the
// caller holds (the Options tab's own, or an import's): the id made, or why not.
struct [[nodiscard]] NewCategoryRow {
    CategoryOutcome outcome = CategoryOutcome::done;
    qint64 id = 0;  // idc, or idsc
    QString reason; // the base's own words when a row could not be written
};
// `wanted`: the number to take when it is free (an import keeping its books' references).
NewCategoryRow add_category_row(const QString& name, qint64 wanted = 0);
NewCategoryRow add_sub_category_row(qint64 idc, const QString& name, qint64 wanted = 0);

// Category names are stored in capitals, sub-category names in small letters, accented letters
// included ("policiers étrangers" -> "POLICIERS ÉTRANGERS").
QString category_case(const QString& text);
QString sub_category_case(const QString& text);
