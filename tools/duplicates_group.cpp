/*
 * Shows the books that are probably duplicates, group by group, and finds them again when the base
 * has changed. build_duplicates_group has to run first, because the other functions use the widget
 * pointers it stores in the one shared group. show_duplicates compares the state key of the base
 * with the one last shown, has the groups found in the background if they differ, and hands them
 * to show_duplicate_groups, which rebuilds the tree.
 */
#include "tools/duplicates_group.h"
#include "platform/plurals.h"

#include "catalogue/base.h"
#include "browse/books_tab.h"
#include "catalogue/statistics.h"
#include "ui/busy.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
DuplicatesGroup group;
}

DuplicatesGroup& duplicates_group() { return group; }

void build_duplicates_group(QGroupBox* box)
{
    // Starting from a fresh struct also empties shown_for, so the next show_duplicates fills the
    // new tree even if the base has not changed.
    group = DuplicatesGroup{};
    auto* layout = new QVBoxLayout(box);
    auto* explanation = new QLabel(QStringLiteral(
        "Livres probablement identiques : même ISBN (sous sa forme à 13 chiffres), ou même titre et même auteur aux majuscules, "
        "accents et ponctuation près. Double-clic sur un livre : sa fiche."));
    explanation->setWordWrap(true);
    layout->addWidget(explanation);
    group.count = new QLabel;
    layout->addWidget(group.count);
    group.computing = build_progress_line(layout);
    group.groups = new QTreeWidget;
    group.groups->setHeaderHidden(true);
    group.groups->setAccessibleName(QStringLiteral("Doublons"));
    layout->addWidget(group.groups, 1);
    QObject::connect(group.groups, &QTreeWidget::itemActivated, group.groups, [](QTreeWidgetItem* item) {
        // A top item is a group heading without an id; a book row has a parent.
        if (item->parent())
            open_book_card(item->data(0, Qt::UserRole).toLongLong());
    });
}

void show_duplicates()
{
    // Nothing changed since the groups were shown: they stay.
    const QString state = base_state_key();
    if (state == group.shown_for && !state.isEmpty())
        return;
    {
        // The reading ends with this block, before the background work is started.
        const BaseReading reading;
        if (say_if_base_held(reading, QStringLiteral("Les résultats affichés n'ont pas été relus.")))
            return;
    }
    // Found on a worker thread: the rest of the window stays usable meanwhile.
    auto found = std::make_shared<std::vector<DuplicateGroup>>();
    // Both lambdas share ownership of the vector, which therefore outlives this function.
    compute_in_background(
        group.computing, state, group.groups, [found](const WorkProgress& progress) { *found = duplicate_groups(progress); },
        [found, state] {
            show_duplicate_groups(*found);
            // This is the key taken before the search: if the base changed meanwhile, the next
            // call sees a difference and searches again.
            group.shown_for = state;
        });
}

void show_duplicate_groups(const std::vector<DuplicateGroup>& found)
{
    group.groups->clear();
    for (const DuplicateGroup& d : found) {
        auto* top = new QTreeWidgetItem(group.groups, {counted(qint64(d.book_ids.size()), QStringLiteral("livre"), QStringLiteral("livres")) + QStringLiteral(" : ") + d.reason});
        for (size_t i = 0; i < d.book_ids.size(); ++i) {
            auto* book = new QTreeWidgetItem(top, {d.descriptions.at(qsizetype(i))});
            book->setData(0, Qt::UserRole, d.book_ids[i]);
        }
    }
    group.groups->expandAll();
    group.count->setText(found.empty() ? QStringLiteral("Aucun doublon probable.")
                                       : counted(qint64(found.size()), QStringLiteral("groupe de doublons probables."), QStringLiteral("groupes de doublons probables.")));
}
