/*
 * Lays out the authors page and fills it from the base. build_authors_tab creates the controls and
 * keeps them in one shared AuthorsTab, which the other tabs reach through authors_tab(), so it has
 * to run before anything touches the card. Typing in the filter replaces the rows of the list,
 * picking an author reads the record into the card along with its books, and picking one of those
 * books leads to the books tab.
 */
#include "browse/authors_tab.h"

#include "ui/long_text.h"
#include "catalogue/base.h"
#include "ui/busy.h"
#include "ui/fonts_and_colours.h"
#include "ui/main_frame.h"
#include "ui/pictures.h"
#include "browse/books_tab.h"
#include "ui/card_controls.h"
#include "ui/images.h"
#include "catalogue/long_date.h"
#include "catalogue/cards.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>

namespace {

AuthorsTab tab;

QLabel* make_author_value(QWidget* page, int x, int y, int w, int h)
{
    return make_value(page, x, y, w, h, colours::authors, 5);
}

} // namespace

AuthorsTab& authors_tab() { return tab; }

void build_authors_tab(QWidget* page)
{
    // Starts again from null pointers; widgets of an earlier build are forgotten here, not
    // deleted.
    tab = AuthorsTab{};
    tab.emblem = make_stretched_picture(page, 25, 0, 100, 109);
    tab.emblem->setPixmap(pictures().default_portrait);
    tab.books_header = make_header(page, 235, 140, 145, 20, QStringLiteral("Livres écrits:"), colours::books_strip);
    tab.birthplace_line = make_author_value(page, 415, 180, 240, 20);
    tab.notes_bar = make_colour_bar(page, 395, 230, 20, 75, colours::authors_strip);
    tab.notes = make_editor(page, 415, 230, 240, 75, colours::authors, 5);
    tab.notes_header = make_header(page, 415, 210, 240, 20, QStringLiteral("Notes:"), colours::authors_strip);
    tab.dates_line = make_value(page, 130, 80, 645, 20, colours::authors, -1, QColor());
    // Runs beside both the list and the filter under it: 310 + 25 = 335.
    tab.list_bar = make_colour_bar(page, 5, 120, 20, 335, colours::authors);
    tab.author_list = make_record_list(page, 25, 120, 175, 310);
    set_text_colour(tab.author_list.view, colours::authors);
    set_background_colour(tab.author_list.view, colours::light_grey);
    tab.name_bar = make_colour_bar(page, 140, 25, 20, 50, colours::authors);
    tab.books_bar = make_colour_bar(page, 215, 160, 20, 295, colours::books);
    tab.name = make_value(page, 160, 25, 615, 50, colours::authors, 2);
    tab.written_books = make_record_list(page, 235, 160, 145, 295);
    set_text_colour(tab.written_books.view, colours::books);
    set_background_colour(tab.written_books.view, colours::light_grey);
    tab.author_filter = make_filter_field(page, 25, 430, 175, 25, colours::authors, colours::author_filter_grey);
    tab.portrait_frame = make_frame(page, 665, 100, 110, 160);
    tab.portrait = make_stretched_picture(page, 670, 130, 100, 135);
    tab.portrait->setPixmap(pictures().default_portrait);
    tab.biography_bar = make_colour_bar(page, 395, 340, 20, 115, colours::authors_strip);
    tab.biography_header = make_header(page, 415, 320, 360, 20, QStringLiteral("Biographie:"), colours::authors_strip);
    tab.biography = make_editor(page, 415, 340, 360, 115, colours::authors, 5);
    tab.nationality_line = make_author_value(page, 415, 160, 240, 20);
    tab.misc_header = make_header(page, 415, 140, 240, 20, QStringLiteral("Infos diverses:"), colours::authors_strip);
    tab.nationality_bar = make_colour_bar(page, 395, 160, 20, 40, colours::authors_strip);

    // The keyboard reads the page from left to right: the list and its filter, the books, the card.
    chain_tab_order({tab.author_list.view, tab.author_filter, tab.written_books.view, tab.notes, tab.biography});
    // Covers picks made by the user; code that moves the selection with select_id calls
    // show_author_card itself.
    on_user_selection(tab.author_list, [](qint64 id) { show_author_card(id); });
    QObject::connect(tab.author_filter, &QLineEdit::textChanged, tab.author_filter,
                     [](const QString& text) { filter_authors_by_name(text, tab.author_list); });
    // The id is ignored because jump_to_record reads the selection from the list. books_tab() is
    // looked up at the moment of the pick, so this page may be built before the books page.
    on_user_selection(tab.written_books,
                      [](qint64) { jump_to_record(books_tab().book_list, tab.written_books, books_tab_index); });
}

void filter_authors_by_name(const QString& text, const RecordList& target)
{
    set_record_rows(target, authors_with_name_prefix(text));
}

void show_author_card(qint64 author_id)
{
    // Stays alive to the end of the function, so the record and the list of books are read under
    // the same reading.
    const BaseReading reading;
    // Returns before any control is changed, so the previous card stays whole instead of being
    // half replaced.
    if (say_if_base_held(reading, QStringLiteral("La fiche affichée n'a pas été relue.")))
        return;
    // An unknown id gives a blank record, and the same lines below then empty the card; the name
    // becomes a single space.
    const Auteur author = read_author(author_id).value_or(Auteur{});
    tab.name->setText(author.prenom + QLatin1Char(' ') + author.nom);
    tab.dates_line->setText(QLatin1Char('(') + long_date_text(author.naissance) + QLatin1Char('-') + long_date_text(author.mort)
                            + QLatin1Char(')'));
    show_card_text(tab.notes, author.notes);
    tab.birthplace_line->setText(QStringLiteral("Né(e) à ") + author.lieudenaissance);
    tab.nationality_line->setText(QStringLiteral("Nationalité: ") + author.nationalite);
    show_card_text(tab.biography, author.biographie);
    // The default portrait is handed over as the picture to fall back on.
    show_stored_image(tab.portrait, author.image, pictures().default_portrait);
    set_record_rows(tab.written_books, books_of_author(author_id));
}
