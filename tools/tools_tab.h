#pragma once

class QGroupBox;
class QListWidget;
class QStackedWidget;
class QString;
class QWidget;

// The "Outils" tab: a list of its groups on the left, the chosen group on the right.
struct ToolsTab {
    QListWidget* sections = nullptr;
    QStackedWidget* groups = nullptr;
};

ToolsTab& tools_tab();
// Builds the tab and every group in it.
void build_tools_tab(QWidget* page);
// A new group, listed under its title; its builder fills it.
QGroupBox* add_tools_group(const QString& title);
// Shows the group of that title.
void show_tools_group(const QString& title);
