#pragma once

class QGroupBox;
class QLabel;
class QPushButton;
class QTableWidget;

// The "Sauvegardes" group of the tools tab: the current base's backups, a backup now,
// a restore that never overwrites, and the integrity check.
struct BackupsGroup {
    QLabel* folder_line = nullptr;
    QTableWidget* backups = nullptr; // date, size, books; the path as the first cell's data
    QPushButton* back_up_now = nullptr;
    QPushButton* restore = nullptr;
    QPushButton* check = nullptr;
};

BackupsGroup& backups_group();
void build_backups_group(QGroupBox* group);
// Reads the list of the current base's backups again.
void list_current_backups();

void back_up_now();
void restore_selected_backup();
void check_current_base();
