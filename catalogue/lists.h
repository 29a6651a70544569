#pragma once

#include "catalogue/id_rows.h"

#include <QString>
#include <QStringList>
#include <vector>

// Lists by name or title are in French order: case and accents aside ("Éducation" between
// "Ecole" and "Edgar"); a prefix finds the texts that start with it, case and accents aside.
// Books by title ("titre"); with a prefix, only the titles that start with it.
IdRows book_rows();
IdRows books_with_title_prefix(const QString& prefix);
// Authors by surname, as "nom prenom".
IdRows author_rows();
IdRows authors_with_name_prefix(const QString& prefix);
// Publishers by name.
IdRows publisher_rows();
IdRows publishers_with_name_prefix(const QString& prefix);
// Storage places by name.
IdRows place_rows();

// A category with its sub-categories, texts as "10: ROMANS" and "12: policiers".
struct CategoryNode {
    qint64 idc = 0;
    QString text;
    std::vector<std::pair<qint64, QString>> sub_categories;
};
// Every category by number, each with its sub-categories by number.
std::vector<CategoryNode> category_tree();
// The sub-categories of one category, as "12: policiers", by number.
IdRows sub_category_rows(qint64 idc);

// The four counters of the main window's header.
struct Counters {
    qint64 books = 0;
    qint64 authors = 0;
    qint64 publishers = 0;
    qint64 categories = 0;
};
Counters catalogue_counters();
