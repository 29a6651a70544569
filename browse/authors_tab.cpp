#include "browse/authors_tab.h"

#include "app/fonts_and_colours.h"
#include "app/main_window.h"
#include "app/pictures.h"
#include "browse/books_tab.h"
#include "browse/card_controls.h"
#include "entry/entry_window.h"
#include "entry/images.h"
#include "loans/long_date.h"
#include "storage/catalogue_db.h"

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

void show_on_authors_tab(const QSqlQuery& row, bool found, qint64 author_id)
{
    auto text = [&](int column) { return found ? row.value(column).toString() : QString(); };
    tab.name->setText(text(1) + QLatin1Char(' ') + text(0));
    tab.dates_line->setText(QLatin1Char('(') + long_date_text(text(2)) + QLatin1Char('-') + long_date_text(text(3))
                            + QLatin1Char(')'));
    tab.notes->setPlainText(text(4));
    tab.birthplace_line->setText(QStringLiteral("Né(e) à ") + text(7));
    tab.nationality_line->setText(QStringLiteral("Nationalité: ") + text(8));
    tab.biography->setPlainText(text(9));
    show_stored_image(tab.portrait, found ? row.value(6).toByteArray() : QByteArray(), pictures().default_portrait);

    clear_record_list(tab.written_books);
    QSqlQuery books;
    if (run_query(books, QStringLiteral("SELECT id, titre FROM livres WHERE auteur=? OR coauteur=? ORDER BY titre"),
                  {author_id, author_id}))
        fill_record_list(tab.written_books, books, [](const QSqlQuery& r) { return r.value(1).toString(); });
}

// Fills an author page of the entry window from the row, and links the page to it.
void show_on_entry_page(AuthorPage& page, const QSqlQuery& row, bool found)
{
    auto text = [&](int column) { return found ? row.value(column).toString() : QString(); };
    page.name->setText(text(0));
    page.first_name->setText(text(1));
    page.birth->setText(text(2));
    page.death->setText(text(3));
    page.notes->setPlainText(text(4));
    page.birthplace->setText(text(7));
    page.nationality->setText(text(8));
    page.biography->setPlainText(text(9));
    page.id_label->setText(text(5));
    page.id_label->show();
    page.name_caption->setText(QStringLiteral("Nom et réference"));
    show_stored_entry_image(page.portrait, found ? row.value(6).toByteArray() : QByteArray(), page.pending_portrait,
                            pictures().default_portrait);
}

} // namespace

AuthorsTab& authors_tab() { return tab; }

void build_authors_tab(QWidget* page)
{
    tab = AuthorsTab{};
    tab.emblem = make_stretched_picture(page, 25, 0, 100, 109);
    tab.emblem->setPixmap(pictures().default_portrait);
    tab.books_header = make_header(page, 235, 140, 145, 20, QStringLiteral("Livres écrits:"), colours::books_strip);
    tab.birthplace_line = make_author_value(page, 415, 180, 240, 20);
    tab.notes_bar = make_colour_bar(page, 395, 230, 20, 75, colours::authors_strip);
    tab.notes = make_editor(page, 415, 230, 240, 75, colours::authors, 5);
    tab.notes_header = make_header(page, 415, 210, 240, 20, QStringLiteral("Notes:"), colours::authors_strip);
    tab.dates_line = make_value(page, 130, 80, 645, 20, colours::authors, -1, QColor());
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
    on_user_selection(tab.author_list, [](qint64 id) { show_author_card(AuthorTarget::authors_tab, id); });
    QObject::connect(tab.author_filter, &QLineEdit::textChanged, tab.author_filter,
                     [](const QString& text) { filter_authors_by_name(text, tab.author_list); });
    on_user_selection(tab.written_books,
                      [](qint64) { jump_to_record(books_tab().book_list, tab.written_books, books_tab_index); });
}

void filter_authors_by_name(const QString& text, const RecordList& target)
{
    QSqlQuery query;
    if (!run_query(query, QStringLiteral("SELECT id, nom, prenom FROM auteur WHERE nom LIKE ? ORDER BY nom"),
                   {text + QLatin1Char('%')}))
        return;
    fill_record_list(target, query, [](const QSqlQuery& row) {
        return row.value(1).toString() + QLatin1Char(' ') + row.value(2).toString();
    });
}

void show_author_card(AuthorTarget target, qint64 author_id)
{
    QSqlQuery row;
    if (!run_query(row, QStringLiteral("SELECT nom, prenom, naissance, mort, notes, id, image, lieudenaissance, "
                                       "nationalite, biographie FROM auteur WHERE id=?"),
                   {author_id}))
        return;
    const bool found = row.next();
    if (target == AuthorTarget::authors_tab)
        show_on_authors_tab(row, found, author_id);
    else
        show_on_entry_page(target == AuthorTarget::entry_author ? entry_window().author : entry_window().co_author, row,
                           found);
}
