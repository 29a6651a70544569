#pragma once

#include "catalogue/statistics.h"
#include "tools/progress_line.h"

#include <QString>

class QGroupBox;
class QLabel;
class QTreeWidget;

// The "Doublons" group of the tools tab: books that are probably the same, group by group.
struct DuplicatesGroup {
    QLabel* count = nullptr;
    QTreeWidget* groups = nullptr; // a group per top item, its books below with their id as data
    QString shown_for; // the base state (and choices) the group shows: shown again only when it changes
    ProgressLine computing; // while the groups are found on a worker thread
};

DuplicatesGroup& duplicates_group();
void build_duplicates_group(QGroupBox* group);
// Finds the groups again when the base changed since they were shown (on a worker thread).
void show_duplicates();
void show_duplicate_groups(const std::vector<DuplicateGroup>& found);
