/*
 * Builds the form in which a book is entered or changed, fills it from a stored or an imported
 * book, and empties it again. Its widgets and pending images sit in one global struct, which the
 * signal handlers use directly or by reference. Opening the form ends by storing a copy of its
 * texts and images, and may_close_entry_window compares the form with that copy to decide whether
 * to ask about unsaved work. Names and the ISBN set by the program fire the same textChanged
 * handlers as typing. build_entry_window has to run before the form is opened.
 */
#include "entry/entry_window.h"
#include "catalogue/isbn.h"
#include "formats/import_books.h"
#include "ui/long_text.h"

#include "browse/authors_tab.h"
#include "browse/books_tab.h"
#include "browse/publishers_tab.h"
#include "catalogue/cards.h"
#include "entry/save_entry.h"
#include "platform/dialogs.h"
#include "ui/card_controls.h"
#include "ui/fonts_and_colours.h"
#include "ui/images.h"
#include "ui/main_frame.h"
#include "ui/pictures.h"

#include <QComboBox>
#include <limits>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

namespace {

// The handlers connected below keep references to its author pages, so it is emptied and refilled
// in place. Its pointers are null before the window is built and after it is released.
EntryWindow entry;
// Both copies are written by remember_opened_form and mean nothing until the form has been opened
// once.
QStringList opened_form;
QList<QByteArray> opened_images;

// What the user can change in the form, to tell whether anything changed since it opened.
QStringList form_texts()
{
    QStringList texts;
    // The search goes down into the tab pages, so the author, co-author and publisher fields are
    // compared as well. The ids and the reference are labels and do not count.
    for (const QLineEdit* field : entry.window->findChildren<QLineEdit*>())
        texts << field->text();
    for (const QPlainTextEdit* area : entry.window->findChildren<QPlainTextEdit*>())
        texts << area->toPlainText();
    // A choice is kept by its position, with -1 when nothing is chosen.
    for (const QComboBox* choice : entry.window->findChildren<QComboBox*>())
        texts << QString::number(choice->currentIndex());
    return texts;
}

QList<QByteArray> form_images()
{
    QList<QByteArray> images;
    // An unset image becomes an empty array, so the list has three entries in a fixed order:
    // cover, author, co-author.
    for (const PendingImage* image : {&entry.pending_cover, &entry.author.pending_portrait, &entry.co_author.pending_portrait})
        images << image->value_or(QByteArray());
    return images;
}

// Has to run after the program has filled the form: whatever is set later counts as a change made
// by the user.
void remember_opened_form()
{
    opened_form = form_texts();
    opened_images = form_images();
}


QLabel* caption(QWidget* parent, const QString& text, int x, int y, int w, int h, const QColor& colour)
{
    auto* label = new QLabel(text, parent);
    label->setGeometry(x, y, w, h);
    // An invalid colour, as passed for "Ref:", leaves the label in the colour it inherits.
    if (colour.isValid())
        set_text_colour(label, colour);
    return label;
}

// Letters typed or pasted become capitals as they go in, so the field keeps its undo history;
// text set by the program is shown as stored.
struct CapitalsWhileTyping final : QObject {
    using QObject::QObject;
    // Returning true keeps the original event from the field, false lets it through. The casts to
    // QLineEdit hold because field() installs this filter on line edits alone.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* line = static_cast<QLineEdit*>(watched);
        auto* key = static_cast<QKeyEvent*>(event);
        // Pasting is caught before the test on letters, because the key event does not carry the
        // clipboard's text. insert() replaces the selection, as a normal paste does.
        if (key->matches(QKeySequence::Paste)) {
            line->insert(QGuiApplication::clipboard()->text().toUpper());
            return true;
        }
        const QString upper = key->text().toUpper();
        // Keys without text, such as the arrows, and letters that are already capitals go on to
        // the field unchanged.
        if (upper == key->text())
            return false;
        // The replacement event passes through this filter too. For a typed "é" the first pass
        // sends "É"; on the second pass the text equals its capitals, so the filter returns false
        // and the field takes the letter. That ends the recursion.
        QKeyEvent capital(key->type(), key->key(), key->modifiers(), upper, key->isAutoRepeat(), key->count());
        QCoreApplication::sendEvent(line, &capital);
        return true;
    }
};

QLineEdit* field(QWidget* parent, int x, int y, int w, int h, const QColor& colour, bool upper_case = false)
{
    auto* line = new QLineEdit(parent);
    line->setGeometry(x, y, w, h);
    // Nothing pasted is cut short silently (the default limit is 32,767 characters).
    line->setMaxLength(std::numeric_limits<int>::max());
    set_text_colour(line, colour);
    set_background_colour(line, colours::light_grey);
    if (upper_case) {
        // The field is the filter's parent, so the filter is deleted with it.
        line->installEventFilter(new CapitalsWhileTyping(line));
        // Other ways in (a menu's paste, a drop) are turned to capitals afterwards.
        QObject::connect(line, &QLineEdit::textEdited, line, [line](const QString& text) {
            // textEdited is sent for the user's edits and not for setText, so a stored title in
            // small letters stays as it is, and the setText below does not call this handler
            // again.
            const QString upper = text.toUpper();
            if (upper == text)
                return;
            // setText moves the cursor to the end, which would throw the user out of the middle of
            // a word being edited.
            const int cursor = line->cursorPosition();
            line->setText(upper);
            line->setCursorPosition(cursor);
        });
    }
    return line;
}

QFrame* frame(QWidget* parent, int x, int y, int w, int h)
{
    auto* box = new QFrame(parent);
    box->setGeometry(x, y, w, h);
    box->setFrameShape(QFrame::Box);
    box->setFrameShadow(QFrame::Sunken);
    return box;
}

QPlainTextEdit* area(QWidget* parent, int x, int y, int w, int h, const QColor& colour)
{
    auto* text = new QPlainTextEdit(parent);
    text->setGeometry(x, y, w, h);
    text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Tab goes on to the next field, as in every other field of the form.
    text->setTabChangesFocus(true);
    set_text_colour(text, colour);
    set_background_colour(text, colours::light_grey);
    return text;
}

QLabel* id_label(QWidget* parent, int x, int y, int w, int h, const QColor& colour = QColor())
{
    auto* label = new QLabel(parent);
    label->setGeometry(x, y, w, h);
    label->setFrameShape(QFrame::Box);
    label->setAlignment(Qt::AlignCenter);
    if (colour.isValid())
        set_text_colour(label, colour);
    // Starts hidden: the functions that load a record show the label, and the reset functions hide
    // it again.
    label->hide();
    return label;
}

QLabel* picture_control(QWidget* parent, int x, int y, const QPixmap& picture)
{
    QLabel* view = make_stretched_picture(parent, x, y, 100, 135);
    view->setFrameShape(QFrame::Panel);
    view->setFrameShadow(QFrame::Sunken);
    view->setPixmap(picture);
    return view;
}

RecordList pick_list(QWidget* page, int x, int y, int w, int h, const QColor& colour)
{
    RecordList list = make_record_list(page, x, y, w, h);
    set_text_colour(list.view, colour);
    set_background_colour(list.view, colours::light_grey);
    return list;
}

// Fills an author page from the author's row and links the page to it.
void show_author_on_entry_page(AuthorPage& page, qint64 author_id)
{
    const std::optional<Auteur> found = read_author(author_id);
    // A missing row gives an empty record, so the fields are blanked instead of keeping the
    // previous author's texts, and the id label is shown without a number.
    const Auteur author = found.value_or(Auteur{});
    // Fires the name's textChanged handler, which clears the pick list and filters it by this
    // name, even when the call comes from a pick in that same list. The id was passed by value, so
    // the row it came from is no longer needed.
    page.name->setText(author.nom);
    page.first_name->setText(author.prenom);
    page.birth->setText(author.naissance);
    page.death->setText(author.mort);
    show_whole_text(page.notes, author.notes);
    page.birthplace->setText(author.lieudenaissance);
    page.nationality->setText(author.nationalite);
    show_whole_text(page.biography, author.biographie);
    page.id_label->setText(found ? QString::number(author.id) : QString());
    page.id_label->show();
    page.name_caption->setText(QStringLiteral("Nom et réference"));
    show_stored_entry_image(page.portrait, author.image, page.pending_portrait, pictures().default_portrait);
}

// Fills the publisher page from the publisher's row and links the page to it; the Publishers
// tab's two lists follow the pick, as they follow its own card.
void show_publisher_on_entry_page(qint64 publisher_id)
{
    const std::optional<Editeur> found = read_publisher(publisher_id);
    const Editeur publisher = found.value_or(Editeur{});
    PublisherPage& page = entry.publisher;
    // As on the author pages, setting the name filters the pick list again.
    page.name->setText(publisher.nomediteur);
    page.foundation_year->setText(publisher.annefondation.toString());
    page.founder->setText(publisher.fondateur);
    page.country->setText(publisher.pays);
    show_whole_text(page.notes, publisher.editeurnotes);
    page.id_label->setText(found ? QString::number(publisher.id) : QString());
    page.id_label->show();
    page.address1->setText(publisher.adresse1);
    page.address2->setText(publisher.adresse2);
    page.postal_code->setText(publisher.codepostal.toString());
    page.city->setText(publisher.ville);
    page.name_caption->setText(QStringLiteral("Editeur et reference"));
    show_publisher_lists(publisher_id);
}

// Runs twice, for the author and the co-author. The handlers capture p by reference, so it has to
// outlive the widgets; both pages are members of the global entry, which does.
void build_author_page(AuthorPage& p, QWidget* page)
{
    const QColor c = colours::authors;
    p.page = page;
    p.name_caption = caption(page, QStringLiteral("Nom:"), 20, 0, 140, 20, c);
    p.name = field(page, 20, 20, 190, 19, c);
    p.id_label = id_label(page, 170, 20, 40, 17, c);
    p.first_name_caption = caption(page, QStringLiteral("Prénom:"), 20, 39, 160, 20, c);
    p.first_name = field(page, 20, 60, 190, 19, c);
    p.pick_caption = caption(page, QStringLiteral("Listes des auteurs:"), 20, 79, 190, 20, c);
    p.colour_bar = make_colour_bar(page, 5, 105, 20, 140, c);
    p.pick_list = pick_list(page, 25, 105, 190, 140, c);
    p.birth_caption = caption(page, QStringLiteral("Naissance:"), 230, 0, 160, 20, c);
    p.birth = field(page, 230, 20, 160, 19, c);
    p.birthplace_caption = caption(page, QStringLiteral("Lieu de naissance:"), 230, 39, 160, 20, c);
    p.birthplace = field(page, 230, 60, 160, 19, c);
    p.death_caption = caption(page, QStringLiteral("Mort:"), 400, 0, 160, 20, c);
    p.death = field(page, 400, 20, 160, 19, c);
    p.nationality_caption = caption(page, QStringLiteral("Nationalité:"), 400, 39, 160, 20, c);
    p.nationality = field(page, 400, 59, 160, 21, c);
    p.biography_caption = caption(page, QStringLiteral("Biographie:"), 230, 89, 130, 20, c);
    p.biography_frame = frame(page, 230, 119, 270, 130);
    p.biography = area(page, 240, 129, 250, 110, c);
    p.notes_caption = caption(page, QStringLiteral("Notes:"), 510, 159, 90, 20, c);
    p.notes_frame = frame(page, 510, 184, 260, 65);
    p.notes = area(page, 520, 194, 240, 45, c);
    p.portrait = picture_control(page, 640, 0, pictures().default_portrait);
    p.choose_portrait = make_button(page, QStringLiteral("Choix image"), 640, 135, 100, 20);
    p.remove_portrait = make_button(page, QStringLiteral("Enlever l'image"), 640, 155, 100, 20);

    // textChanged, unlike textEdited, is also sent when the program sets the name, so the list
    // follows a loaded author. An empty name leaves the list empty and starts no search.
    QObject::connect(p.name, &QLineEdit::textChanged, p.name, [&p](const QString& text) {
        clear_record_list(p.pick_list);
        if (!text.isEmpty())
            filter_authors_by_name(text, p.pick_list);
    });
    on_user_selection(p.pick_list, [&p](qint64 id) { show_author_on_entry_page(p, id); });
    QObject::connect(p.choose_portrait, &QPushButton::clicked, p.choose_portrait,
                     [&p] { choose_image(p.portrait, p.pending_portrait); });
    QObject::connect(p.remove_portrait, &QPushButton::clicked, p.remove_portrait,
                     [&p] { remove_image(p.portrait, p.pending_portrait, pictures().default_portrait); });
}

void build_publisher_page(PublisherPage& p, QWidget* page)
{
    const QColor c = colours::publishers;
    p.page = page;
    p.name_caption = caption(page, QStringLiteral("Nom de la maison d'edition"), 220, 10, 190, 20, c);
    p.name = field(page, 220, 34, 340, 20, c);
    p.id_label = id_label(page, 530, 34, 30, 19, c);
    p.colour_bar = make_colour_bar(page, 5, 15, 20, 225, c);
    p.pick_list = pick_list(page, 25, 15, 180, 225, c);
    p.address_caption = caption(page, QStringLiteral("adresse:"), 370, 80, 190, 20, c);
    p.address1 = field(page, 370, 100, 190, 20, c);
    p.address2 = field(page, 370, 120, 190, 20, c);
    p.postal_code_caption = caption(page, QStringLiteral("code postal:"), 370, 150, 80, 20, c);
    p.postal_code = field(page, 370, 170, 80, 20, c);
    p.city_caption = caption(page, QStringLiteral("ville:"), 460, 150, 100, 20, c);
    p.city = field(page, 460, 170, 100, 20, c);
    p.foundation_caption = caption(page, QStringLiteral("Fonder en (année):"), 210, 140, 140, 20, c);
    p.foundation_year = field(page, 210, 164, 140, 20, c);
    p.founder_caption = caption(page, QStringLiteral("fonder par:"), 210, 200, 140, 20, c);
    p.founder = field(page, 210, 224, 140, 20, c);
    p.country_caption = caption(page, QStringLiteral("pays:"), 370, 200, 190, 20, c);
    p.country = field(page, 370, 224, 190, 20, c);
    p.notes_caption = caption(page, QStringLiteral("Notes:"), 570, 0, 180, 20, c);
    p.notes_frame = frame(page, 570, 30, 205, 215);
    p.notes = area(page, 575, 35, 195, 205, c);

    QObject::connect(p.name, &QLineEdit::textChanged, p.name, [&p](const QString& text) {
        clear_record_list(p.pick_list);
        if (!text.isEmpty())
            filter_publishers_by_name(text, p.pick_list);
    });
    // The handler takes no page, since show_publisher_on_entry_page writes to entry.publisher
    // itself. For that reason p has to be that page.
    on_user_selection(p.pick_list, [](qint64 id) { show_publisher_on_entry_page(id); });
}

QComboBox* choice(QWidget* parent, int x, int y, int w, int h)
{
    auto* combo = new QComboBox(parent);
    combo->setGeometry(x, y, w, h);
    return combo;
}

// findData gives -1 for an id that is not in the list, and index -1 shows no choice. A book whose
// category is not listed therefore opens with none chosen, not with the one shown before.
void select_data(QComboBox* combo, qint64 data) { combo->setCurrentIndex(combo->findData(data)); }

void clear_fields(std::initializer_list<QWidget*> fields, const QColor& colour)
{
    for (QWidget* f : fields) {
        // qobject_cast gives null for a widget of another class, so each kind is cleared by its
        // own method. A widget that is neither kind would just be coloured.
        if (auto* line = qobject_cast<QLineEdit*>(f))
            line->clear();
        else if (auto* text = qobject_cast<QPlainTextEdit*>(f))
            text->clear();
        // The colour comes after the clearing: emptying the ISBN runs mark_isbn_check_digit, which
        // may set a colour itself, and the one given here has to be the last applied.
        set_text_colour(f, colour);
    }
}

// Resets what is shown, not the pending portrait, which reset_entry_form handles. Clearing a name
// that was not already empty also empties the pick list through its textChanged handler.
void reset_author_page(AuthorPage& p)
{
    clear_fields({p.name, p.first_name, p.birth, p.death, p.birthplace, p.nationality, p.biography, p.notes},
                 colours::authors);
    p.portrait->setPixmap(pictures().default_portrait);
    p.id_label->clear();
    p.id_label->hide();
}

} // namespace

// Hands out the one live struct and not a copy, so callers see the current widgets and pending
// images. The pointers are null until build_entry_window has run.
EntryWindow& entry_window() { return entry; }

namespace {

// The book's own fields: title, language, year, type, ISBN, résumé, notes, storage and category.
void build_book_fields(QWidget* w)
{
    const QColor books = colours::books;
    entry.title_caption = caption(w, QStringLiteral("Titre:"), 270, 10, 60, 20, books);
    entry.title = field(w, 330, 10, 340, 30, books, true);
    entry.language_caption = caption(w, QStringLiteral("Langue:"), 270, 50, 50, 20, books);
    entry.language = field(w, 270, 70, 100, 20, books, true);
    entry.year_caption = caption(w, QStringLiteral("Année de sortie:"), 390, 50, 110, 20, books);
    entry.year = field(w, 390, 70, 130, 20, books, true);
    entry.type_caption = caption(w, QStringLiteral("Type:"), 540, 50, 40, 20, books);
    entry.type = field(w, 540, 70, 130, 20, books, true);
    entry.isbn_caption = caption(w, QStringLiteral("ISBN:"), 270, 100, 50, 20, books);
    entry.isbn = field(w, 270, 120, 100, 20, books, true);
    // Loading a book fires this as well, so a stored ISBN is checked on opening and not just while
    // it is typed.
    QObject::connect(entry.isbn, &QLineEdit::textChanged, entry.isbn, [] { mark_isbn_check_digit(); });
    entry.resume_caption = caption(w, QStringLiteral("Résumé:"), 30, 140, 110, 20, books);
    entry.resume_frame = frame(w, 30, 160, 210, 130);
    entry.resume = area(w, 40, 170, 190, 110, books);
    entry.notes_caption = caption(w, QStringLiteral("Notes:"), 270, 140, 110, 20, books);
    entry.notes_frame = frame(w, 250, 160, 210, 130);
    entry.notes = area(w, 260, 170, 190, 110, books);
    entry.storage_caption = caption(w, QStringLiteral("Rangement:"), 470, 130, 110, 20, books);
    entry.storage_frame = frame(w, 465, 140, 205, 50);
    entry.storage_choice = choice(w, 480, 155, 180, 25);
    entry.category_caption = caption(w, QStringLiteral("Catégorie:"), 470, 200, 110, 20, colours::categories);
    entry.category_frame = frame(w, 470, 210, 320, 80);
    entry.category_choice = choice(w, 480, 230, 300, 25);
    entry.sub_category_choice = choice(w, 480, 260, 300, 25);
    // The captions sit on their frame's top line: the line stops under the text, as a group box title.
    for (QLabel* title : {entry.storage_caption, entry.category_caption}) {
        // The caption hides the frame's line with its own background: the storage caption spans y
        // 130 to 150 and the line runs at 140. Its width is cut to the text plus 4 pixels so the
        // line goes on beside it. raise() is needed because the frame was made after the caption
        // and would otherwise lie over it.
        title->setAutoFillBackground(true);
        title->resize(title->sizeHint().width() + 4, title->height());
        title->raise();
    }
}

// The buttons along the bottom: save, the four copies of the main window's (shown, not usable), cancel.
void build_entry_buttons(QWidget* w)
{
    const Pictures& art = pictures();
    entry.save_button = make_image_button(w, 10, 625, 110, 45, art.new_icon);
    entry.save_button->setAccessibleName(QStringLiteral("Enregistrer le livre"));
    entry.modify_copy = make_image_button(w, 130, 625, 110, 45, art.modify_icon);
    entry.delete_copy = make_image_button(w, 370, 625, 110, 45, art.delete_icon);
    entry.print_copy = make_image_button(w, 490, 625, 110, 45, art.print_icon);
    entry.loan_copy = make_image_button(w, 250, 625, 110, 45, art.small_icon);
    for (QPushButton* copy : {entry.modify_copy, entry.delete_copy, entry.print_copy, entry.loan_copy})
        copy->setEnabled(false);
    const std::pair<QPushButton*, const char*> tips[] = {{entry.save_button, "Enregistrer"}, {entry.modify_copy, "Modifier"},
                                                         {entry.loan_copy, "Prêter"},        {entry.delete_copy, "Supprimer"},
                                                         {entry.print_copy, "Imprimer"}};
    for (const auto& [button, tip] : tips)
        button->setToolTip(QString::fromUtf8(tip));
    entry.cancel_button = make_button(w, QStringLiteral("Annuler"), 640, 635, 150, 30);
    // Follows the positions from left to right (x = 10, 130, 250, 370, 490, 640) and not the order
    // of creation, in which the loan button comes after the print button.
    chain_tab_order({entry.save_button, entry.modify_copy, entry.loan_copy, entry.delete_copy, entry.print_copy,
                     entry.cancel_button});
}

void connect_entry_window()
{
    // activated is sent when the user picks an item, not when the program sets the index. Code
    // that selects a category therefore has to fill the sub-categories itself, as
    // open_new_entry_with and open_entry_for_book do.
    QObject::connect(entry.category_choice, &QComboBox::activated, entry.category_choice,
                     [] { fill_choice(entry.sub_category_choice, sub_category_rows(entry.category_choice->currentData().toLongLong())); });
    QObject::connect(entry.choose_cover, &QPushButton::clicked, entry.choose_cover,
                     [] { choose_image(entry.cover, entry.pending_cover); });
    QObject::connect(entry.remove_cover, &QPushButton::clicked, entry.remove_cover,
                     [] { remove_image(entry.cover, entry.pending_cover, pictures().default_cover); });
    QObject::connect(entry.save_button, &QPushButton::clicked, entry.save_button, [] { validate_and_save_entry(); });
    QObject::connect(entry.cancel_button, &QPushButton::clicked, entry.cancel_button, cancel_entry);
}

} // namespace

QWidget* build_entry_window(int x, int y, int width, int height)
{
    // Drops the pointers and pending images of an earlier window without deleting its widgets.
    // release_entry_window does the deleting and belongs before a second build.
    entry = EntryWindow{};
    // No parent owns this window, so release_entry_window has to delete it.
    auto* w = new QWidget(nullptr, Qt::Window);
    entry.window = w;
    w->setWindowTitle(QStringLiteral("Folian TOME: saisie"));
    w->move(x, y);
    // The user cannot resize it: it always takes the main window's size.
    w->setFixedSize(width, height);

    const Pictures& art = pictures();
    entry.large_logo = make_picture(w, 10, 0, 310, 160, art.large_logo);
    entry.large_logo->hide();
    entry.small_logo = make_picture(w, 10, 10, 260, 140, art.small_logo);
    entry.cover = picture_control(w, 690, 20, art.default_cover);
    build_book_fields(w);
    entry.choose_cover = make_button(w, QStringLiteral("Choix image"), 690, 160, 100, 20);
    entry.remove_cover = make_button(w, QStringLiteral("enlever l'image"), 690, 190, 100, 20);
    entry.book_id_label = id_label(w, 627, 13, 40, 25);
    entry.tab_panel = new QTabWidget(w);
    entry.tab_panel->setGeometry(10, 300, 790, 300);
    // The order matters: the pages are fetched below by position, 0 for the author, 1 for the
    // co-author and 2 for the publisher.
    for (const char* name : {"Auteur", "Co-Auteur", "Editeur"})
        entry.tab_panel->addTab(new QWidget, QString::fromUtf8(name));
    build_author_page(entry.author, entry.tab_panel->widget(0));
    build_author_page(entry.co_author, entry.tab_panel->widget(1));
    build_publisher_page(entry.publisher, entry.tab_panel->widget(2));
    entry.reference_caption = caption(w, QStringLiteral("Ref:"), 620, 605, 50, 20, QColor());
    entry.reference_value = id_label(w, 670, 605, 120, 20);
    // Made by id_label, which hides its label, but the reference box stays visible even when it is
    // empty.
    entry.reference_value->show();
    build_entry_buttons(w);
    // Comes after the builders because it connects widgets they create; on a pointer that is still
    // null nothing would be connected.
    connect_entry_window();
    w->hide();
    return w;
}

// The field's dynamic property "isbn_colour" holds the normal text colour and exists just while
// the warning colour is on, so it also serves as the flag for a marked field.
void mark_isbn_check_digit()
{
    QLineEdit* isbn = entry.isbn;
    const IsbnCheck check = check_isbn(isbn->text());
    // A text that check_isbn did not check is not wrong, so it is shown in the normal colour.
    const bool wrong = check.checked && !check.valid;
    const bool marked = isbn->property("isbn_colour").isValid();
    // The colour is saved on the change from right to wrong and not at each wrong text. If a
    // second wrong number saved it again, the warning colour would be stored as the normal one and
    // would stay after the number is put right.
    if (wrong && !marked) {
        isbn->setProperty("isbn_colour", isbn->palette().color(QPalette::Text));
        set_text_colour(isbn, isbn_warning_colour);
    } else if (!wrong && marked) {
        set_text_colour(isbn, isbn->property("isbn_colour").value<QColor>());
        // Setting an invalid QVariant removes a dynamic property, so the next call finds the field
        // unmarked.
        isbn->setProperty("isbn_colour", QVariant());
    }
    // Set at each call, even when the mark does not change, because the expected digit can differ
    // from one wrong number to the next.
    isbn->setToolTip(wrong ? QStringLiteral("Clé de contrôle attendue : %1").arg(check.expected) : QString());
}

void release_entry_window()
{
    // The child widgets and their connections go with the window, and deleting a null pointer does
    // nothing. The struct is emptied afterwards so that no pointer to a deleted widget is left.
    delete entry.window;
    entry = EntryWindow{};
}

void open_new_entry()
{
    // The form is shown as it stands, without a reset here, and then remembered, so later changes
    // alone count as unsaved.
    show_in_place_of_main_window(entry.window);
    remember_opened_form();
}

void open_new_entry_with(const ImportBook& book)
{
    // Needed first, because the cover, authors and choices below are set just when the book has
    // them. Without it those of the previous book would stay in the form.
    reset_entry_form();
    show_in_place_of_main_window(entry.window);
    entry.title->setText(book.titre);
    entry.year->setText(book.annee);
    entry.isbn->setText(book.isbn);
    entry.type->setText(book.type);
    entry.language->setText(book.langue);
    show_whole_text(entry.resume, book.resume);
    show_whole_text(entry.notes, book.note);
    if (!book.cover.isEmpty())
        show_stored_entry_image(entry.cover, book.cover, entry.pending_cover, pictures().default_cover);
    // Filed where the list said, when the base has those names: "10: ROMANS" is ROMANS.
    const auto select_named = [](QComboBox* choice, const QString& name) {
        // Takes the first item whose name matches. An empty name or one without a match changes
        // nothing, so storage and category keep the -1 set by the reset.
        for (int i = 0; i < choice->count(); ++i) {
            const QString text = choice->itemText(i);
            // Everything after the first ": " is the name, so "10: ROMANS: POCHE" gives "ROMANS:
            // POCHE". Storage items are compared whole, since a ": " there belongs to the name.
            const QString item_name = text.contains(QStringLiteral(": ")) && choice != entry.storage_choice
                ? text.section(QStringLiteral(": "), 1)
                : text;
            if (!name.isEmpty() && filing_key(item_name) == filing_key(name)) {
                choice->setCurrentIndex(i);
                return;
            }
        }
    };
    select_named(entry.storage_choice, book.rangement);
    select_named(entry.category_choice, book.categorie);
    // The sub-category items depend on the category, so they are filled, and one looked for, after
    // a category has been found.
    if (entry.category_choice->currentIndex() >= 0) {
        fill_choice(entry.sub_category_choice, sub_category_rows(entry.category_choice->currentData().toLongLong()));
        select_named(entry.sub_category_choice, book.souscategorie);
    }
    auto fill_author = [](AuthorPage& page, const QString& nom, const QString& prenom) {
        // An author already in the base is loaded with all fields and the id. Otherwise just the
        // two names are written, and the id label stays hidden from the reset.
        if (const std::optional<qint64> known = author_named(nom, prenom)) {
            show_author_on_entry_page(page, *known);
            return;
        }
        page.name->setText(nom);
        page.first_name->setText(prenom);
    };
    if (!book.nom.isEmpty())
        fill_author(entry.author, book.nom, book.prenom);
    if (!book.co_nom.isEmpty())
        fill_author(entry.co_author, book.co_nom, book.co_prenom);
    // An empty publisher name is not looked up. Both an empty and an unknown name end in the else
    // branch, where the name is written without an id.
    if (const std::optional<qint64> known = book.editeur.isEmpty() ? std::nullopt : publisher_named(book.editeur))
        show_publisher_on_entry_page(*known);
    else
        entry.publisher.name->setText(book.editeur);
    // Nothing is lost by leaving it unsaved: the book stays in the list it came from.
    remember_opened_form();
}

void open_entry_for_book()
{
    const qint64 book_id = selected_id(books_tab().book_list);
    const std::optional<Livre> found = read_book(book_id);
    // With no such book the function leaves before it touches the form, so the main window stays
    // in front.
    if (!found)
        return;
    const Livre& book = *found;
    entry.book_id_label->setText(QString::number(book_id));
    entry.book_id_label->show();
    show_in_place_of_main_window(entry.window);

    entry.title->setText(book.titre);
    entry.year->setText(book.sortie.toString());
    entry.isbn->setText(book.isbn);
    show_whole_text(entry.notes, book.note);
    entry.type->setText(book.type);
    entry.language->setText(book.langue);
    show_whole_text(entry.resume, book.resume);
    entry.reference_value->setText(book_reference(book.souscategorie, book.classement));
    select_data(entry.storage_choice, book.rangement);
    select_data(entry.category_choice, book.categorie);
    show_stored_entry_image(entry.cover, book.image, entry.pending_cover, pictures().default_cover);

    // Has to stand between the two selections: it reads the category chosen above, and the
    // sub-category can be found only once its items are in the list. With no category chosen,
    // currentData converts to 0 and the rows for 0 are asked for.
    fill_choice(entry.sub_category_choice, sub_category_rows(entry.category_choice->currentData().toLongLong()));
    select_data(entry.sub_category_choice, book.souscategorie);
    show_author_on_entry_page(entry.author, book.auteur);
    // 0 stands for no co-author; that page is then left as it was, with its id label not shown by
    // this call.
    if (book.coauteur != 0)
        show_author_on_entry_page(entry.co_author, book.coauteur);
    show_publisher_on_entry_page(book.edition);
    // Comes last, so that none of the values loaded above counts as a change.
    remember_opened_form();
}

void reset_entry_form()
{
    clear_fields({entry.title, entry.year, entry.isbn, entry.type, entry.language, entry.resume, entry.notes},
                 colours::books);
    // Index -1 takes away the choice, while the items stay in the lists.
    for (QComboBox* combo : {entry.storage_choice, entry.category_choice, entry.sub_category_choice})
        combo->setCurrentIndex(-1);
    entry.cover->setPixmap(pictures().default_cover);
    entry.book_id_label->clear();
    entry.book_id_label->hide();
    reset_author_page(entry.author);
    reset_author_page(entry.co_author);
    PublisherPage& p = entry.publisher;
    clear_fields({p.name, p.address1, p.address2, p.postal_code, p.city, p.foundation_year, p.founder, p.country, p.notes},
                 colours::publishers);
    p.id_label->clear();
    p.id_label->hide();
    entry.reference_value->clear();
    // Emptied directly as well, because a name field that was already blank sends no textChanged
    // and would leave its list filled.
    for (const RecordList* list : {&entry.author.pick_list, &entry.co_author.pick_list, &p.pick_list})
        clear_record_list(*list);
    // Restoring the default pictures does not touch the pending images. Left set, they would stay
    // behind the blank form and go along with the next new book.
    entry.pending_cover.reset();
    entry.author.pending_portrait.reset();
    entry.co_author.pending_portrait.reset();
}

void cancel_entry()
{
    // The main window comes back before this one goes, so one of the two is on screen throughout.
    // The question about unsaved changes is asked by may_close_entry_window, not here.
    main_window().window->show();
    entry.window->hide();
    reset_entry_form();
    // Shows the card of the book still selected in the main window's list, from the stored data
    // and not from the form just dropped.
    show_book_card(selected_id(books_tab().book_list));
}

bool may_close_entry_window()
{
    // A hidden window has nothing to lose, so its contents are not compared. Texts are compared by
    // value: a title changed and then typed back as it was does not lead to the question.
    if (!entry.window->isVisible() || (form_texts() == opened_form && form_images() == opened_images))
        return true;
    return ask_yes_no(entry_messages::unsaved_title, entry_messages::unsaved_question);
}
