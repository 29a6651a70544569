/*
 * Declares the storage places frame of the Options tab, its widgets and the operations on places.
 * Renaming and deleting find a place by its id, creating needs only a name.
 */
#pragma once

#include "browse/record_list.h"

class QGroupBox;
class QPushButton;
class QWidget;

// The "Lieu de rangemment:" frame of the Options tab.
struct StoragePlaces {
    QGroupBox* frame = nullptr;
    RecordList place_list;
    QPushButton* add = nullptr;
    QPushButton* rename = nullptr;
    QPushButton* remove = nullptr;
};

StoragePlaces& storage_places();
void build_storage_places(QWidget* options_page);

void create_storage_place(const QString& name);
void rename_storage_place(const QString& new_name, qint64 id);
void delete_storage_place(qint64 id);
