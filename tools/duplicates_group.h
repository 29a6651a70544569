#pragma once

#include <QString>

class QGroupBox;
class QLabel;
class QTreeWidget;

// The "Doublons" group of the tools tab: books that are probably the same, group by group.
struct DuplicatesGroup {
    QLabel* count = nullptr;
    QTreeWidget* groups = nullptr; // a group per top item, its books below with their id as data
    QString shown_for; // the base state (and choices) the group shows: shown again only when it changes
};

DuplicatesGroup& duplicates_group();
void build_duplicates_group(QGroupBox* group);
void show_duplicates();
