/*
 * Builds a page with a list of titles beside a stack of group boxes, and keeps the list rows, the
 * stack pages and the show handlers in step by index. A row change turns the stack to the page of
 * that index, then runs the handler stored under it. add_tools_group grows all three at once, and
 * show_tools_group goes through the list, so it follows the same path as a click there.
 */
#include "tools/tools_tab.h"

#include "tools/backups_group.h"
#include "tools/duplicates_group.h"
#include "tools/import_export_group.h"
#include "tools/filing_group.h"
#include "tools/isbn_group.h"
#include "tools/phone_group.h"
#include "tools/overdue_group.h"
#include "tools/search_group.h"
#include "tools/statistics_group.h"
#include "ui/fonts_and_colours.h"
#include "ui/main_frame.h"

#include <QGroupBox>
#include <QPushButton>
#include <QLineEdit>
#include <QListWidget>
#include <QStackedWidget>
#include <QTabWidget>
#include <vector>

namespace {

ToolsTab tab;
std::vector<std::function<void()>> show_handlers; // one per group, by index

void group_came_into_view()
{
    const int index = tab.groups->currentIndex();
    // An index of -1 (an empty stack) and a group added without a handler both end here: calling
    // an empty std::function would throw.
    if (index >= 0 && index < int(show_handlers.size()) && show_handlers[size_t(index)])
        show_handlers[size_t(index)]();
}

} // namespace

ToolsTab& tools_tab() { return tab; }

void build_tools_tab(QWidget* page)
{
    // Handlers left from an earlier build would sit before the new ones and put each index out of
    // step with its page.
    tab = ToolsTab{};
    show_handlers.clear();
    tab.sections = new QListWidget(page);
    tab.sections->setGeometry(5, 10, 140, 430);
    tab.late_loans = new QPushButton(page);
    tab.late_loans->setGeometry(5, 442, 140, 22);
    tab.late_loans->setFlat(true);
    tab.late_loans->setCursor(Qt::PointingHandCursor);
    set_text_colour(tab.late_loans, colours::warning); // red says something is late
    tab.late_loans->hide();
    QObject::connect(tab.late_loans, &QPushButton::clicked, tab.late_loans, [] {
        tab.late_loans->hide();
        show_tools_group(QStringLiteral("Prêts en retard"));
    });
    tab.sections->setAccessibleName(QStringLiteral("Outils"));
    // A click on a group leaves the keyboard to the group (the ISBN field of a barcode reader,
    // the search field); Tab still reaches the list.
    tab.sections->setFocusPolicy(Qt::TabFocus);
    tab.groups = new QStackedWidget(page);
    tab.groups->setGeometry(150, 5, 635, 465);

    build_exchanges_group(add_tools_group(QStringLiteral("Échanges")));
    build_backups_group(add_tools_group(QStringLiteral("Sauvegardes"), list_current_backups));
    build_search_group(add_tools_group(QStringLiteral("Recherche"), [] {
        run_search();
        search_group().query->setFocus();
    }));
    build_statistics_group(add_tools_group(QStringLiteral("Statistiques"), show_statistics));
    build_overdue_group(add_tools_group(QStringLiteral("Prêts en retard"), show_overdue_loans));
    build_duplicates_group(add_tools_group(QStringLiteral("Doublons"), show_duplicates));
    build_isbn_group(add_tools_group(QStringLiteral("Ajout par ISBN"), show_isbn_group));
    build_filing_group(add_tools_group(QStringLiteral("Classement"), show_filing_group));
    build_phone_group(add_tools_group(QStringLiteral("Téléphone")));
    // Set before the list is connected, so no handler runs during the build; the stack already
    // shows its first page, index 0.
    tab.sections->setCurrentRow(0);

    QObject::connect(tab.sections, &QListWidget::currentRowChanged, tab.groups, [](int row) {
        tab.groups->setCurrentIndex(row);
        group_came_into_view();
    });
    // Returning to the tab changes no row, so the handler is run from here: with row 4 current,
    // show_overdue_loans runs again.
    QObject::connect(main_window().tab_panel, &QTabWidget::currentChanged, tab.groups, [](int index) {
        if (index == tools_tab_index)
            group_came_into_view();
    });
}

QGroupBox* add_tools_group(const QString& title, std::function<void()> on_show)
{
    auto* group = new QGroupBox(title);
    tab.groups->addWidget(group);
    tab.sections->addItem(title);
    // Pushed even when empty, so that the next group's handler still gets the index of its own
    // page.
    show_handlers.push_back(std::move(on_show));
    return group;
}

void show_tools_group(const QString& title)
{
    // An unknown title changes nothing, and the group already current emits no row change, so its
    // handler does not run again.
    const QList<QListWidgetItem*> found = tab.sections->findItems(title, Qt::MatchExactly);
    if (!found.isEmpty())
        tab.sections->setCurrentItem(found.first());
}
