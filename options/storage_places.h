#pragma once

#include "ui/record_list.h"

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
