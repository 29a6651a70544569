#pragma once

#include "ui/record_list.h"

class QGroupBox;
class QLabel;
class QPushButton;
class QWidget;

// The disk access, base creation and bases list groups of the Options tab.
struct BasesOptions {
    QGroupBox* disk_frame = nullptr;
    QLabel* base_path_caption = nullptr;
    QLabel* base_path = nullptr;
    QPushButton* change_base = nullptr;
    QLabel* folder_caption = nullptr;
    QLabel* folder_path = nullptr;
    QPushButton* change_folder = nullptr;
    QGroupBox* bases_frame = nullptr;
    RecordList bases_list;
    QPushButton* delete_base = nullptr;
    QPushButton* rename_base = nullptr;
    QGroupBox* creation_frame = nullptr;
    QPushButton* create_anywhere = nullptr;
    QPushButton* create_in_folder = nullptr;
};

BasesOptions& bases_options();
// The three groups' frames, then (after the other Options frames) their controls.
void build_bases_frames(QWidget* options_page);
void build_bases_controls(QWidget* options_page);

// Refills the bases list from the bases folder; the full paths are kept in the application state.
void list_bases();
// Highlights the current base in the list, when it is there.
void show_current_base_in_list();
// Shows the current-base path and the bases-folder path in the two path texts.
void show_base_path();
void show_folder_path();
