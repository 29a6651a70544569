/*
 * Shows the card of one book and keeps the rest of the window in step with it. show_book_card
 * reads the record, fills the labels, selects the book's publisher and author in their tabs and
 * ends with the loan state, which it also stores in the shared AppState. The cards of those two
 * tabs can be put off: follow_in_other_tabs notes the ids and show_followed_cards uses them once.
 * Moves between tabs go through jump_to_record and open_book_card, which finish by setting the
 * bottom buttons again.
 */
#include "browse/books_tab.h"

#include "ui/long_text.h"
#include "catalogue/base.h"
#include "ui/busy.h"
#include "ui/app_state.h"
#include "ui/fonts_and_colours.h"
#include "ui/main_frame.h"
#include "ui/pictures.h"
#include "browse/authors_tab.h"
#include "ui/card_controls.h"
#include "browse/publishers_tab.h"
#include "ui/images.h"
#include "catalogue/cards.h"
#include "catalogue/loans.h"
#include "catalogue/long_date.h"

#include <QTextDocument>
#include <optional>
#include <utility>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

namespace {

BooksTab tab;

// Fixes all but the height on the page and the colour; callers step y by 20 to stack the lines
// without a gap.
QLabel* make_detail_line(QWidget* page, int y, const QColor& colour)
{
    return make_value(page, 630, y, 150, 20, colour, 7);
}

// Puts the loan of the book in three places that must agree: AppState, the banner and the icon of
// the lend button.
void show_loan_state(qint64 book_id)
{
    AppState& state = app_state();
    state.current_book = book_id;
    if (const std::optional<OpenLoan> loan = open_loan_of(book_id)) {
        state.current_book_lent = true;
        state.current_borrower = loan->borrower;
        state.current_loan_start_date = loan->start;
        // The start is held as a number, so it becomes a date text first and then the long form
        // shown to the reader.
        tab.loan_banner->setText(QStringLiteral("Ce livre est actuellement prêté à ") + state.current_borrower
                                 + QStringLiteral(" depuis le ")
                                 + long_date_text(date_number_text(state.current_loan_start_date)));
        tab.loan_banner->show();
        main_window().lend_button->setIcon(QIcon(pictures().return_image));
        return;
    }
    // The borrower and start date of an earlier book are left in place, so they mean something
    // only while current_book_lent is true.
    state.current_book_lent = false;
    tab.loan_banner->hide();
    tab.loan_banner->clear();
    main_window().lend_button->setIcon(QIcon(pictures().lend_image));
}

} // namespace

BooksTab& books_tab() { return tab; }

void build_books_tab(QWidget* page)
{
    tab = BooksTab{};
    tab.loan_banner = make_value(page, 145, 0, 625, 20, colours::warning, 0, QColor());
    tab.loan_banner->setFrameShape(QFrame::Box);
    // Hidden until show_loan_state finds an open loan.
    tab.loan_banner->hide();
    tab.author_line = make_value(page, 135, 80, 650, 20, colours::authors, 1, QColor());
    tab.list_bar = make_colour_bar(page, 5, 120, 20, 335, colours::books);
    tab.book_list = make_record_list(page, 25, 120, 175, 310);
    set_text_colour(tab.book_list.view, colours::books);
    set_background_colour(tab.book_list.view, colours::light_grey);
    tab.title_bar = make_colour_bar(page, 140, 25, 20, 50, colours::books);
    tab.title = make_value(page, 160, 25, 615, 50, colours::books, 2);
    tab.cover_frame = make_frame(page, 665, 100, 110, 160);
    tab.cover = make_stretched_picture(page, 670, 120, 100, 135);
    tab.cover->setPixmap(pictures().default_cover);
    tab.title_filter = make_filter_field(page, 25, 430, 175, 25, colours::books, colours::filter_grey);
    tab.resume = make_editor(page, 235, 160, 330, 100, colours::books, 3);
    tab.resume_header = make_header(page, 235, 140, 330, 20, QStringLiteral("Résumé:"), colours::books_strip);
    tab.emblem = make_stretched_picture(page, 25, 0, 100, 109);
    tab.emblem->setPixmap(pictures().default_cover);
    tab.reference_bar = make_colour_bar(page, 215, 430, 20, 25, colours::books_strip);
    tab.place_bar = make_colour_bar(page, 610, 430, 20, 24, colours::books_strip);
    tab.place_line = make_value(page, 630, 430, 150, 25, colours::books, 5);
    tab.resume_bar = make_colour_bar(page, 215, 160, 20, 100, colours::books_strip);
    tab.isbn_line = make_value(page, 630, 370, 150, 20, colours::books, 6);
    // Covers five lines of 20, from the publisher at 290 to the ISBN, which ends at 390.
    tab.details_bar = make_colour_bar(page, 610, 290, 20, 100, colours::books_strip);
    tab.details_header = make_header(page, 630, 270, 150, 20, QStringLiteral("Détail:"), colours::books_strip);
    tab.publisher_line = make_detail_line(page, 290, colours::publisher_line);
    tab.release_line = make_detail_line(page, 310, colours::books);
    tab.type_line = make_detail_line(page, 330, colours::books);
    tab.language_line = make_detail_line(page, 350, colours::books);
    tab.notes_bar = make_colour_bar(page, 215, 300, 20, 100, colours::books_strip);
    tab.notes_bar->setEnabled(false);
    tab.notes_header = make_header(page, 235, 280, 330, 20, QStringLiteral("Notes:"), colours::books_strip);
    tab.notes = make_editor(page, 235, 300, 330, 100, colours::books, 3);
    tab.place_header = make_header(page, 630, 410, 150, 20, QStringLiteral("Rangement:"), colours::books_strip);
    tab.reference_line = make_value(page, 235, 430, 330, 25, colours::categories, 8);
    tab.reference_header = make_header(page, 235, 410, 330, 20, QStringLiteral("Reference:"), colours::books_strip);

    on_user_selection(tab.book_list, [](qint64 id) {
        // The order matters: the other tabs are cleared first, then show_book_card selects this
        // book's author and publisher there. Clearing afterwards would undo that.
        apply_bottom_bar_rule();
        clear_selection(authors_tab().author_list);
        clear_selection(publishers_tab().publisher_list);
        show_book_card(id);
    });
    QObject::connect(tab.title_filter, &QLineEdit::textChanged, tab.title_filter,
                     [](const QString& text) { filter_books_by_title(text); });
}

void filter_books_by_title(const QString& text)
{
    // New rows can take the selected book away, so the buttons that act on it are set again right
    // after.
    set_record_rows(tab.book_list, books_with_title_prefix(text));
    apply_bottom_bar_rule();
}

namespace {
// The cards the Authors and Publishers tabs are still to show: their lists of books need the indexes
// a base made elsewhere is still being given.
std::optional<std::pair<qint64, qint64>> followed_later;
} // namespace

void follow_in_other_tabs(qint64 publisher, qint64 author)
{
    // Replaces a pair still waiting, so after several books only the last one viewed is followed.
    followed_later = {publisher, author};
    // While the preparation runs the pair just stays here, and show_followed_cards has to be
    // called once it is over.
    if (!base_preparation_underway())
        show_followed_cards();
}

void show_followed_cards()
{
    // The pair is taken out before the cards are shown, so a second call finds nothing and does
    // nothing.
    if (const std::optional<std::pair<qint64, qint64>> later = std::exchange(followed_later, std::nullopt)) {
        show_publisher_card(later->first);
        show_author_card(later->second);
    }
}

// Deleting a book calls this with 0 to put away the card of the book that is gone.
void show_book_card(qint64 book_id)
{
    // Still held when the author and publisher cards are shown from here, and show_author_card
    // opens a reading of its own, so readings have to be able to nest.
    const BaseReading reading;
    // Leaving here also skips show_loan_state, so the old card and the old current book stay
    // together.
    if (say_if_base_held(reading, QStringLiteral("La fiche affichée n'a pas été relue.")))
        return;
    const BookCard card = read_book_card(book_id);
    const Livre& book = card.book;
    tab.title->setText(book.titre);
    tab.title->setToolTip(Qt::convertFromPlainText(book.titre, Qt::WhiteSpaceNormal)); // a tool tip guesses rich text otherwise
    tab.release_line->setText(QStringLiteral("Sortie en ") + card.sortie);
    show_card_text(tab.resume, book.resume);
    show_card_text(tab.notes, book.note);
    tab.isbn_line->setText(QStringLiteral("Isbn: ") + book.isbn);
    tab.type_line->setText(QStringLiteral("Type: ") + book.type);
    tab.language_line->setText(QStringLiteral("langue: ") + book.langue);
    tab.reference_line->setText(book_reference(book.souscategorie, book.classement) + QStringLiteral(": ") + card.nomcate
                                + QLatin1Char('/') + card.nomsouscat);
    show_stored_image(tab.cover, book.image, pictures().default_cover);

    // Without an author a space takes the name's place. With both people the line reads "par A et
    // B".
    QString author_text = QStringLiteral("par ") + card.author_name.value_or(QStringLiteral(" "));
    if (card.co_author_name)
        author_text += QStringLiteral(" et ") + *card.co_author_name;
    tab.author_line->setText(author_text);
    tab.publisher_line->setText(QStringLiteral("Edition: ") + card.publisher_name);

    // The Authors and Publishers tabs follow the book being looked at.
    if (main_window().tab_panel->currentIndex() == books_tab_index) {
        // Moving the selection does not fill the cards; follow_in_other_tabs does that, now or
        // later.
        select_id(publishers_tab().publisher_list, book.edition);
        select_id(authors_tab().author_list, book.auteur);
        follow_in_other_tabs(book.edition, book.auteur);
    }
    tab.place_line->setText(card.place_name);
    // Called with the id that was asked for, which becomes the current book in AppState.
    show_loan_state(book_id);
}

// Opens in another tab the record selected in source. The target list is not used for the books
// tab, since open_book_card works on that tab's own list.
void jump_to_record(const RecordList& target, const RecordList& source, int tab_index)
{
    if (!has_selection(source))
        return;
    // Read before source is cleared, as the id comes from its selection.
    const qint64 id = selected_id(source);
    if (tab_index == books_tab_index) {
        open_book_card(id);
        clear_selection(source);
        return;
    }
    // Selects the row in the target list; the card is then filled separately for the two tabs that
    // have one here.
    select_id(target, id);
    if (tab_index == authors_tab_index)
        show_author_card(id);
    else if (tab_index == publishers_tab_index)
        show_publisher_card(id);
    main_window().tab_panel->setCurrentIndex(tab_index);
    // Comes after the tab change because the rule looks at the tab now in front.
    apply_bottom_bar_rule();
    clear_selection(source);
}

void open_book_card(qint64 id)
{
    // A book the title filter hides: the filter goes, so the selection and the card agree.
    if (tab.book_list.model->last_row_of(id) < 0)
        tab.title_filter->clear();
    // Clearing the filter above runs filter_books_by_title at once through textChanged, so by now
    // the list has its new rows and the book can be found.
    select_id(tab.book_list, id);
    // Shown before the tab changes: on a jump from the authors tab that tab is still in front, so
    // show_book_card leaves its selection and card alone.
    show_book_card(id);
    main_window().tab_panel->setCurrentIndex(books_tab_index);
    apply_bottom_bar_rule();
}

// The modify, delete and lend buttons act on the selected book, so they work only with the books
// tab in front and a book selected there.
void apply_bottom_bar_rule()
{
    MainWindow& w = main_window();
    // Either side may not be built yet when this is called; the view is null until build_books_tab
    // has run.
    if (!w.tab_panel || !tab.book_list.view)
        return;
    const bool enabled = w.tab_panel->currentIndex() == books_tab_index && has_selection(tab.book_list);
    w.modify_button->setEnabled(enabled);
    w.delete_button->setEnabled(enabled);
    w.lend_button->setEnabled(enabled);
}
