#include "tools/tools_tab.h"

#include "tools/exchanges.h"

#include <QGroupBox>
#include <QListWidget>
#include <QStackedWidget>

namespace {
ToolsTab tab;
}

ToolsTab& tools_tab() { return tab; }

void build_tools_tab(QWidget* page)
{
    tab = ToolsTab{};
    tab.sections = new QListWidget(page);
    tab.sections->setGeometry(5, 10, 140, 455);
    tab.sections->setAccessibleName(QStringLiteral("Outils"));
    tab.groups = new QStackedWidget(page);
    tab.groups->setGeometry(150, 5, 635, 465);
    QObject::connect(tab.sections, &QListWidget::currentRowChanged, tab.groups, &QStackedWidget::setCurrentIndex);

    build_exchanges_group(add_tools_group(QStringLiteral("Échanges")));
    tab.sections->setCurrentRow(0);
}

QGroupBox* add_tools_group(const QString& title)
{
    auto* group = new QGroupBox(title);
    tab.groups->addWidget(group);
    tab.sections->addItem(title);
    return group;
}

void show_tools_group(const QString& title)
{
    const QList<QListWidgetItem*> found = tab.sections->findItems(title, Qt::MatchExactly);
    if (!found.isEmpty())
        tab.sections->setCurrentItem(found.first());
}
