/*
 * Builds the main window with its tab panel, count labels, logos and bottom bar, and takes it down
 * again. The controls are stored in the one MainWindow record that main_window() hands out, which
 * is how the layout code and others reach them. Building goes from the tab pages to the bar's
 * buttons, and signals are connected last, once everything they touch exists. The window is
 * returned hidden.
 */
#include "app/main_window.h"
#include "ui/main_frame.h"

#include "ui/fonts_and_colours.h"
#include "ui/pictures.h"
#include "browse/authors_tab.h"
#include "browse/books_tab.h"
#include "browse/categories_tab.h"
#include "options/category_management.h"
#include "options/storage_places.h"
#include "documents/print_window.h"
#include "entry/entry_window.h"
#include "info/info_windows.h"
#include "loans/loan_dialog.h"
#include "loans/loans_tab.h"
#include "options/bases_options.h"
#include "browse/publishers_tab.h"
#include "app/reload_every_list.h"
#include "browse/book_deletion.h"
#include "ui/reload.h"
#include "tools/tools_tab.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

namespace {
// A reference, not a copy: assigning to it changes the record that every caller of main_window()
// sees.
MainWindow& frame = main_window();

QLabel* make_count(QWidget* parent, int x, int y, int w, int h, const QColor& colour)
{
    QLabel* label = make_text(parent, x, y, w, h);
    set_text_colour(label, colour);
    return label;
}
// The bottom bar and the tab panel; the buttons of windows still to come are wired as they arrive.
void connect_bottom_bar()
{
    // Connected after the pages are built: adding the first page to a tab widget already changes
    // its current index, and these handlers would then run on an unfinished window.
    QObject::connect(frame.tab_panel, &QTabWidget::currentChanged, frame.tab_panel, [] {
        show_followed_cards();
        apply_bottom_bar_rule();
    });
    QObject::connect(frame.new_button, &QPushButton::clicked, frame.new_button, open_new_entry);
    QObject::connect(frame.modify_button, &QPushButton::clicked, frame.modify_button, open_entry_for_book);
    QObject::connect(frame.print_button, &QPushButton::clicked, frame.print_button, open_print_window);
    QObject::connect(frame.about_button, &QPushButton::clicked, frame.about_button, open_about_window);
    QObject::connect(frame.lend_button, &QPushButton::clicked, frame.lend_button, open_loan_dialog);
    // The lambda reads the selection at the moment of the click, not when the connection is made.
    QObject::connect(frame.delete_button, &QPushButton::clicked, frame.delete_button,
                     [] { delete_book(selected_id(books_tab().book_list)); });
}
} // namespace

namespace {

// The seven tabs, each page built by its own module.
void build_tab_panel(QWidget* window)
{
    frame.tab_panel = new QTabWidget(window);
    frame.tab_panel->setGeometry(5, 120, 795, 500);
    // The order must agree with the tab index constants: pages are titled by position here but
    // filled through those constants below.
    const char* tab_names[7] = {"Livres", "Auteurs", "Editeurs", "Catégorie", "Pret", "Options", "Outils"};
    for (int i = 0; i < 7; ++i) {
        // Made without a parent; addTab hands the page over to the panel, which then owns it.
        frame.pages[i] = new QWidget;
        frame.tab_panel->addTab(frame.pages[i], QString::fromUtf8(tab_names[i]));
    }
    frame.tab_panel->setCurrentIndex(books_tab_index);
    build_books_tab(frame.pages[books_tab_index]);
    build_authors_tab(frame.pages[authors_tab_index]);
    build_publishers_tab(frame.pages[publishers_tab_index]);
    build_categories_tab(frame.pages[categories_tab_index]);
    build_loans_tab(frame.pages[loans_tab_index]);
    // Four builders share the options page. Controls made later lie above earlier ones where they
    // overlap, so the order of these calls can show.
    build_bases_frames(frame.pages[options_tab_index]);
    build_category_management(frame.pages[options_tab_index]);
    build_storage_places(frame.pages[options_tab_index]);
    build_bases_controls(frame.pages[options_tab_index]);
    build_tools_tab(frame.pages[tools_tab_index]);
}

// The names and tips of the bottom bar's picture buttons, and the keyboard's way along it.
void describe_bottom_bar()
{
    // The bar's buttons are pictures: screen readers say these names instead.
    const std::pair<QPushButton*, const char*> spoken[] = {
        {frame.new_button, "Nouveau livre"}, {frame.modify_button, "Modifier le livre"},
        {frame.lend_button, "Prêter ou rendre le livre"}, {frame.delete_button, "Supprimer"},
        {frame.print_button, "Imprimer"}, {frame.about_button, "A propos"}};
    for (const auto& [button, name] : spoken)
        button->setAccessibleName(QString::fromUtf8(name));
    // What a picture stands for, said when the pointer rests on it.
    const std::pair<QPushButton*, const char*> tips[] = {
        {frame.new_button, "Nouveau livre"}, {frame.modify_button, "Modifier"}, {frame.lend_button, "Prêter"},
        {frame.delete_button, "Supprimer"},  {frame.print_button, "Imprimer"},  {frame.about_button, "À propos"}};
    for (const auto& [button, tip] : tips)
        button->setToolTip(QString::fromUtf8(tip));
    // Made last, it sits second in the bar: the keyboard follows the bar from left to right.
    chain_tab_order({frame.new_button, frame.modify_button, frame.lend_button, frame.delete_button, frame.print_button,
                     frame.about_button});
}

} // namespace

// The controls are placed for a window of 810 by 675 whatever width and height are passed;
// apply_layout does the scaling. Call release_main_window before building a second time, since the
// reset below forgets the old window without deleting it.
QWidget* build_main_window(int x, int y, int width, int height)
{
    frame = MainWindow{};
    auto* window = new QWidget(nullptr, Qt::Window);
    frame.window = window;
    window->setWindowTitle(QStringLiteral("Folian TOME:  Principale"));
    window->move(x, y);
    window->resize(width, height);

    build_tab_panel(window);

    frame.books_count = make_count(window, 460, 50, 170, 20, colours::books);
    frame.authors_count = make_count(window, 640, 50, 150, 20, colours::authors);
    frame.publishers_count = make_count(window, 650, 80, 140, 20, colours::publishers);
    frame.categories_count = make_count(window, 460, 80, 170, 20, colours::categories);

    // As wide as the base window, so centring the text in the label centres it in the window.
    frame.current_base_label = make_text(window, 0, 0, 810, 20);
    frame.current_base_label->setAlignment(Qt::AlignCenter);

    const Pictures& art = pictures();
    // Hidden at first, leaving the small logo in view until show_logos chooses between them by
    // window size.
    frame.large_logo = make_picture(window, 0, 0, 370, 120, art.large_logo);
    frame.large_logo->hide();

    // The first five places in the bar are 120 apart, a 110 wide button and a gap of 10. The one
    // at 250 is filled by the lend button further down.
    frame.new_button = make_image_button(window, 10, 625, 110, 45, art.new_icon);
    frame.modify_button = make_image_button(window, 130, 625, 110, 45, art.modify_icon);
    // Modify, delete and lend start disabled, and nothing in this function enables them.
    frame.modify_button->setEnabled(false);
    frame.delete_button = make_image_button(window, 370, 625, 110, 45, art.delete_icon);
    frame.delete_button->setEnabled(false);
    frame.print_button = make_image_button(window, 490, 625, 110, 45, art.print_icon);
    frame.about_button = make_image_button(window, 655, 625, 140, 45, art.about_icon);

    frame.version_label = make_text(window, 0, 20, 810, 20);
    frame.version_label->setAlignment(Qt::AlignCenter);
    set_table_font(frame.version_label, 10);

    // A sibling of the four count labels, not their parent. It spans 450 to 800 across and 40 to
    // 110 down, around labels that end at 790 and 100. Moved inside it, the labels would no longer
    // be reached by record_children, which enters tab pages only.
    frame.counts_frame = new QGroupBox(window);
    frame.counts_frame->setGeometry(450, 40, 350, 70);

    frame.small_logo = make_picture(window, 0, 0, 200, 120, art.small_logo);

    frame.lend_button = make_image_button(window, 250, 625, 110, 45, art.lend_image);
    frame.lend_button->setEnabled(false);
    // Both calls use all six buttons of the bar, so they must stay after the lend button, the last
    // one made.
    describe_bottom_bar();
    connect_bottom_bar();
    set_reload_all_lists(reload_every_list);
    window->hide();
    return window;
}

void release_main_window()
{
    // Deleting the window also deletes its child widgets, the tab panel and its pages included.
    // Clearing the record afterwards leaves no pointer to them in it, and makes a second call
    // harmless, as deleting null does nothing.
    delete frame.window;
    frame = MainWindow{};
}

