#pragma once

#include <functional>

class QGroupBox;
class QPushButton;
class QListWidget;
class QStackedWidget;
class QString;
class QWidget;

// The "Outils" tab: a list of its groups on the left, the chosen group on the right.
struct ToolsTab {
    QListWidget* sections = nullptr;
    QStackedWidget* groups = nullptr;
    QPushButton* late_loans = nullptr; // "3 prêts en retard", said once a day at start; a click shows them
};

ToolsTab& tools_tab();
// Builds the tab and every group in it.
void build_tools_tab(QWidget* page);
// A new group, listed under its title; its builder fills it. `on_show` runs whenever the group
// comes into view (chosen in the list, or the tab chosen while it is the current group).
QGroupBox* add_tools_group(const QString& title, std::function<void()> on_show = {});
// Shows the group of that title.
void show_tools_group(const QString& title);
