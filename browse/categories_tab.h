#pragma once

#include "catalogue/cards.h"
#include "ui/record_list.h"

class QLabel;
class QTreeWidget;
class QWidget;

// The "Catégorie" tab: the category tree and, for the chosen node, its books, authors and publishers.
struct CategoriesTab {
    QLabel* emblem = nullptr;
    QLabel* books_header = nullptr;
    QWidget* books_bar = nullptr;
    QWidget* authors_bar = nullptr;
    QWidget* name_bar = nullptr;
    QWidget* tree_bar = nullptr;
    QTreeWidget* tree = nullptr;
    QLabel* name_line = nullptr;
    QLabel* second_line = nullptr;
    RecordList authors; // "Auteurs:"
    QLabel* authors_header = nullptr;
    QLabel* publishers_header = nullptr;
    RecordList books; // "Livres:"
    QWidget* publishers_bar = nullptr;
    RecordList publishers; // "Editeurs:"
};

CategoriesTab& categories_tab();
void build_categories_tab(QWidget* page);

// A tree node knows whether it is a category or a sub-category, whatever its id.
void show_category_node(NodeKind kind, qint64 id);
// Empties the tree and adds a category node with its sub-category nodes (collapsed).
void clear_category_tree();
void add_category_node(qint64 idc, const QString& text, const std::vector<std::pair<qint64, QString>>& sub_categories);
void clear_category_details();
