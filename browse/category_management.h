#pragma once

#include "browse/record_list.h"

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

// Letters a to z only change case; accented letters stay as typed.
QString upper_case_a_to_z(const QString& text);
QString lower_case_a_to_z(const QString& text);

// "10: policier" items, data idsc, for one category, in refdanscat order.
void fill_sub_category_list(const RecordList& target, qint64 idc);
void fill_sub_category_list(QComboBox* target, qint64 idc);

// Each reports its outcome in a message box and reloads every list after a change.
void create_category(const QString& category_name, const QString& sub_category_name);
void rename_category(const QString& new_name, qint64 idc);
void delete_category(qint64 idc);
void create_sub_category(qint64 idc, const QString& name);
void rename_sub_category(const QString& new_name, qint64 idsc);
void delete_sub_category(qint64 idsc);
