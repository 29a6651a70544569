/*
 * Reads the open base again and puts what it finds into the browse tabs, the Options lists, the
 * entry window's choices and the header counters. The whole pass runs under one busy notice and
 * one BaseReading. When the base is held, the user is told and the lists stay as they were;
 * otherwise the old content is cleared first and then filled again. The windows must already be
 * built, since their widgets are written to directly.
 */
#include "app/reload_every_list.h"

#include "browse/authors_tab.h"
#include "browse/books_tab.h"
#include "browse/categories_tab.h"
#include "browse/publishers_tab.h"
#include "catalogue/base.h"
#include "catalogue/lists.h"
#include "entry/entry_window.h"
#include "options/category_management.h"
#include "options/storage_places.h"
#include "ui/busy.h"
#include "ui/main_frame.h"

#include <QComboBox>
#include <QLabel>

namespace {

// The places go to the Options list and to the entry window's choice in one pass.
void refill_places()
{
    IdRows places = place_rows();
    // The choice is filled before the list because the next line moves the rows away; in the other
    // order the choice would be given a moved-from value.
    fill_choice(entry_window().storage_choice, places);
    set_record_rows(storage_places().place_list, std::move(places));
}

// The tree, the Options category list and the entry window's category choice.
void refill_categories()
{
    // ids and texts grow together, one entry of each for a category, so the same index in both
    // means the same category.
    IdRows categories;
    for (const CategoryNode& node : category_tree()) {
        categories.ids.push_back(node.idc);
        categories.texts.append(node.text);
        add_category_node(node.idc, node.text, node.sub_categories);
    }
    fill_choice(entry_window().category_choice, categories);
    set_record_rows(category_management().category_list, std::move(categories));
}

} // namespace

void reload_every_list()
{
    LongWork work(QStringLiteral("Chargement du catalogue…"), 0, false);
    const BaseReading reading;
    // This test comes before any clearing, so a refused reading leaves the old lists on screen
    // rather than empty ones.
    if (say_if_base_held(reading, QStringLiteral("Les listes affichées n'ont pas été relues.")))
        return;
    clear_category_tree();
    clear_record_list(category_management().category_list);
    // The sub-category list and, below, the sub-category choice are only emptied here: no later
    // step of this function fills them.
    clear_record_list(category_management().sub_category_list);
    for (QComboBox* choice : {entry_window().storage_choice, entry_window().category_choice, entry_window().sub_category_choice})
        choice->clear();
    set_record_rows(books_tab().book_list, book_rows());
    set_record_rows(authors_tab().author_list, author_rows());
    set_record_rows(publishers_tab().publisher_list, publisher_rows());
    refill_places();
    refill_categories();

    // Counted while the same reading is still open, like the rows above.
    const Counters counters = catalogue_counters();
    MainWindow& w = main_window();
    w.books_count->setText(QStringLiteral("Nombre de livres: ") + QString::number(counters.books));
    w.authors_count->setText(QStringLiteral("Nombre d'auteurs: ") + QString::number(counters.authors));
    w.publishers_count->setText(QStringLiteral("Nombre d'editeurs: ") + QString::number(counters.publishers));
    w.categories_count->setText(QStringLiteral("Nombre de catégories: ") + QString::number(counters.categories));
    apply_bottom_bar_rule();
}
