/*
 * Shows a filterable list of publishers and, for the one selected, a card with address, founding
 * details and notes, plus the books and authors it has published. Typing in the filter replaces
 * the rows of the publisher list; selecting a row runs show_publisher_card, which reads the
 * record, writes the labels and then fills the two lists. Selecting a book or an author there
 * opens it in its own tab. The functions share one file-level struct of widgets, so
 * build_publishers_tab comes before a card is shown.
 */
#include "browse/publishers_tab.h"

#include "ui/long_text.h"
#include "catalogue/base.h"
#include "ui/busy.h"
#include "ui/fonts_and_colours.h"
#include "ui/main_frame.h"
#include "ui/pictures.h"
#include "browse/authors_tab.h"
#include "browse/books_tab.h"
#include "ui/card_controls.h"
#include "catalogue/cards.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>

namespace {

PublishersTab tab;

// The three lines made with this sit at y 225, 245 and 265, each 20 high. Together they fill the
// 60 pixels covered by foundation_bar, so moving one means adjusting the bar.
QLabel* make_line(QWidget* page, int y) { return make_value(page, 225, y, 200, 20, colours::publishers, 4); }

} // namespace

PublishersTab& publishers_tab() { return tab; }

void build_publishers_tab(QWidget* page)
{
    tab = PublishersTab{};
    tab.emblem = make_stretched_picture(page, 25, 0, 100, 109);
    tab.emblem->setPixmap(pictures().publisher_emblem);
    tab.address1 = make_value(page, 225, 140, 200, 20, colours::publishers_value, 5);
    tab.publisher_filter = make_filter_field(page, 25, 430, 175, 25, colours::publishers, colours::filter_grey);
    tab.authors_bar = make_colour_bar(page, 605, 140, 20, 315, colours::authors);
    tab.foundation_line = make_line(page, 225);
    tab.notes_bar = make_colour_bar(page, 205, 310, 20, 145, colours::publishers_value);
    tab.notes_header = make_header(page, 225, 290, 200, 20, QStringLiteral("Notes:"), colours::publishers_value);
    tab.notes = make_editor(page, 225, 309, 200, 146, colours::publishers, 5);
    tab.books_bar = make_colour_bar(page, 430, 140, 20, 315, colours::books);
    tab.books_header = make_header(page, 450, 120, 150, 20, QStringLiteral("Livres Publiés:"), colours::books_strip);
    tab.list_bar = make_colour_bar(page, 5, 120, 20, 335, colours::publishers);
    // The list ends at 120 + 310 = 430, where the filter field begins; the field ends at 455,
    // level with the bottom of list_bar.
    tab.publisher_list = make_record_list(page, 25, 120, 175, 310);
    set_text_colour(tab.publisher_list.view, colours::publishers_value);
    set_background_colour(tab.publisher_list.view, colours::light_grey);
    tab.name_bar = make_colour_bar(page, 140, 25, 20, 50, colours::publishers);
    tab.name_bar->setEnabled(false);
    tab.name = make_value(page, 160, 25, 615, 50, colours::publishers_value, 2);
    tab.published_books = make_record_list(page, 450, 140, 150, 315);
    set_text_colour(tab.published_books.view, colours::books);
    set_background_colour(tab.published_books.view, colours::light_grey);
    tab.published_authors = make_record_list(page, 625, 140, 150, 315);
    set_text_colour(tab.published_authors.view, colours::authors);
    set_background_colour(tab.published_authors.view, colours::light_grey);
    tab.authors_header = make_header(page, 625, 120, 150, 20, QStringLiteral("Auteurs publiés:"), colours::authors_strip);
    tab.founder_line = make_line(page, 245);
    tab.country_line = make_line(page, 265);
    tab.address2 = make_value(page, 225, 160, 200, 20, colours::publishers_value, 5);
    tab.postal_code = make_value(page, 225, 180, 100, 20, colours::publishers_value, 5);
    // Right-aligned in a label that ends at 225 + 100 = 325, exactly where the left-aligned town
    // begins, so the two read as one line whatever the length of the code.
    tab.postal_code->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    tab.town = make_value(page, 325, 180, 100, 20, colours::publishers_value, 4);
    tab.town->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // A space between the postal code and the town: "84240 La Tour-d'Aigues".
    tab.town->setIndent(tab.town->fontMetrics().horizontalAdvance(QLatin1Char(' ')));
    tab.address_bar = make_colour_bar(page, 205, 140, 20, 60, colours::publishers_value);
    tab.address_header = make_header(page, 225, 120, 200, 20, QStringLiteral("Coordonnées:"), colours::publishers_value);
    tab.misc_header = make_header(page, 225, 205, 200, 20, QStringLiteral("données diverses:"), colours::publishers_value);
    tab.foundation_bar = make_colour_bar(page, 205, 225, 20, 60, colours::publishers_value);

    chain_tab_order({tab.publisher_list.view, tab.publisher_filter, tab.notes, tab.published_books.view,
                     tab.published_authors.view});
    on_user_selection(tab.publisher_list, [](qint64 id) { show_publisher_card(id); });
    // textChanged also fires when the program sets the text, not only on typing, so the list
    // follows the field in both cases.
    QObject::connect(tab.publisher_filter, &QLineEdit::textChanged, tab.publisher_filter,
                     [](const QString& text) { filter_publishers_by_name(text, tab.publisher_list); });
    // The id is ignored because jump_to_record takes the record from the selection of its source
    // list.
    on_user_selection(tab.published_books,
                      [](qint64) { jump_to_record(books_tab().book_list, tab.published_books, books_tab_index); });
    on_user_selection(tab.published_authors, [](qint64) {
        jump_to_record(authors_tab().author_list, tab.published_authors, authors_tab_index);
    });
}

void filter_publishers_by_name(const QString& text, const RecordList& target)
{
    // The rows go to the list passed in, not to the tab's own, so the same search can serve
    // another list.
    set_record_rows(target, publishers_with_name_prefix(text));
}

void show_publisher_card(qint64 publisher_id)
{
    // Stays alive until the end of the function, so it also covers the reads made by
    // show_publisher_lists. If say_if_base_held answers true, the function returns before any
    // label changes and the previous card remains.
    const BaseReading reading;
    if (say_if_base_held(reading, QStringLiteral("La fiche affichée n'a pas été relue.")))
        return;
    // An id without a record gives a default Editeur instead of an early return, so the previous
    // publisher's details are overwritten; fixed prefixes such as "Pays: " are still written.
    const Editeur publisher = read_publisher(publisher_id).value_or(Editeur{});
    tab.name->setText(publisher.nomediteur);
    tab.foundation_line->setText(QStringLiteral("fondée en:") + publisher.annefondation.toString());
    tab.founder_line->setText(QStringLiteral("par:") + publisher.fondateur);
    tab.country_line->setText(QStringLiteral("Pays: ") + publisher.pays);
    show_card_text(tab.notes, publisher.editeurnotes);
    tab.address1->setText(publisher.adresse1);
    tab.address2->setText(publisher.adresse2);
    tab.postal_code->setText(publisher.codepostal.toString());
    tab.town->setText(publisher.ville);
    show_publisher_lists(publisher_id);
}

void show_publisher_lists(qint64 publisher_id)
{
    // There is no BaseReading here; when show_publisher_card makes the call, its own is still
    // alive.
    set_record_rows(tab.published_books, books_of_publisher(publisher_id));
    // One line per pairing of author and co-author published here, ordered by surname.
    set_record_rows(tab.published_authors, authors_of_publisher(publisher_id));
}
