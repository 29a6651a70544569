/*
 * Carries the entry form from its controls to the base. The controls are copied into a plain
 * EntryForm, which is judged, and the verdicts go back to the controls as colours and markers. The
 * controls stay the only shared state, so the form is read anew after each step that may change
 * them: the verdicts, then the questions about picked records. Errors stop the run before the
 * write; after a successful write the form is reset, the main window returns and its lists are
 * reloaded.
 */
#include "ui/busy.h"
#include "ui/long_text.h"
#include "entry/save_entry.h"

#include "browse/books_tab.h"
#include "catalogue/base.h"
#include "catalogue/search_index.h"
#include "catalogue/entry_form.h"
#include "entry/entry_window.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "ui/app_state.h"
#include "ui/fonts_and_colours.h"
#include "ui/main_frame.h"
#include "ui/reload.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace {

using namespace entry_messages;

const QColor valid_colour(0, 150, 0);
const QColor error_colour(150, 0, 0);

// Anything that is not a QLineEdit is cast to QPlainTextEdit without a check, so another kind of
// control would need its own branch here.
void set_text(QWidget* field, const QString& text)
{
    if (auto* line = qobject_cast<QLineEdit*>(field))
        line->setText(text);
    else
        show_whole_text(static_cast<QPlainTextEdit*>(field), text);
}

// The label's text is the page's link to a stored record: "42" gives 42, an empty label gives
// nullopt. Text that is not a number would give 0, not nullopt.
std::optional<qint64> picked_id(const QLabel* id_label)
{
    return id_label->text().isEmpty() ? std::nullopt : std::optional<qint64>(id_label->text().toLongLong());
}

// The id is the item's data, not its visible text; index -1, nothing chosen, gives nullopt.
std::optional<qint64> chosen(const QComboBox* choice)
{
    return choice->currentIndex() < 0 ? std::nullopt : std::optional<qint64>(choice->currentData().toLongLong());
}

// Values are matched by position, so this order must follow AuthorForm: two texts swapped here
// would still compile and land in the wrong fields.
AuthorForm read_author_page(const AuthorPage& p)
{
    return {p.name->text(), p.first_name->text(), p.birth->text(), p.death->text(), p.notes->toPlainText(),
            p.birthplace->text(), p.nationality->text(), p.biography->toPlainText(), picked_id(p.id_label),
            p.pending_portrait};
}

EntryForm read_entry_form()
{
    const EntryWindow& e = entry_window();
    const PublisherPage& p = e.publisher;
    EntryForm form;
    form.book_id = picked_id(e.book_id_label);
    form.titre = e.title->text();
    form.annee = e.year->text();
    form.isbn = e.isbn->text();
    form.type = e.type->text();
    form.langue = e.language->text();
    form.resume = e.resume->toPlainText();
    form.notes = e.notes->toPlainText();
    form.rangement = chosen(e.storage_choice);
    form.categorie = chosen(e.category_choice);
    form.souscategorie = chosen(e.sub_category_choice);
    form.cover = e.pending_cover;
    form.author = read_author_page(e.author);
    form.co_author = read_author_page(e.co_author);
    form.publisher = {p.name->text(),   p.address1->text(),        p.address2->text(),
                      p.postal_code->text(), p.city->text(),       p.foundation_year->text(),
                      p.founder->text(), p.country->text(),        p.notes->toPlainText(),
                      picked_id(p.id_label)};
    return form;
}

// The control of each field the validation judges.
QWidget* control_of(EntryField field)
{
    EntryWindow& e = entry_window();
    const AuthorPage& a = e.author;
    const AuthorPage& c = e.co_author;
    const PublisherPage& p = e.publisher;
    using F = EntryField;
    switch (field) {
    case F::title: return e.title;
    case F::year: return e.year;
    case F::isbn: return e.isbn;
    case F::type: return e.type;
    case F::language: return e.language;
    case F::resume: return e.resume;
    case F::notes: return e.notes;
    case F::author_name: return a.name;
    case F::author_first_name: return a.first_name;
    case F::author_birth: return a.birth;
    case F::author_death: return a.death;
    case F::author_birthplace: return a.birthplace;
    case F::author_nationality: return a.nationality;
    case F::author_biography: return a.biography;
    case F::author_notes: return a.notes;
    case F::publisher_name: return p.name;
    case F::publisher_address1: return p.address1;
    case F::publisher_address2: return p.address2;
    case F::publisher_postal_code: return p.postal_code;
    case F::publisher_city: return p.city;
    case F::publisher_foundation_year: return p.foundation_year;
    case F::publisher_founder: return p.founder;
    case F::publisher_country: return p.country;
    case F::publisher_notes: return p.notes;
    case F::co_author_name: return c.name;
    case F::co_author_first_name: return c.first_name;
    case F::co_author_birth: return c.birth;
    case F::co_author_birthplace: return c.birthplace;
    case F::co_author_nationality: return c.nationality;
    case F::co_author_death: return c.death;
    case F::co_author_biography: return c.biography;
    case F::co_author_notes: return c.notes;
    }
    // Reached only by a field without a case above. show_validation uses the control as it comes,
    // so a newly judged field needs its case here.
    return nullptr;
}

// Colours the judged fields, writes the marker into those in error, empties an absent co-author.
void show_validation(const EntryValidation& v)
{
    for (const auto& [field, verdict] : v.verdicts) {
        QWidget* control = control_of(field);
        set_text_colour(control, verdict.valid ? valid_colour : error_colour);
        // The marker replaces what was typed; a field in error without one keeps its text and only
        // changes colour.
        if (!verdict.valid && verdict.with_marker)
            set_text(control, entry_error_marker);
    }
    // The colouring above is the report's; the ISBN's own warning comes back over it.
    entry_window().isbn->setProperty("isbn_colour", QVariant());
    mark_isbn_check_digit();
    if (v.co_author_present)
        return;
    // Done after the verdicts, so that a marker just written on this page is emptied too before
    // the form is read again.
    const AuthorPage& c = entry_window().co_author;
    for (QWidget* field : std::initializer_list<QWidget*>{c.name, c.first_name, c.birth, c.birthplace, c.nationality, c.death,
                                                          c.biography, c.notes})
        set_text(field, QString());
}

// A picked record that was edited: Yes modifies it, No unlinks the page so that a new one is made.
void ask_about_picked(const QString& question, QLabel* id_label)
{
    // An empty question means there is nothing to ask, and no dialog opens. Clearing the label is
    // what unlinks: picked_id then gives nullopt at the next reading.
    if (!question.isEmpty() && !ask_yes_no(QStringLiteral("Folian tome: Info"), question)) {
        id_label->clear();
        id_label->hide();
    }
}

} // namespace

void validate_and_save_entry()
{
    EntryWindow& e = entry_window();
    const EntryValidation v = validate_entry(read_entry_form(), current_year());
    show_validation(v);
    // The questions read the form as the validation left it.
    const EntryForm shown = read_entry_form();
    // Asked before the errors are reported, so a No outlives a stopped save: the label it cleared
    // is still empty at the next attempt.
    ask_about_picked(picked_author_question(shown.author, AuthorRole::author), e.author.id_label);
    ask_about_picked(picked_author_question(shown.co_author, AuthorRole::co_author), e.co_author.id_label);
    ask_about_picked(picked_publisher_question(shown.publisher), e.publisher.id_label);
    if (v.has_errors()) {
        inform(report_title, v.report);
        return;
    }
    WriteResult saved;
    {
        // The inner block destroys `waiting` as soon as save_entry returns, before a failure
        // message can open.
        LongWork waiting(QStringLiteral("Enregistrement…"), 0, false); // a base held elsewhere is waited for
        // Read once more, because the answers above may have cleared id labels that `shown` still
        // holds as picked.
        saved = save_entry(read_entry_form());
    }
    if (!saved) {
        inform(report_title, save_failed + QLatin1Char('\n') + saved.reason);
        return;
    }
    reset_entry_form();
    // Shown before the entry window is hidden, so one window stays on screen during the switch.
    main_window().window->show();
    e.window->hide();
    // Read again from the file after the save; the book is saved whether or not this opens.
    hold_search_index_over_reopening();
    static_cast<void>(open_current_base(app_state().current_base_path));
    reload_all_lists();
    const RecordList& books = books_tab().book_list;
    // Selects the first row, whichever book that is, not the saved one by its id. An empty list
    // has no row 0 to ask for.
    if (row_count(books) > 0) {
        select_id(books, id_at(books, 0));
        show_book_card(id_at(books, 0));
        // A book is selected: its buttons follow, as after the user's own choice.
        apply_bottom_bar_rule();
    }
}
