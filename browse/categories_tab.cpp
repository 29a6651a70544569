/*
 * Lays out the category tree with three lists beside it and keeps them in step with the tree's
 * selection. A node carries its id and its kind as item data; selecting it passes both to
 * show_category_node, which reads the details and fills the two name lines and the lists. A
 * selection in one of the lists opens that record in its own tab. All the functions share one
 * file-level struct of widgets, so build_categories_tab has to run first.
 */
#include "browse/categories_tab.h"

#include "catalogue/base.h"
#include "ui/busy.h"
#include "ui/fonts_and_colours.h"
#include "ui/main_frame.h"
#include "ui/pictures.h"
#include "browse/authors_tab.h"
#include "browse/books_tab.h"
#include "ui/card_controls.h"
#include "browse/publishers_tab.h"

#include <QLabel>
#include <QListView>
#include <QTreeWidget>

namespace {

CategoriesTab tab;
// Holds the node's NodeKind as an int, next to the id in Qt::UserRole, because
// read_category_details needs both.
constexpr int kind_role = Qt::UserRole + 1;
// Set while the program refills the tree: only the user's selections run the handler.
bool refilling_tree = false;

// The lists share their top and size, and each starts where its 20-pixel colour bar ends: the
// books bar at x 210 reaches 230, the x given for the books list.
RecordList make_detail_list(QWidget* page, int x, const QColor& colour)
{
    RecordList list = make_record_list(page, x, 140, 160, 315);
    set_text_colour(list.view, colour);
    set_background_colour(list.view, colours::light_grey);
    return list;
}

} // namespace

CategoriesTab& categories_tab() { return tab; }

void build_categories_tab(QWidget* page)
{
    tab = CategoriesTab{};
    tab.emblem = make_stretched_picture(page, 25, 0, 100, 109);
    tab.emblem->setPixmap(pictures().category_emblem);
    tab.books_header = make_header(page, 230, 120, 160, 20, QStringLiteral("Livres:"), colours::books_strip);
    tab.books_header->setFont(QFont());
    tab.books_bar = make_colour_bar(page, 210, 140, 20, 315, colours::books);
    tab.authors_bar = make_colour_bar(page, 400, 140, 20, 315, colours::authors);
    tab.name_bar = make_colour_bar(page, 140, 25, 20, 50, colours::categories);
    tab.tree_bar = make_colour_bar(page, 5, 120, 20, 335, colours::categories);
    tab.tree = new QTreeWidget(page);
    tab.tree->setGeometry(25, 120, 175, 335);
    tab.tree->setHeaderHidden(true);
    tab.tree->setColumnCount(1);
    set_text_colour(tab.tree, colours::categories);
    set_background_colour(tab.tree, colours::light_grey);
    set_table_font(tab.tree, 4);
    tab.name_line = make_value(page, 160, 25, 615, 30, colours::categories, 2);
    tab.second_line = make_value(page, 160, 55, 615, 20, colours::categories, 9);
    tab.authors = make_detail_list(page, 420, colours::authors);
    tab.authors_header = make_header(page, 420, 120, 160, 20, QStringLiteral("Auteurs:"), colours::authors_strip);
    tab.authors_header->setFont(QFont());
    tab.publishers_header = make_header(page, 615, 120, 160, 20, QStringLiteral("Editeurs:"), colours::publishers_value);
    tab.publishers_header->setFont(QFont());
    tab.books = make_detail_list(page, 230, colours::books);
    tab.publishers_bar = make_colour_bar(page, 595, 140, 20, 315, colours::publishers);
    tab.publishers = make_detail_list(page, 615, colours::publishers);
    chain_tab_order({tab.tree, tab.books.view, tab.authors.view, tab.publishers.view});

    QObject::connect(tab.tree, &QTreeWidget::itemSelectionChanged, tab.tree, [] {
        const QList<QTreeWidgetItem*> selected = tab.tree->selectedItems();
        // A QTreeWidget allows one selected item by default, so first() is the whole selection. An
        // empty selection leaves the last details on display.
        if (refilling_tree || selected.isEmpty())
            return;
        const QTreeWidgetItem* node = selected.first();
        show_category_node(static_cast<NodeKind>(node->data(0, kind_role).toInt()), node->data(0, Qt::UserRole).toLongLong());
    });
    on_user_selection(tab.books, [](qint64) { jump_to_record(books_tab().book_list, tab.books, books_tab_index); });
    on_user_selection(tab.authors, [](qint64) { jump_to_record(authors_tab().author_list, tab.authors, authors_tab_index); });
    on_user_selection(tab.publishers,
                      [](qint64) { jump_to_record(publishers_tab().publisher_list, tab.publishers, publishers_tab_index); });
}

void show_category_node(NodeKind kind, qint64 id)
{
    // Lives until the function returns, so it spans both the read and the filling of the lists.
    // When say_if_base_held answers true, nothing has been changed yet and the previous details
    // stay.
    const BaseReading reading;
    if (say_if_base_held(reading, QStringLiteral("La fiche affichée n'a pas été relue.")))
        return;
    CategoryDetails details = read_category_details(kind, id);
    tab.name_line->setText(details.name_line);
    tab.second_line->setText(details.second_line);
    set_record_rows(tab.books, std::move(details.books));
    set_record_rows(tab.authors, std::move(details.authors));
    set_record_rows(tab.publishers, std::move(details.publishers));
}

void clear_category_tree()
{
    // clear() can drop a selected node and so emit itemSelectionChanged; the flag makes the
    // handler return before it reads a node.
    refilling_tree = true;
    tab.tree->clear();
    refilling_tree = false;
}

void add_category_node(qint64 idc, const QString& text, const std::vector<std::pair<qint64, QString>>& sub_categories)
{
    refilling_tree = true;
    // Passing the tree as parent appends the node at the end and gives the tree ownership, so
    // categories appear in the order of the calls.
    auto* node = new QTreeWidgetItem(tab.tree, QStringList{text});
    node->setData(0, Qt::UserRole, idc);
    node->setData(0, kind_role, static_cast<int>(NodeKind::category));
    for (const auto& [idsc, sub_text] : sub_categories) {
        auto* child = new QTreeWidgetItem(node, QStringList{sub_text});
        child->setData(0, Qt::UserRole, idsc);
        child->setData(0, kind_role, static_cast<int>(NodeKind::sub_category));
    }
    refilling_tree = false;
}

void clear_category_details()
{
    // Only the lists are emptied; the two name lines keep their text until show_category_node next
    // writes them.
    clear_record_list(tab.books);
    clear_record_list(tab.authors);
    clear_record_list(tab.publishers);
}
