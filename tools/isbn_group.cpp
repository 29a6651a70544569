/*
 * Keeps a working list of books to add, fed by typed, scanned, pasted, photographed, phoned or
 * searched ISBNs, looks them up, and imports the checked ones into the current base. Each entry
 * passes through add_isbn_text or add_chosen_book, becomes an IsbnLine in group.list with a table
 * row at the same index, and changes state as answers arrive. build_isbn_group must run before the
 * rest, and show_isbn_group each time the group comes into view. Changes are gathered and written
 * to the list's file by save_isbn_group_list, which first takes in lines other writers put there.
 */
#include "tools/isbn_group.h"
#include "tools/title_search_panel.h"

#include "catalogue/base.h"
#include "catalogue/isbn.h"
#include "catalogue/lists.h"
#include "catalogue/storing_rule.h"
#include "entry/entry_window.h"
#include "formats/isbn_lists.h"
#include "lookup/barcode_reader.h"
#include "lookup/isbn_lookup.h"
#include "lookup/merge_records.h"
#include "platform/dialogs.h"
#include "platform/plurals.h"
#include "platform/user_settings.h"
#include "ui/background_work.h"
#include "ui/busy.h"
#include "ui/images.h"
#include "ui/reload.h"

#include <QApplication>
#include <QCache>
#include <QCheckBox>
#include <QComboBox>
#include <QClipboard>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSoundEffect>
#include <QTableWidget>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The one state behind the free functions here. group.list[i] and table row i are the same line:
// whatever inserts or removes one must do the same to the other, and the table must not be sorted
// on its own.
IsbnGroup group;
QPointer<QTimer> save_soon; // goes with the group's box
// True while group.list holds something the file does not. Edits of the form set it without
// starting the timer, so the handlers for a change of line and for closing test it.
bool unsaved = false;
QDateTime list_file_seen;        // the list's file as this program last read or wrote it
QHash<QString, int> asked_times; // by ISBN: only the answer to the latest question is taken
bool filling = false;            // the filing shown by the program, not chosen by the user

// The order must match the header labels in build_table; column_count stays last, so that it gives
// the number of columns.
enum Column { isbn_column, title_column, author_column, publisher_column, year_column, state_column, filing_column, column_count };

const QString sounds_setting = QStringLiteral("ajout_isbn/sons");

QString author_of(const BookRecord& b)
{
    return b.author.prenom.isEmpty() ? b.author.nom : b.author.nom + QStringLiteral(", ") + b.author.prenom;
}

// The states worth asking again, at startup or by the button. not_found is left out because the
// sources did answer; searching is in, since a line saved in the middle of a look-up has no
// request running after a restart.
bool is_waiting(const IsbnLine& line)
{
    return line.state == IsbnLine::searching || line.state == IsbnLine::offline || line.state == IsbnLine::failed;
}

// The covers of the lines in view, decoded when the table first asks for them: a list of
// 2,000 books opens without decoding 2,000 pictures.
QCache<QString, QIcon>& cover_icons()
{
    // Each icon costs 1, so at most 300 are held. The cache owns them and deletes the least
    // recently used, so a pointer from object() must not be kept past the next insert.
    static QCache<QString, QIcon> icons(300);
    return icons;
}

constexpr int key_role = Qt::UserRole;
constexpr int has_cover_role = Qt::UserRole + 1;

// Answers the table's request for a decoration from the cover cache instead of from stored item
// data. The other roles, and lines without a cover, go to the base class. The base class's data()
// is called by name to read the two private roles without coming back through this override.
struct CoverItem final : QTableWidgetItem {
    QVariant data(int role) const override
    {
        if (role != Qt::DecorationRole || !QTableWidgetItem::data(has_cover_role).toBool())
            return QTableWidgetItem::data(role);
        const QString key = QTableWidgetItem::data(key_role).toString();
        if (QIcon* known = cover_icons().object(key))
            return *known;
        const QImage cover = decode_stored_image(line_cover(key));
        // A cover that cannot be decoded is cached as an empty icon, so it is not decoded again at
        // each repaint.
        auto* icon = new QIcon(cover.isNull() ? QIcon() : QIcon(QPixmap::fromImage(cover.scaled(22, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation))));
        // Copied before the insert: from then on the cache owns the pointer and may delete it.
        // Copying a QIcon shares its data and costs little.
        const QIcon shown = *icon;
        cover_icons().insert(key, icon);
        return shown;
    }
};

// Creates the item the first time a cell is filled and reuses it afterwards. Only the ISBN column
// gets a CoverItem, which is why the cover shows there.
void set_cell(int row, int column, const QString& text)
{
    QTableWidgetItem* item = group.lines->item(row, column);
    if (!item) {
        item = column == isbn_column ? new CoverItem : new QTableWidgetItem;
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        group.lines->setItem(row, column, item);
    }
    item->setText(text);
    item->setToolTip(text.isEmpty() ? QString() : Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal)); // shown as found, never as markup
}

// Empty when the line has no filing of its own: it will then follow the group's choice at the
// moment of adding, so nothing is fixed enough to show.
QString line_filing_text(const IsbnLine& line)
{
    if (line.categorie.isEmpty() && line.souscategorie.isEmpty() && line.rangement.isEmpty())
        return {};
    return filing_text(line.categorie, line.souscategorie, line.rangement);
}

// The row of a line: its cells, whether it can be checked, and its cover.
void show_line(int row)
{
    // The check box is set from the line, not read back while the cells change.
    const QSignalBlocker quiet(group.lines);
    const IsbnLine& line = group.list[size_t(row)];
    // A refused line has no ISBN-13, so it shows what was typed or read.
    set_cell(row, isbn_column, line.isbn13.isEmpty() ? line.typed : line.isbn13);
    set_cell(row, title_column, full_title(line.book));
    set_cell(row, author_column, author_of(line.book));
    set_cell(row, publisher_column, line.book.publisher);
    set_cell(row, year_column, line.book.year);
    set_cell(row, state_column, line_state_text(line));
    set_cell(row, filing_column, line_filing_text(line));
    QTableWidgetItem* first = group.lines->item(row, isbn_column);
    // Must follow set_cell, which gives the cell a plain tooltip of its own text; this one adds
    // where the line came from.
    first->setToolTip(Qt::convertFromPlainText(QStringLiteral("%1 (%2)").arg(first->text(), line_origin_text(line.origin)), Qt::WhiteSpaceNormal));
    // Only a found book can be checked for adding. For the other states the check value is emptied
    // as well as the flag removed, because the table draws a box as long as the item holds a check
    // state.
    const bool can_add = line.state == IsbnLine::found;
    first->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | (can_add ? Qt::ItemIsUserCheckable : Qt::NoItemFlags));
    if (can_add)
        first->setCheckState(line.chosen ? Qt::Checked : Qt::Unchecked);
    else
        first->setData(Qt::CheckStateRole, QVariant());
    // Both roles feed CoverItem, so the cached icon is dropped when either changes. Without this,
    // a line painted before its cover arrived could keep an icon that no longer fits. When neither
    // changed, the decoded icon stays.
    if (const QString key = line_key(line); first->data(key_role).toString() != key || first->data(has_cover_role).toBool() != line.has_cover) {
        cover_icons().remove(key);
        first->setData(key_role, key);
        first->setData(has_cover_role, line.has_cover);
    }
}

// A linear search giving the first match, or -1. Some callers pass a bare ISBN-13, so it relies on
// line_key giving exactly that for a line that has one.
int row_of(const QString& key)
{
    for (size_t i = 0; i < group.list.size(); ++i)
        if (line_key(group.list[i]) == key)
            return int(i);
    return -1;
}

// A change of the list: written once the changes of the moment are over.
void list_changed()
{
    // start() on a running timer begins its second again: changes at 0, 400 and 900 ms lead to one
    // write at 1900 ms. save_soon is a QPointer and turns null with the group's box, hence the
    // test.
    unsaved = true;
    if (save_soon)
        save_soon->start();
}

// The keyboard back to the ISBN field, after the event under way: a reader's next keystrokes
// land there.
void listen()
{
    // The field is the timer's context object, so the call is dropped if the field is destroyed
    // first. Visibility is tested when the call runs, as the user may have gone to another tab by
    // then.
    QTimer::singleShot(0, group.isbn, [] {
        if (group.isbn->isVisible())
            group.isbn->setFocus();
    });
}

// Gives the keyboard back to the ISBN field when the handler it lives in ends, whatever way it
// ends (a message, a progress window, a requester may have taken it meanwhile).
struct ListenAfterwards {
    ~ListenAfterwards() { listen(); }
};

// A short sound a scan makes, unless the user turned them off; heard by someone looking at the
// books, not at the screen.
void sound(const char* name)
{
    if (!group.sounds->isChecked())
        return;
    static QHash<QString, QSoundEffect*> effects;
    const QString key = QString::fromLatin1(name);
    // A reference into the hash: operator[] puts in a null pointer at the first use of a name, and
    // the block below fills that same entry. The effects belong to qApp, so they outlive a rebuilt
    // group.
    QSoundEffect*& effect = effects[key];
    if (!effect) {
        effect = new QSoundEffect(qApp);
        effect->setSource(QUrl(QStringLiteral("qrc:/sounds/%1.wav").arg(key)));
        effect->setVolume(0.5f);
    }
    effect->play();
    group.status->setProperty("son", key); // which sound, for whoever checks
}

void show_selected_fields();

// Puts the line in the searching state and asks the sources; the answer comes to the callback. The
// callback holds the ISBN, not the row, because rows may be removed while the request runs. The
// line must have an ISBN-13.
void start_lookup(int row)
{
    IsbnLine& line = group.list[size_t(row)];
    line.state = IsbnLine::searching;
    line.detail.clear();
    show_line(row);
    const QString isbn13 = line.isbn13;
    // Numbers the questions for one ISBN. If it is asked twice, the first answer carries 1 while
    // the counter stands at 2, so it is ignored and only the second is taken.
    const int asked = ++asked_times[isbn13];
    group.lookup->look_up(isbn13, [isbn13, asked](const LookupResult& result) {
        const int found_row = row_of(isbn13);
        if (found_row < 0 || group.list[size_t(found_row)].state != IsbnLine::searching || asked_times.value(isbn13) != asked)
            return; // removed, added meanwhile, or asked again since
        IsbnLine& l = group.list[size_t(found_row)];
        switch (result.state) {
        case LookupResult::found: {
            l.state = IsbnLine::found;
            l.book = result.book;
            // Shown as it will be stored.
            const StoringRule rule = storing_rule();
            l.book.title = rule.applied(l.book.title);
            l.book.subtitle = rule.applied(l.book.subtitle);
            l.book.language = rule.applied(l.book.language);
            // The picture is kept apart from the line, under its key; the line only records that
            // there is one. If the keeping fails, the line simply has no cover.
            l.has_cover = !result.cover.isEmpty() && keep_line_cover(isbn13, result.cover);
            // A found book starts out checked, so a run of scans can be added without ticking each
            // line.
            l.chosen = true;
            break;
        }
        case LookupResult::not_found: l.state = IsbnLine::not_found; break;
        case LookupResult::offline: l.state = IsbnLine::offline; break;
        case LookupResult::failed:
            l.state = IsbnLine::failed;
            l.detail = result.reason;
            break;
        }
        show_line(found_row);
        // Only for the current line: refreshing the form for another line's answer would replace
        // nothing useful and disturb the one being edited.
        if (group.lines->currentRow() == found_row)
            show_selected_fields(); // the form and the cover show what was found
        list_changed();
    });
}

// The line joins the list before its row is made, since show_line reads group.list at the row's
// index. The new row number is the old row count, which holds only while list and table have the
// same length.
int append_line(IsbnLine line)
{
    group.list.push_back(std::move(line));
    const int row = group.lines->rowCount();
    group.lines->insertRow(row);
    group.lines->setRowHeight(row, 34);
    show_line(row);
    return row;
}

void show_selected_cover()
{
    const int row = group.lines->currentRow();
    const bool has = row >= 0 && group.list[size_t(row)].has_cover;
    // Decoded again from the stored picture, as the cached icon is only 22 by 32 pixels.
    const QImage cover = has ? decode_stored_image(line_cover(line_key(group.list[size_t(row)]))) : QImage();
    if (cover.isNull()) {
        group.cover_view->clear();
        return;
    }
    // Capped at 150 by 200, so a large label does not call for a larger picture.
    const QSize room = group.cover_view->contentsRect().size().boundedTo(QSize(150, 200));
    group.cover_view->setPixmap(QPixmap::fromImage(cover.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

// The selected line's fields into the form, or an empty form.
void show_selected_fields()
{
    const int row = group.lines->currentRow();
    // Only a found line can be edited, and field_edited makes the same test. Other lines show what
    // they hold in disabled fields.
    const bool editable = row >= 0 && group.list[size_t(row)].state == IsbnLine::found;
    const BookRecord b = row >= 0 ? group.list[size_t(row)].book : BookRecord{};
    const std::initializer_list<QWidget*> fields = {group.title,     group.author_nom, group.author_prenom, group.publisher,
                                                    group.year,      group.language,   group.summary};
    // Needed above all for the summary: QPlainTextEdit emits textChanged for setPlainText too, and
    // with the focus there field_edited would run while the form is half filled. The blockers last
    // until the end of the function.
    std::vector<QSignalBlocker> quiet(fields.begin(), fields.end()); // shown, not typed
    group.title->setText(full_title(b));
    group.author_nom->setText(b.author.nom);
    group.author_prenom->setText(b.author.prenom);
    group.publisher->setText(b.publisher);
    group.year->setText(b.year);
    group.language->setText(b.language);
    group.summary->setPlainText(b.summary);
    for (QWidget* field : fields)
        field->setEnabled(editable);
    // A book that was not found can still be opened, to be typed by hand from its ISBN; a refused
    // line has no ISBN to start from.
    group.open_entry->setEnabled(row >= 0 && group.list[size_t(row)].state != IsbnLine::refused);
    show_selected_cover();
}

// An edit of the form goes into the selected line; written with the next batch of changes.
void field_edited()
{
    const int row = group.lines->currentRow();
    if (row < 0 || group.list[size_t(row)].state != IsbnLine::found)
        return;
    BookRecord& b = group.list[size_t(row)].book;
    b.title = group.title->text();
    // The title field was filled with full_title, subtitle included, so the whole text now lives
    // in the title. Keeping the old subtitle would show it twice.
    b.subtitle.clear();
    b.author.nom = group.author_nom->text();
    b.author.prenom = group.author_prenom->text();
    b.publisher = group.publisher->text();
    b.year = group.year->text();
    b.language = group.language->text();
    b.summary = group.summary->toPlainText();
    show_line(row);
    // The timer is not started at each keystroke. The edit is written when another cell becomes
    // current, with the next list_changed, or when the window closes.
    unsaved = true;
}

QLineEdit* form_field(QGridLayout* grid, const QString& caption, int row, int column, int span = 1)
{
    auto* field = new QLineEdit;
    grid->addWidget(new QLabel(caption), row, column);
    grid->addWidget(field, row, column + 1, 1, span);
    // textEdited fires for the user's typing only, not for setText, so showing another line does
    // not count as an edit.
    QObject::connect(field, &QLineEdit::textEdited, field, field_edited);
    return field;
}

// Carries the check boxes over to the look-up's own settings, which it changes in place, then
// saves them and passes them to the title search. Box i stands for lookup_sources()[i], the order
// build_sources created them in. The settings hold the sources turned off, so a checked box
// removes its key.
void sources_changed()
{
    LookupSettings& settings = group.lookup->settings();
    for (size_t i = 0; i < lookup_sources().size(); ++i)
        if (group.sources[i]->isChecked())
            settings.off.remove(lookup_sources()[i].key);
        else
            settings.off.insert(lookup_sources()[i].key);
    remember_lookup_sources(settings);
    group.privacy_line->setText(sent_to_sentence(settings.keys_on()));
    title_search_sources_changed(settings);
}

// The filing chosen in the group, kept for each base in the per-user settings.
QString filing_setting(const char* name)
{
    // The path is hashed because QSettings takes a slash in a key as a group separator. The key
    // follows the path: a base moved elsewhere starts again from the default filing.
    const QByteArray base = QCryptographicHash::hash(current_base().path.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return QStringLiteral("ajout_isbn/classement_%1/%2").arg(QString::fromLatin1(base), QString::fromLatin1(name));
}

// A value never saved falls back to the one a fresh ImportChoice holds, so a base used for the
// first time gets the ordinary defaults.
ImportChoice remembered_filing()
{
    const QSettings settings = user_settings();
    ImportChoice choice;
    choice.categorie = settings.value(filing_setting("categorie"), choice.categorie).toString();
    choice.souscategorie = settings.value(filing_setting("sous_categorie"), choice.souscategorie).toString();
    choice.rangement = settings.value(filing_setting("rangement"), choice.rangement).toString();
    return choice;
}

void remember_filing()
{
    // While show_isbn_group fills the combo boxes they change one by one; saving then would record
    // a mix of old and new values over the remembered filing.
    if (filling)
        return;
    const ImportChoice chosen = chosen_filing(group.filing);
    QSettings settings = user_settings();
    settings.setValue(filing_setting("categorie"), chosen.categorie);
    settings.setValue(filing_setting("sous_categorie"), chosen.souscategorie);
    settings.setValue(filing_setting("rangement"), chosen.rangement);
}

// Where a line's book goes: its own filing, else the group's.
ImportChoice filing_of(const IsbnLine& line, const ImportChoice& chosen)
{
    // Each of the three is settled separately. With the group on category A, place B, a line that
    // only has place C goes to category A, place C.
    ImportChoice filing = chosen;
    if (!line.categorie.isEmpty())
        filing.categorie = line.categorie;
    if (!line.souscategorie.isEmpty())
        filing.souscategorie = line.souscategorie;
    if (!line.rangement.isEmpty())
        filing.rangement = line.rangement;
    return filing;
}

// The lines whose book is in the base now are marked with its reference.
void mark_books_in_base()
{
    // All the ISBNs are gathered first so that the base is asked once. Lines already added or in
    // the base are left out, which keeps the reference they show.
    QSet<QString> asked;
    for (const IsbnLine& line : group.list)
        if (!line.isbn13.isEmpty() && line.state != IsbnLine::added && line.state != IsbnLine::in_base)
            asked.insert(line.isbn13);
    const QHash<QString, QString> references = references_by_isbn(asked);
    for (size_t i = 0; i < group.list.size(); ++i) {
        IsbnLine& line = group.list[i];
        if (!asked.contains(line.isbn13) || !references.contains(line.isbn13))
            continue;
        // show_line then takes away the check box, as the line is no longer found. An answer still
        // on its way is ignored by start_lookup's callback, the state being no longer searching.
        line.state = IsbnLine::in_base;
        line.detail = references.value(line.isbn13);
        show_line(int(i));
        list_changed();
    }
}

// Lines the command line put in the list's file while this program kept it: taken in.
void take_lines_added_elsewhere()
{
    // The program's own writes must be finished before the file's time is read; otherwise one of
    // them could pass for a change made elsewhere.
    wait_for_isbn_list_writes();
    const QDateTime modified = QFileInfo(isbn_list_path()).lastModified();
    if (modified == list_file_seen || modified == isbn_list_written_at())
        return;
    list_file_seen = modified;
    std::vector<int> rows;
    // Only lines with a key the list does not have are taken, so a file that repeats lines already
    // shown adds nothing. They are not passed through add_isbn_text: they arrive with their state,
    // and only the waiting ones are looked up.
    for (IsbnLine& line : load_isbn_list(isbn_list_path()))
        if (const QString key = line_key(line); !key.isEmpty() && row_of(key) < 0)
            rows.push_back(append_line(std::move(line)));
    for (const int row : rows)
        if (is_waiting(group.list[size_t(row)]))
            start_lookup(row);
}

void remove_rows(QList<int> rows)
{
    // From the last row to the first, so that a removal does not shift the rows still to go. To
    // remove rows 2 and 5 in rising order, the second step would hit the line that was at 6.
    std::sort(rows.begin(), rows.end(), std::greater<>());
    for (const int row : rows) {
        const IsbnLine& line = group.list[size_t(row)];
        if (line.state == IsbnLine::searching)
            group.lookup->cancel(line.isbn13); // its requests make room for the others
        // Before the erase, because `line` refers to the element about to go.
        remove_line_cover(line_key(line));
        group.list.erase(group.list.begin() + row);
        group.lines->removeRow(row);
    }
    show_selected_fields();
    save_isbn_group_list();
}

IsbnLine new_line(const QString& typed, const QString& isbn13, IsbnLine::Origin origin)
{
    IsbnLine line;
    line.typed = typed;
    line.isbn13 = isbn13;
    line.origin = origin;
    return line;
}

IsbnLine refused_line(const QString& typed, const QString& why, IsbnLine::Origin origin)
{
    IsbnLine line = new_line(typed, {}, origin);
    // Kept in the list with its reason instead of dropped, so the user sees which code was not
    // accepted. Without an ISBN-13 it is passed over by the look-ups and by the search for books
    // in the base.
    line.state = IsbnLine::refused;
    line.detail = why;
    line.chosen = false;
    return line;
}

// "Code 977 : un périodique, pas un livre" -> "code 977 : un périodique, pas un livre".
QString in_a_sentence(const QString& text) { return text.isEmpty() ? text : text.left(1).toLower() + text.mid(1); }

struct PasteOfLines final : QObject {
    using QObject::QObject;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || !static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste))
            return false;
        const QString pasted = QGuiApplication::clipboard()->text();
        // Trimmed first, so a single ISBN copied with its line end is still pasted into the field
        // as usual. Only text with a line break inside is taken over; returning true then keeps
        // the field from pasting it as well.
        if (!pasted.trimmed().contains(u'\n'))
            return false;
        add_isbn_text(pasted);
        return true;
    }
};

// The window comes back (a message closed, the entry window left): the field listens again,
// unless the user is typing in one of the group's fields.
struct ListenOnReturn final : QObject {
    using QObject::QObject;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::WindowActivate && group.isbn->isVisible()) {
            const QWidget* focus = QApplication::focusWidget();
            // Typing means a text field other than the ISBN one, in this same window and visible.
            // Without that test, coming back to the window would take the cursor out of a title
            // being corrected.
            const bool typing = focus && focus != group.isbn
                && (qobject_cast<const QLineEdit*>(focus) || qobject_cast<const QPlainTextEdit*>(focus))
                && group.isbn->window()->isAncestorOf(focus) && focus->isVisible();
            if (!typing)
                listen();
        }
        return false;
    }
};

QPushButton* button(const QString& text)
{
    auto* b = new QPushButton(text);
    // A click leaves the keyboard where it was: in the ISBN field, for the reader's next book.
    b->setFocusPolicy(Qt::TabFocus);
    return b;
}

void build_table(QVBoxLayout* layout)
{
    group.lines = new QTableWidget(0, column_count);
    group.lines->setHorizontalHeaderLabels({QStringLiteral("ISBN"), QStringLiteral("Titre"), QStringLiteral("Auteur"),
                                            QStringLiteral("Éditeur"), QStringLiteral("Année"), QStringLiteral("État"),
                                            QStringLiteral("Classement")});
    group.lines->verticalHeader()->hide();
    group.lines->setIconSize(QSize(22, 32));
    // Whole rows, several at a time: the filing and removing buttons act on selectedRows(), which
    // only reports fully selected rows.
    group.lines->setSelectionBehavior(QAbstractItemView::SelectRows);
    group.lines->setSelectionMode(QAbstractItemView::ExtendedSelection);
    group.lines->setEditTriggers(QAbstractItemView::NoEditTriggers);
    group.lines->setFocusPolicy(Qt::TabFocus); // a click on a line leaves the keyboard to the ISBN field
    QHeaderView* header = group.lines->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    group.lines->setColumnWidth(isbn_column, 150);
    group.lines->setColumnWidth(title_column, 130);
    group.lines->setColumnWidth(author_column, 90);
    group.lines->setColumnWidth(publisher_column, 70);
    group.lines->setColumnWidth(year_column, 45);
    group.lines->setColumnWidth(state_column, 150);
    group.lines->setColumnWidth(filing_column, 150);
    group.cover_view = new QLabel;
    group.cover_view->setFixedWidth(120);
    group.cover_view->setMinimumHeight(120);
    group.cover_view->setAlignment(Qt::AlignCenter);
    group.cover_view->setAccessibleName(QStringLiteral("Couverture"));
    auto* row = new QHBoxLayout;
    row->addWidget(group.lines, 1);
    row->addWidget(group.cover_view);
    layout->addLayout(row, 3);
}

void build_fields(QVBoxLayout* layout)
{
    auto* fields = new QGridLayout;
    group.title = form_field(fields, QStringLiteral("Titre :"), 0, 0);
    group.language = form_field(fields, QStringLiteral("Langue :"), 0, 2);
    group.author_nom = form_field(fields, QStringLiteral("Nom :"), 1, 0);
    group.author_prenom = form_field(fields, QStringLiteral("Prénom :"), 1, 2);
    group.publisher = form_field(fields, QStringLiteral("Éditeur :"), 2, 0);
    group.year = form_field(fields, QStringLiteral("Année :"), 2, 2);
    group.summary = new QPlainTextEdit;
    group.summary->setAccessibleName(QStringLiteral("Résumé"));
    group.summary->setPlaceholderText(QStringLiteral("Résumé"));
    group.summary->setMaximumHeight(74);
    fields->addWidget(group.summary, 0, 4, 3, 1);
    fields->setColumnStretch(1, 2);
    fields->setColumnStretch(3, 1);
    fields->setColumnStretch(4, 2);
    // QPlainTextEdit has no signal for typing alone, so the focus tells the user's change from the
    // program's.
    QObject::connect(group.summary, &QPlainTextEdit::textChanged, group.summary, [] {
        if (group.summary->hasFocus())
            field_edited();
    });
    layout->addLayout(fields);
}

void build_filing_and_buttons(QVBoxLayout* layout)
{
    auto* filing = new QGridLayout;
    group.filing = build_filing_row(filing, 0);
    layout->addLayout(filing);
    // Connected to each of the three, but remember_filing saves them all together, so what is
    // stored is always one consistent choice.
    for (QComboBox* combo : {group.filing.category, group.filing.sub_category, group.filing.place})
        QObject::connect(combo, &QComboBox::currentTextChanged, combo, remember_filing);
    auto* buttons = new QGridLayout;
    group.add_button = button(QStringLiteral("Ajouter à la base"));
    group.open_entry = button(QStringLiteral("Ouvrir dans la saisie"));
    group.file_lines = button(QStringLiteral("Classer les lignes choisies"));
    group.search_again = button(QStringLiteral("Rechercher à nouveau"));
    group.remove_button = button(QStringLiteral("Retirer de la liste"));
    group.remove_added = button(QStringLiteral("Retirer les livres ajoutés"));
    group.file_lines->setToolTip(QStringLiteral("Les lignes choisies seront rangées dans la catégorie, la sous-catégorie et le rangement choisis"));
    const QPushButton* order[] = {group.add_button, group.open_entry, group.file_lines, group.search_again, group.remove_button, group.remove_added};
    // Two rows of three: i = 4 gives row 1, column 1.
    for (int i = 0; i < 6; ++i)
        buttons->addWidget(const_cast<QPushButton*>(order[i]), i / 3, i % 3);
    layout->addLayout(buttons);
}

void build_sources(QVBoxLayout* layout, QGroupBox* box)
{
    // The sentence on a line of its own: beside five check boxes it would wrap into a column.
    const LookupSettings settings = user_lookup_settings();
    group.privacy_line = new QLabel(sent_to_sentence(settings.keys_on()));
    group.privacy_line->setWordWrap(true);
    layout->addWidget(group.privacy_line);
    auto* sources = new QHBoxLayout;
    group.sources.clear();
    for (const LookupSource& one : lookup_sources()) {
        auto* source = new QCheckBox(one.name);
        // Set before the signal is connected. sources_changed uses group.lookup, created at the
        // end of this function, and a box for every source, so it must not run during the
        // building.
        source->setChecked(settings.on(one.key));
        group.sources.push_back(source);
        source->setFocusPolicy(Qt::TabFocus);
        sources->addWidget(source);
        QObject::connect(source, &QCheckBox::toggled, source, sources_changed);
    }
    group.sounds = new QCheckBox(QStringLiteral("Sons"));
    group.sounds->setFocusPolicy(Qt::TabFocus);
    group.sounds->setToolTip(QStringLiteral("Un son court à chaque ISBN lu : ajouté, déjà connu ou refusé"));
    group.sounds->setChecked(user_settings().value(sounds_setting, true).toBool());
    QObject::connect(group.sounds, &QCheckBox::toggled, group.sounds, [](bool on) { user_settings().setValue(sounds_setting, on); });
    sources->addWidget(group.sounds);
    sources->addStretch();
    layout->addLayout(sources);
    group.lookup = new BookLookup(settings, box);
}

void connect_group(QGroupBox* box)
{
    save_soon = new QTimer(box);
    save_soon->setSingleShot(true);
    save_soon->setInterval(1000);
    QObject::connect(save_soon, &QTimer::timeout, box, save_isbn_group_list);
    // The writes are done in the background, so quitting has to wait for them or the last one
    // could be lost. The save clears `unsaved`, which spares the handler of the box's destruction
    // a second write.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, box, [] {
        save_isbn_group_list();
        wait_for_isbn_list_writes();
    });
    // The window closed before the timer ran: what changed is kept all the same.
    QObject::connect(box, &QObject::destroyed, [] {
        if (unsaved)
            save_isbn_group_list();
        wait_for_isbn_list_writes();
    });

    QObject::connect(group.isbn, &QLineEdit::returnPressed, group.isbn, [] {
        const QString text = group.isbn->text();
        group.isbn->clear();
        add_isbn_text(text);
    });
    // Several lines pasted at once (a list from a phone app) are several ISBNs; a line edit
    // would join them into one.
    group.isbn->installEventFilter(new PasteOfLines(group.isbn));
    QObject::connect(group.read_image, &QPushButton::clicked, group.read_image, read_isbns_from_picture);
    // A failed start unchecks the button with its signals blocked; otherwise the change would come
    // back here as a request to stop a camera that never started.
    QObject::connect(group.camera_button, &QPushButton::toggled, group.camera_button, [](bool on) {
        if (!on) {
            stop_camera(group.camera);
        } else if (!start_camera(group.camera)) {
            const QSignalBlocker quiet(group.camera_button);
            group.camera_button->setChecked(false); // usable again once a camera is plugged in
        }
        listen();
    });
    // The camera stopped on its own (group left, program in the background): the button follows.
    group.camera.on_stop = [] {
        // Without the blocker, unchecking would emit toggled and call stop_camera a second time.
        const QSignalBlocker quiet(group.camera_button);
        group.camera_button->setChecked(false);
    };
    QObject::connect(group.lines, &QTableWidget::currentCellChanged, group.lines, [] {
        show_selected_fields();
        if (unsaved && save_soon)
            save_soon->start(); // the edits of the line left are written
    });
    QObject::connect(group.lines, &QTableWidget::itemChanged, group.lines, [](QTableWidgetItem* item) {
        const int row = item->row();
        // itemChanged fires for any change of any cell; only the check box of a found line
        // matters. The range is tested because the signal may come while list and table differ in
        // length.
        if (item->column() != isbn_column || row < 0 || row >= int(group.list.size()) || group.list[size_t(row)].state != IsbnLine::found)
            return;
        const bool checked = item->checkState() == Qt::Checked;
        // Compared first, so a change of something other than the check box does not cause a
        // write. show_line blocks the table's signals, so what it sets does not arrive here.
        if (group.list[size_t(row)].chosen != checked) {
            group.list[size_t(row)].chosen = checked;
            list_changed();
        }
    });
    QObject::connect(group.search_again, &QPushButton::clicked, group.search_again, search_again);
    QObject::connect(group.add_button, &QPushButton::clicked, group.add_button, add_checked_books);
    QObject::connect(group.open_entry, &QPushButton::clicked, group.open_entry, open_selected_in_entry);
    QObject::connect(group.file_lines, &QPushButton::clicked, group.file_lines, file_selected_lines);
    QObject::connect(group.remove_added, &QPushButton::clicked, group.remove_added, remove_added_lines);
    QObject::connect(group.remove_button, &QPushButton::clicked, group.remove_button, [] {
        QList<int> rows;
        for (const QModelIndex& index : group.lines->selectionModel()->selectedRows())
            rows << index.row();
        remove_rows(rows);
        listen();
    });
    // The window is looked up once, here, so the box must already be in its final window. The
    // filter belongs to the box and goes with it.
    box->window()->installEventFilter(new ListenOnReturn(box));
}

} // namespace

IsbnGroup& isbn_group() { return group; }

void build_isbn_group(QGroupBox* box)
{
    // Starts from an empty state, so the group can be built again for a new window. The counters
    // and icons outside the struct are cleared separately because the assignment does not reach
    // them.
    group = IsbnGroup{};
    unsaved = false;
    asked_times.clear();
    cover_icons().clear();
    auto* layout = new QVBoxLayout(box);
    layout->setSpacing(4);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("ISBN :")));
    group.isbn = new QLineEdit;
    group.isbn->setAccessibleName(QStringLiteral("ISBN"));
    group.isbn->setPlaceholderText(QStringLiteral("tapez ou scannez un ISBN, puis Entrée"));
    top->addWidget(group.isbn, 1);
    group.read_image = button(QStringLiteral("Lire une image…"));
    group.camera_button = button(QStringLiteral("Caméra"));
    group.camera_button->setCheckable(true);
    top->addWidget(group.read_image);
    top->addWidget(group.camera_button);
    layout->addLayout(top);
    // The editions found by a search take the list's place while they are shown: the window has
    // no room for both.
    auto* list_page = new QWidget;
    // add_chosen_book receives the edition the user picks. The last argument hides or shows the
    // list page as results appear or go.
    build_title_search(layout, box, user_lookup_settings(), add_chosen_book, [list_page](bool results_shown) {
        list_page->setVisible(!results_shown);
    });
    group.status = new QLabel;
    group.status->setAccessibleName(QStringLiteral("État de la lecture"));
    layout->addWidget(group.status);
    group.camera = build_isbn_camera(box, [](const QString& isbn) { add_isbn_text(isbn, IsbnLine::camera); });
    layout->addWidget(group.camera.frame);
    auto* list_layout = new QVBoxLayout(list_page);
    list_layout->setContentsMargins(0, 0, 0, 0);
    build_table(list_layout);
    build_fields(list_layout);
    build_filing_and_buttons(list_layout);
    layout->addWidget(list_page, 1);
    build_sources(layout, box);
    connect_group(box);

    // The list of the last run, without the books added then: what waited is asked again.
    for (IsbnLine& line : load_isbn_list(isbn_list_path()))
        append_line(std::move(line));
    // Marks the file as read; otherwise the first show_isbn_group would take it for a change made
    // elsewhere and load it again.
    list_file_seen = QFileInfo(isbn_list_path()).lastModified();
    show_selected_fields();
    // Put off until the event loop runs, so the building ends before the first request. With the
    // box as context, nothing is asked if it is gone by then.
    QTimer::singleShot(0, box, [] {
        for (size_t i = 0; i < group.list.size(); ++i)
            if (is_waiting(group.list[i]))
                start_lookup(int(i));
    });
}

void show_isbn_group()
{
    filling = true;
    fill_filing_choice(group.filing, remembered_filing());
    filling = false;
    // Before the check against the base, so lines just taken in are checked too. One whose look-up
    // has just begun may be marked as in the base; its answer is then ignored.
    take_lines_added_elsewhere();
    mark_books_in_base();
    // After the click that chose the group or the tab has been handled.
    group.isbn->setFocus();
    listen();
}

// Sorts each non-empty line of the text into refused, already listed or new; then asks the base
// once for all the new ones, and looks up those it does not have. Every way of giving an ISBN ends
// here, so the message, sound and counts follow the same rules. One new ISBN, the same again and
// an unreadable code give added 1, listed 1, refused 1.
ScanCounts add_isbn_text(const QString& text, IsbnLine::Origin origin)
{
    ScanCounts counts;
    std::vector<int> new_rows;
    QString said; // what the status says of a single ISBN
    int last_known = -1;
    QHash<QString, int> listed; // a list of 10,000 ISBNs is not looked through 10,000 times
    for (size_t i = 0; i < group.list.size(); ++i)
        listed.insert(group.list[i].isbn13, int(i));
    for (const QString& line_text : text.split(QRegularExpression(QStringLiteral("[\\r\\n]+")), Qt::SkipEmptyParts)) {
        const QString typed = line_text.trimmed();
        if (typed.isEmpty())
            continue;
        // Reads the ISBN-10 and ISBN-13 forms to the same isbn13, which is what the list compares,
        // so both forms of one book count as one.
        const BookIsbn isbn = read_book_isbn(typed);
        if (isbn.isbn13.isEmpty()) {
            last_known = append_line(refused_line(typed, isbn.refusal, origin));
            ++counts.refused;
            said = QStringLiteral("%1 : %2").arg(typed, in_a_sentence(isbn.refusal));
            continue;
        }
        if (const int known = listed.value(isbn.isbn13, -1); known >= 0) {
            last_known = known; // already listed (perhaps as its ISBN-10): shown, not added twice
            ++counts.listed;
            said = QStringLiteral("%1 : déjà dans la liste").arg(typed);
            continue;
        }
        new_rows.push_back(append_line(new_line(typed, isbn.isbn13, origin)));
        // Put in at once, so a second copy further down the same text is found as already listed.
        listed.insert(isbn.isbn13, new_rows.back());
    }
    QSet<QString> asked;
    for (const int row : new_rows)
        asked.insert(group.list[size_t(row)].isbn13);
    const QHash<QString, QString> references = references_by_isbn(asked);
    for (const int row : new_rows) {
        IsbnLine& line = group.list[size_t(row)];
        if (references.contains(line.isbn13)) {
            line.state = IsbnLine::in_base;
            line.detail = references.value(line.isbn13);
            show_line(row);
            ++counts.in_base;
            said = QStringLiteral("%1 : déjà dans la base : %2").arg(line.typed, line.detail);
        } else {
            start_lookup(row);
            ++counts.added;
            said = QStringLiteral("%1 : ajouté à la liste").arg(line.typed);
        }
    }
    // The last new line is shown in preference to a known or refused one. Making it current also
    // fills the form and the cover through currentCellChanged.
    const int shown = !new_rows.empty() ? new_rows.back() : last_known;
    if (shown >= 0) {
        group.lines->setCurrentCell(shown, 0);
        group.lines->scrollToItem(group.lines->item(shown, 0));
    }
    const int total = counts.added + counts.listed + counts.in_base + counts.refused;
    if (total > 1)
        said = QStringLiteral("%1, %2, %3, %4")
                   .arg(counted(counts.added, QStringLiteral("ISBN ajouté à la liste"), QStringLiteral("ISBN ajoutés à la liste")),
                        counted(counts.listed, QStringLiteral("déjà dans la liste"), QStringLiteral("déjà dans la liste")),
                        counted(counts.in_base, QStringLiteral("déjà dans la base"), QStringLiteral("déjà dans la base")),
                        counted(counts.refused, QStringLiteral("refusé"), QStringLiteral("refusés")));
    if (total > 0) {
        group.status->setText(said);
        // The best result decides the single sound: one new ISBN among nine known ones sounds as
        // read, and the refusal is heard only when nothing else came. Blank text makes no sound
        // and leaves the status alone.
        sound(counts.added > 0 ? "isbn_read" : counts.listed + counts.in_base > 0 ? "isbn_known" : "isbn_refused");
        list_changed();
    }
    return counts;
}

void add_isbn_list_file(const QString& name, const IsbnList& list)
{
    QStringList texts;
    for (const IsbnListLine& line : list.lines)
        texts << line.text;
    // Added straight to the table with their line number in the file, as the reason is already
    // known. They bypass add_isbn_text and its counts, so the status names them separately below.
    for (const IsbnListLine& line : list.not_isbns)
        append_line(refused_line(line.text, QStringLiteral("Ce n'est pas un ISBN (ligne %1)").arg(line.line), IsbnLine::file));
    add_isbn_text(texts.join(u'\n'), IsbnLine::file);
    QString said = QStringLiteral("%1 : %2").arg(name, group.status->text());
    if (!list.not_isbns.empty())
        said += QStringLiteral(", ") + counted(int(list.not_isbns.size()), QStringLiteral("ligne qui n'est pas un ISBN"),
                                                QStringLiteral("lignes qui ne sont pas des ISBN"));
    if (list.left_out > 0)
        said += QStringLiteral(", %1 au-delà des %2 premiers laissés de côté").arg(list.left_out).arg(largest_isbn_list);
    group.status->setText(said);
}

void read_isbns_from_picture()
{
    const ListenAfterwards listening;
    const QString path = ask_open_file(QStringLiteral("Choisissez une photo de codes-barres"), QString(), image_file_pattern);
    if (path.isEmpty())
        return;
    QFile file(path);
    // A file that cannot be opened gives empty bytes, then a null picture, so it ends in the same
    // message as a damaged one.
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    const QImage picture = bytes.isEmpty() ? QImage() : decode_stored_image(bytes);
    if (picture.isNull()) {
        inform(isbn_title, unreadable_picture_text(QFileInfo(path).fileName(), bytes));
        return;
    }
    BarcodeReading reading;
    {
        LongWork work(QStringLiteral("Lecture des codes-barres…"), 0, false);
        reading = read_book_barcodes(picture);
    }
    if (reading.isbns.isEmpty()) {
        inform(isbn_title, QStringLiteral("Aucun code-barres de livre dans cette image."));
        return;
    }
    const ScanCounts counts = add_isbn_text(reading.isbns.join(u'\n'), IsbnLine::picture);
    // Counts all the codes, books or not: two ISBNs and one other barcode make 3 read. The
    // sentence replaces the one add_isbn_text has just set.
    const int read = int(reading.isbns.size() + reading.not_books.size());
    group.status->setText(QStringLiteral("Image : %1, %2%3")
                              .arg(counted(read, QStringLiteral("code lu"), QStringLiteral("codes lus")),
                                   counted(counts.added, QStringLiteral("nouveau"), QStringLiteral("nouveaux")),
                                   reading.not_books.isEmpty()
                                       ? QString()
                                       : QStringLiteral(", %1").arg(counted(int(reading.not_books.size()), QStringLiteral("qui n'est pas un livre"),
                                                                            QStringLiteral("qui ne sont pas des livres")))));
}

// A line still searching is asked again too; its earlier answer is then out of date and
// start_lookup ignores it.
void search_again()
{
    for (size_t i = 0; i < group.list.size(); ++i)
        if (is_waiting(group.list[i]))
            start_lookup(int(i));
    listen();
}

// Imports the found and checked lines through the same preview and import as a file, so duplicates
// are handled the same way. Only a finished import changes the lines; after a cancel or a failure
// they stay found and checked, ready for another try.
void add_checked_books()
{
    const ListenAfterwards listening;
    const ImportChoice chosen = chosen_filing(group.filing);
    std::vector<ImportBook> books;
    std::vector<size_t> rows;
    for (size_t i = 0; i < group.list.size(); ++i) {
        const IsbnLine& line = group.list[i];
        if (line.state != IsbnLine::found || !line.chosen)
            continue;
        books.push_back(import_book_of(line.book, line.has_cover ? line_cover(line_key(line)) : QByteArray()));
        const ImportChoice filing = filing_of(line, chosen);
        books.back().categorie = filing.categorie;
        books.back().souscategorie = filing.souscategorie;
        books.back().rangement = filing.rangement;
        books.back().line = int(i) + 1;
        rows.push_back(i);
    }
    if (books.empty()) {
        inform(isbn_title, QStringLiteral("Aucun livre trouvé n'est coché."));
        return;
    }
    const ImportPreview preview = preview_books(std::move(books));
    // If a backup is needed and does not go through, the import is not begun and the list is left
    // as it was.
    if (import_needs_backup(preview, false) && !back_up_before(current_base().path, QStringLiteral("l'ajout des livres")))
        return;
    ImportOutcome outcome;
    {
        LongWork work(QStringLiteral("Ajout des livres…"), preview.new_books, true);
        // The progress window's answer goes back to run_import at each step; this is how the
        // user's cancel reaches it.
        outcome = run_import(preview, chosen, [&work](int done, int) { return work.advance(done); });
    }
    switch (outcome.kind) {
    case ImportOutcome::done:
    case ImportOutcome::nothing_to_import: {
        QSet<QString> isbns;
        for (const size_t row : rows)
            isbns.insert(group.list[row].isbn13);
        // Asked after the import, because the new books have a reference only from then on.
        const QHash<QString, QString> references = references_by_isbn(isbns);
        QSet<int> duplicate_lines;
        for (const DuplicateBook& b : preview.duplicates)
            duplicate_lines.insert(b.line);
        for (const size_t row : rows) {
            IsbnLine& line = group.list[row];
            // A book that was already there is marked in_base instead of added, but both show the
            // reference. remove_added_lines later clears both kinds.
            line.state = duplicate_lines.contains(int(row) + 1) ? IsbnLine::in_base : IsbnLine::added;
            line.detail = references.value(line.isbn13);
            line.chosen = false;
            show_line(int(row));
        }
        // Written at once, not through the timer: the base has changed, and an old list would
        // offer the same books again after a restart.
        save_isbn_group_list();
        if (outcome.kind == ImportOutcome::done)
            reload_all_lists();
        show_selected_fields();
        const QString done = outcome.kind == ImportOutcome::done
            ? QStringLiteral("%1 à la base, %2.").arg(counted(outcome.books, QStringLiteral("livre ajouté"), QStringLiteral("livres ajoutés")), counted(outcome.duplicates_skipped, QStringLiteral("déjà présent"), QStringLiteral("déjà présents")))
            : QStringLiteral("Aucun livre ajouté : tous sont déjà dans la base.");
        group.status->setText(done);
        inform(isbn_title, done);
        return;
    }
    case ImportOutcome::cancelled:
        inform(isbn_title, QStringLiteral("Ajout annulé : la base est restée telle qu'elle était."));
        return;
    case ImportOutcome::failed:
        inform(isbn_title, QStringLiteral("Les livres n'ont pas pu être ajoutés, la base est restée telle qu'elle était : ") + outcome.reason);
        return;
    }
}

// Hands a copy of the line to the entry window, with its cover and filing; the line itself does
// not change here. Once the book is stored under this ISBN, mark_books_in_base marks the line the
// next time the group is shown.
void open_selected_in_entry()
{
    const int row = group.lines->currentRow();
    if (row < 0 || group.list[size_t(row)].state == IsbnLine::refused)
        return;
    const IsbnLine& line = group.list[size_t(row)];
    ImportBook book = import_book_of(line.book, line.has_cover ? line_cover(line_key(line)) : QByteArray());
    if (book.isbn.isEmpty())
        book.isbn = line.isbn13; // not found: the ISBN at least, the rest typed by hand
    const ImportChoice filing = filing_of(line, chosen_filing(group.filing));
    book.categorie = filing.categorie;
    book.souscategorie = filing.souscategorie;
    book.rangement = filing.rangement;
    open_new_entry_with(book);
}

void file_selected_lines()
{
    listen();
    const ImportChoice chosen = chosen_filing(group.filing);
    const QModelIndexList selected = group.lines->selectionModel()->selectedRows();
    for (const QModelIndex& index : selected) {
        IsbnLine& line = group.list[size_t(index.row())];
        // All three are copied, empty ones included; an empty one means the line follows the
        // group's choice again in filing_of. From now on the others no longer follow the combo
        // boxes.
        line.categorie = chosen.categorie;
        line.souscategorie = chosen.souscategorie;
        line.rangement = chosen.rangement;
        show_line(index.row());
    }
    if (selected.isEmpty())
        return;
    group.status->setText(QStringLiteral("%1 : %2").arg(counted(int(selected.size()), QStringLiteral("ligne rangée dans"), QStringLiteral("lignes rangées dans")),
                                                       filing_text(chosen.categorie, chosen.souscategorie, chosen.rangement)));
    list_changed();
}

namespace {

PhoneLine phone_line_of(const IsbnLine& line)
{
    // Filled by position, so the order must follow PhoneLine's fields. The last value is false
    // while the look-up is running, which tells the caller that the line may still change.
    return {line.typed, line.isbn13, line_state_text(line), full_title(line.book), author_of(line.book), line.has_cover,
            line.state != IsbnLine::searching};
}

} // namespace

PhoneLine take_phone_code(const QString& code)
{
    const ScanCounts counts = add_isbn_text(code, IsbnLine::phone);
    const QString isbn13 = read_book_isbn(code).isbn13;
    // A refused code has no ISBN to search by, but its line has just been appended, so it is the
    // last: in a list of 7 lines, row 6.
    const int row = isbn13.isEmpty() ? int(group.list.size()) - 1 : row_of(isbn13);
    PhoneLine line = row >= 0 ? phone_line_of(group.list[size_t(row)]) : PhoneLine{code, {}, {}, {}, {}, false, true};
    // In the base, or refused: the line says it; a new line or one listed before is said so.
    if (counts.added > 0)
        line.state = QStringLiteral("Ajouté à la liste");
    else if (counts.listed > 0)
        line.state = QStringLiteral("Déjà dans la liste");
    return line;
}

// Empty when the line has been removed from the list since the phone sent it.
std::optional<PhoneLine> phone_line(const QString& isbn13)
{
    const int row = row_of(isbn13);
    return row < 0 ? std::nullopt : std::optional<PhoneLine>(phone_line_of(group.list[size_t(row)]));
}

// Adds an edition picked in the title search. Its data is already known, so no look-up is started.
// It may have no ISBN, so duplicates are found by line_key and not by ISBN-13.
void add_chosen_book(const BookRecord& chosen, const QByteArray& cover)
{
    IsbnLine line = candidate_line(chosen, IsbnLine::typed_in);
    const StoringRule rule = storing_rule();
    line.book.title = rule.applied(line.book.title);
    line.book.subtitle = rule.applied(line.book.subtitle);
    line.book.language = rule.applied(line.book.language);
    const QString key = line_key(line);
    if (const int known = row_of(key); known >= 0) {
        group.lines->setCurrentCell(known, title_column);
        group.status->setText(QStringLiteral("« %1 » : déjà dans la liste").arg(full_title(line.book)));
        return;
    }
    // Kept before the line is appended, since show_line reads has_cover to decide whether the row
    // has a picture.
    line.has_cover = !cover.isEmpty() && keep_line_cover(key, cover);
    const int row = append_line(std::move(line));
    // After the append, because it only looks at lines in the list. It may turn the new line into
    // one already in the base.
    mark_books_in_base();
    group.lines->setCurrentCell(row, title_column);
    // Once the list is back in view and laid out, the new line is shown whole.
    QTimer::singleShot(0, group.lines, [row] { group.lines->scrollToItem(group.lines->item(row, title_column)); });
    // The title is read from the list because `line` was moved away above.
    group.status->setText(QStringLiteral("« %1 » : ajouté à la liste").arg(full_title(group.list[size_t(row)].book)));
    list_changed();
}

void remove_added_lines()
{
    QList<int> rows;
    // Books that were already in the base go as well: neither kind has anything left to add.
    for (size_t i = 0; i < group.list.size(); ++i)
        if (group.list[i].state == IsbnLine::added || group.list[i].state == IsbnLine::in_base)
            rows << int(i);
    remove_rows(rows);
    listen();
}

void save_isbn_group_list()
{
    // This write covers what the timer was waiting to save, so a pending one is dropped.
    if (save_soon)
        save_soon->stop();
    unsaved = false;
    take_lines_added_elsewhere(); // never written over
    // The bytes are made here, on the current list, after any lines from elsewhere have joined it.
    // The write itself may finish later, so whoever is about to end the program must call
    // wait_for_isbn_list_writes.
    save_isbn_list_soon(isbn_list_path(), isbn_list_bytes(group.list));
}
