#pragma once

#include "ui/record_list.h"

#include <QString>

class QComboBox;
class QGroupBox;
class QPushButton;
class QWidget;

// The "Gestion des catégories:" and "Gestion des sous-catégories:" frames of the Options tab.
struct CategoryManagement {
    QGroupBox* categories_frame = nullptr;
    RecordList category_list;
    QPushButton* add_category = nullptr;
    QPushButton* rename_category = nullptr;
    QPushButton* delete_category = nullptr;
    QGroupBox* sub_categories_frame = nullptr;
    RecordList sub_category_list;
    QPushButton* add_sub_category = nullptr;
    QPushButton* rename_sub_category = nullptr;
    QPushButton* delete_sub_category = nullptr;
};

CategoryManagement& category_management();
void build_category_management(QWidget* options_page);

// "10: policier" items, data idsc, for one category, in refdanscat order.
void fill_sub_category_list(const RecordList& target, qint64 idc);
