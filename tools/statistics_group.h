#pragma once

#include "catalogue/statistics.h"
#include "tools/progress_line.h"

#include <QString>

class CountChart;
class QImage;
class QGroupBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QWidget;

// The "Statistiques" group of the tools tab: the library in pictures.
struct StatisticsGroup {
    QScrollArea* scroll = nullptr;
    QWidget* sheet = nullptr; // every chart, what the PNG holds
    QLabel* missing = nullptr; // books without a cover, an ISBN, a storage place
    CountChart* per_category = nullptr;
    CountChart* per_sub_category = nullptr;
    CountChart* per_decade = nullptr;
    CountChart* per_language = nullptr;
    CountChart* per_type = nullptr;
    CountChart* loans_per_month = nullptr;
    CountChart* top_authors = nullptr;
    CountChart* top_publishers = nullptr;
    CountChart* top_borrowers = nullptr;
    QPushButton* save_png = nullptr;
    QString shown_for; // the base state (and choices) the group shows: shown again only when it changes
    ProgressLine computing; // while the figures are read on a worker thread
};

StatisticsGroup& statistics_group();
void build_statistics_group(QGroupBox* group);
// Reads the figures again (on a worker thread) when the base changed since they were drawn.
void show_statistics();
void show_library_statistics(LibraryStatistics s);
void save_statistics_picture();
// The whole chart set at a printable size, titled with the base's name and the date.
QImage statistics_picture();
