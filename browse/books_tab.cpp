#include "browse/books_tab.h"

#include "app/app_state.h"
#include "app/fonts_and_colours.h"
#include "app/main_window.h"
#include "app/pictures.h"
#include "browse/authors_tab.h"
#include "browse/card_controls.h"
#include "browse/publishers_tab.h"
#include "entry/images.h"
#include "loans/loan_state.h"
#include "loans/long_date.h"
#include "storage/catalogue_db.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

namespace {

BooksTab tab;

QLabel* make_detail_line(QWidget* page, int y, const QColor& colour)
{
    return make_value(page, 630, y, 150, 20, colour, 7);
}

// The book row as the card needs it: the columns of `livres` and the two names of its classification.
struct BookCardRow {
    QString titre;
    qint64 auteur = 0;
    qint64 edition = 0;
    QString sortie;
    QString isbn;
    QString note;
    QString resume;
    QByteArray image;
    qint64 rangement = 0;
    QString type;
    QString langue;
    qint64 souscategorie = 0;
    qint64 classement = 0;
    qint64 coauteur = 0;
    QString nomcate;
    QString nomsouscat;
};

BookCardRow read_book_card_row(qint64 book_id)
{
    BookCardRow row;
    QSqlQuery query;
    if (run_query(query,
                  QStringLiteral("SELECT titre, auteur, edition, sortie, isbn, note, resume, image, rangement, type, "
                                 "langue, souscategorie, classement, coauteur, nomcate, nomsouscat FROM livres "
                                 "INNER JOIN categories ON categories.idc=livres.categorie "
                                 "INNER JOIN souscategorie ON souscategorie.idsc=livres.souscategorie WHERE id=?"),
                  {book_id})
        && query.next()) {
        row.titre = query.value(0).toString();
        row.auteur = query.value(1).toLongLong();
        row.edition = query.value(2).toLongLong();
        row.sortie = query.value(3).toString();
        row.isbn = query.value(4).toString();
        row.note = query.value(5).toString();
        row.resume = query.value(6).toString();
        row.image = query.value(7).toByteArray();
        row.rangement = query.value(8).toLongLong();
        row.type = query.value(9).toString();
        row.langue = query.value(10).toString();
        row.souscategorie = query.value(11).toLongLong();
        row.classement = query.value(12).toLongLong();
        row.coauteur = query.value(13).toLongLong();
        row.nomcate = query.value(14).toString();
        row.nomsouscat = query.value(15).toString();
    }
    return row;
}

// "prenom nom" of an author, or nothing when there is no such row.
std::optional<QString> author_name(qint64 author_id)
{
    QSqlQuery query;
    if (run_query(query, QStringLiteral("SELECT prenom, nom FROM auteur WHERE id=?"), {author_id}) && query.next())
        return query.value(0).toString() + QLatin1Char(' ') + query.value(1).toString();
    return std::nullopt;
}

QString single_text(const QString& statement, qint64 id)
{
    QSqlQuery query;
    if (run_query(query, statement, {id}) && query.next())
        return query.value(0).toString();
    return {};
}

void show_loan_state(qint64 book_id)
{
    AppState& state = app_state();
    state.current_book = book_id;
    const qint64 loan = current_loan(book_id);
    QSqlQuery query;
    if (loan > 0 && run_query(query, QStringLiteral("SELECT pretnom, pretdateA FROM pret WHERE pretref=?"), {loan})
        && query.next()) {
        state.current_book_lent = true;
        state.current_borrower = query.value(0).toString();
        state.current_loan_start_date = query.value(1).toLongLong();
        tab.loan_banner->setText(QStringLiteral("Ce livre est actuellement prêté à ") + state.current_borrower
                                 + QStringLiteral(" depuis le ")
                                 + long_date_text(date_number_text(state.current_loan_start_date)));
        tab.loan_banner->show();
        main_window().lend_button->setIcon(QIcon(pictures().return_image));
        return;
    }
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
        apply_bottom_bar_rule();
        clear_selection(authors_tab().author_list);
        clear_selection(publishers_tab().publisher_list);
        show_book_card(id);
    });
    QObject::connect(tab.title_filter, &QLineEdit::textChanged, tab.title_filter,
                     [](const QString& text) { filter_books_by_title(text); });
}

QString book_reference(qint64 souscategorie, qint64 classement)
{
    return QString::number(souscategorie) + QLatin1Char('-') + QStringLiteral("%1").arg(classement, 4, 10, QLatin1Char('0'));
}

void filter_books_by_title(const QString& text)
{
    QSqlQuery query;
    if (!run_query(query, QStringLiteral("SELECT id, titre FROM livres WHERE titre LIKE ? ORDER BY titre"),
                   {text + QLatin1Char('%')}))
        return;
    fill_record_list(tab.book_list, query, [](const QSqlQuery& row) { return row.value(1).toString(); });
    apply_bottom_bar_rule();
}

void show_book_card(qint64 book_id)
{
    const BookCardRow book = read_book_card_row(book_id);
    tab.title->setText(book.titre);
    tab.title->setToolTip(book.titre);
    tab.release_line->setText(QStringLiteral("Sortie en ") + book.sortie);
    tab.resume->setPlainText(book.resume);
    tab.notes->setPlainText(book.note);
    tab.isbn_line->setText(QStringLiteral("Isbn: ") + book.isbn);
    tab.type_line->setText(QStringLiteral("Type: ") + book.type);
    tab.language_line->setText(QStringLiteral("langue: ") + book.langue);
    tab.reference_line->setText(book_reference(book.souscategorie, book.classement) + QStringLiteral(": ")
                                + book.nomcate + QLatin1Char('/') + book.nomsouscat);
    show_stored_image(tab.cover, book.image, pictures().default_cover);

    QString author_text = QStringLiteral("par ") + author_name(book.auteur).value_or(QStringLiteral(" "));
    if (const auto co_author = author_name(book.coauteur))
        author_text += QStringLiteral(" et ") + *co_author;
    tab.author_line->setText(author_text);
    tab.publisher_line->setText(
        QStringLiteral("Edition: ") + single_text(QStringLiteral("SELECT nomediteur FROM editeur WHERE id=?"), book.edition));

    // The Authors and Publishers tabs follow the book being looked at.
    if (main_window().tab_panel->currentIndex() == books_tab_index) {
        select_id(publishers_tab().publisher_list, book.edition);
        show_publisher_card(PublisherTarget::publishers_tab, book.edition);
        select_id(authors_tab().author_list, book.auteur);
        show_author_card(AuthorTarget::authors_tab, book.auteur);
    }
    tab.place_line->setText(single_text(QStringLiteral("SELECT nom FROM rangement WHERE id=?"), book.rangement));
    show_loan_state(book_id);
}

void jump_to_record(const RecordList& target, const RecordList& source, int tab_index)
{
    if (!has_selection(source))
        return;
    const qint64 id = selected_id(source);
    select_id(target, id);
    if (tab_index == books_tab_index)
        show_book_card(id);
    else if (tab_index == authors_tab_index)
        show_author_card(AuthorTarget::authors_tab, id);
    else if (tab_index == publishers_tab_index)
        show_publisher_card(PublisherTarget::publishers_tab, id);
    main_window().tab_panel->setCurrentIndex(tab_index);
    apply_bottom_bar_rule();
    clear_selection(source);
}

void apply_bottom_bar_rule()
{
    MainWindow& w = main_window();
    if (!w.tab_panel || !tab.book_list.view)
        return;
    const bool enabled = w.tab_panel->currentIndex() == books_tab_index && has_selection(tab.book_list);
    w.modify_button->setEnabled(enabled);
    w.delete_button->setEnabled(enabled);
    w.lend_button->setEnabled(enabled);
}
