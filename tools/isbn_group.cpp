#include "tools/isbn_group.h"
#include "platform/plurals.h"

#include "catalogue/base.h"
#include "catalogue/isbn.h"
#include "catalogue/lists.h"
#include "entry/entry_window.h"
#include "lookup/isbn_lookup.h"
#include "lookup/merge_records.h"
#include "platform/dialogs.h"
#include "ui/background_work.h"
#include "ui/busy.h"
#include "ui/images.h"
#include "ui/reload.h"

#include <QTextDocument>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

IsbnGroup group;
QPointer<QTimer> save_soon; // goes with the group's box
bool unsaved = false;
QHash<QString, int> asked_times; // by ISBN: only the answer to the latest question is taken

enum Column { isbn_column, title_column, author_column, publisher_column, year_column, state_column, column_count };

QString author_of(const BookRecord& b)
{
    return b.author.prenom.isEmpty() ? b.author.nom : b.author.nom + QStringLiteral(", ") + b.author.prenom;
}

bool is_waiting(const IsbnLine& line)
{
    return line.state == IsbnLine::searching || line.state == IsbnLine::offline || line.state == IsbnLine::failed;
}

void set_cell(int row, int column, const QString& text)
{
    QTableWidgetItem* item = group.lines->item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        group.lines->setItem(row, column, item);
    }
    item->setText(text);
    item->setToolTip(text.isEmpty() ? QString() : Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal)); // shown as found, never as markup
}

// The row of a line: its cells, whether it can be checked, and its cover unless only the texts
// changed (an edit of the form, keystroke by keystroke, decodes no picture).
void show_line(int row, bool with_cover = true)
{
    // The check box is set from the line, not read back while the cells change.
    const QSignalBlocker quiet(group.lines);
    const IsbnLine& line = group.list[size_t(row)];
    set_cell(row, isbn_column, line.isbn13.isEmpty() ? line.typed : line.isbn13);
    set_cell(row, title_column, full_title(line.book));
    set_cell(row, author_column, author_of(line.book));
    set_cell(row, publisher_column, line.book.publisher);
    set_cell(row, year_column, line.book.year);
    set_cell(row, state_column, line_state_text(line));
    QTableWidgetItem* first = group.lines->item(row, isbn_column);
    const bool can_add = line.state == IsbnLine::found;
    first->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | (can_add ? Qt::ItemIsUserCheckable : Qt::NoItemFlags));
    if (can_add)
        first->setCheckState(line.checked ? Qt::Checked : Qt::Unchecked);
    else
        first->setData(Qt::CheckStateRole, QVariant());
    if (!with_cover)
        return;
    const QImage cover = line.cover.isEmpty() ? QImage() : decode_stored_image(line.cover);
    first->setIcon(cover.isNull() ? QIcon() : QIcon(QPixmap::fromImage(cover.scaled(29, 42, Qt::KeepAspectRatio, Qt::SmoothTransformation))));
}

int row_of(const QString& isbn13)
{
    for (size_t i = 0; i < group.list.size(); ++i)
        if (group.list[i].isbn13 == isbn13)
            return int(i);
    return -1;
}

void list_changed()
{
    unsaved = true;
    if (save_soon)
        save_soon->start();
}

void start_lookup(int row)
{
    IsbnLine& line = group.list[size_t(row)];
    line.state = IsbnLine::searching;
    line.detail.clear();
    show_line(row);
    const QString isbn13 = line.isbn13;
    const int asked = ++asked_times[isbn13];
    group.lookup->look_up(isbn13, [isbn13, asked](const LookupResult& result) {
        const int found_row = row_of(isbn13);
        if (found_row < 0 || group.list[size_t(found_row)].state != IsbnLine::searching || asked_times.value(isbn13) != asked)
            return; // removed, added meanwhile, or asked again since
        IsbnLine& l = group.list[size_t(found_row)];
        switch (result.state) {
        case LookupResult::found:
            l.state = IsbnLine::found;
            l.book = result.book;
            l.cover = result.cover;
            l.checked = true;
            break;
        case LookupResult::not_found: l.state = IsbnLine::not_found; break;
        case LookupResult::offline: l.state = IsbnLine::offline; break;
        case LookupResult::failed:
            l.state = IsbnLine::failed;
            l.detail = result.reason;
            break;
        }
        show_line(found_row);
        if (group.lines->currentRow() == found_row)
            group.lines->setCurrentCell(found_row, 0); // the form shows what was found
        list_changed();
    });
}

int append_line(IsbnLine line)
{
    group.list.push_back(std::move(line));
    const int row = group.lines->rowCount();
    group.lines->insertRow(row);
    group.lines->setRowHeight(row, 44);
    show_line(row);
    return row;
}

// The selected line's fields into the form, or an empty form.
void show_selected_fields()
{
    const int row = group.lines->currentRow();
    const bool editable = row >= 0 && group.list[size_t(row)].state == IsbnLine::found;
    const BookRecord b = row >= 0 ? group.list[size_t(row)].book : BookRecord{};
    const std::initializer_list<QWidget*> fields = {group.title,     group.author_nom, group.author_prenom, group.publisher,
                                                    group.year,      group.language,   group.summary};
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
    group.open_entry->setEnabled(row >= 0 && !group.list[size_t(row)].isbn13.isEmpty());
}

// An edit of the form goes into the selected line.
void field_edited()
{
    const int row = group.lines->currentRow();
    if (row < 0 || group.list[size_t(row)].state != IsbnLine::found)
        return;
    BookRecord& b = group.list[size_t(row)].book;
    b.title = group.title->text();
    b.subtitle.clear();
    b.author.nom = group.author_nom->text();
    b.author.prenom = group.author_prenom->text();
    b.publisher = group.publisher->text();
    b.year = group.year->text();
    b.language = group.language->text();
    b.summary = group.summary->toPlainText();
    show_line(row, false);
    list_changed();
}

QLineEdit* form_field(QGridLayout* grid, const QString& caption, int row, int column, int span = 1)
{
    auto* field = new QLineEdit;
    grid->addWidget(new QLabel(caption), row, column);
    grid->addWidget(field, row, column + 1, 1, span);
    QObject::connect(field, &QLineEdit::textEdited, field, field_edited);
    return field;
}

void sources_changed()
{
    LookupSettings& settings = group.lookup->settings();
    settings.bnf = group.use_bnf->isChecked();
    settings.openlibrary = group.use_openlibrary->isChecked();
    settings.googlebooks = group.use_googlebooks->isChecked();
    remember_lookup_sources(settings);
}

// The lines whose book is in the base now are marked with its reference.
void mark_books_in_base()
{
    QSet<QString> asked;
    for (const IsbnLine& line : group.list)
        if (!line.isbn13.isEmpty() && line.state != IsbnLine::added && line.state != IsbnLine::in_base)
            asked.insert(line.isbn13);
    const QHash<QString, QString> references = references_by_isbn(asked);
    for (size_t i = 0; i < group.list.size(); ++i) {
        IsbnLine& line = group.list[i];
        if (!asked.contains(line.isbn13) || !references.contains(line.isbn13))
            continue;
        line.state = IsbnLine::in_base;
        line.detail = references.value(line.isbn13);
        show_line(int(i));
        list_changed();
    }
}

struct PasteOfLines final : QObject {
    using QObject::QObject;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || !static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste))
            return false;
        const QString pasted = QGuiApplication::clipboard()->text();
        if (!pasted.trimmed().contains(u'\n'))
            return false;
        add_isbn_text(pasted);
        return true;
    }
};

} // namespace

IsbnGroup& isbn_group() { return group; }

void build_isbn_group(QGroupBox* box)
{
    group = IsbnGroup{};
    unsaved = false;
    auto* layout = new QVBoxLayout(box);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("ISBN :")));
    group.isbn = new QLineEdit;
    group.isbn->setAccessibleName(QStringLiteral("ISBN"));
    group.isbn->setPlaceholderText(QStringLiteral("tapez ou scannez un ISBN, puis Entrée"));
    top->addWidget(group.isbn, 1);
    group.read_image = new QPushButton(QStringLiteral("Lire une image…"));
    group.camera_button = new QPushButton(QStringLiteral("Caméra"));
    group.camera_button->setCheckable(true);
    top->addWidget(group.read_image);
    top->addWidget(group.camera_button);
    layout->addLayout(top);
    group.camera = build_isbn_camera(box, [](const QString& isbn) { add_isbn_text(isbn); });
    layout->addWidget(group.camera.frame);

    group.lines = new QTableWidget(0, column_count);
    group.lines->setHorizontalHeaderLabels({QStringLiteral("ISBN"), QStringLiteral("Titre"), QStringLiteral("Auteur"),
                                            QStringLiteral("Éditeur"), QStringLiteral("Année"), QStringLiteral("État")});
    group.lines->verticalHeader()->hide();
    group.lines->setIconSize(QSize(29, 42));
    group.lines->setSelectionBehavior(QAbstractItemView::SelectRows);
    group.lines->setSelectionMode(QAbstractItemView::ExtendedSelection);
    group.lines->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QHeaderView* header = group.lines->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setStretchLastSection(true);
    group.lines->setColumnWidth(isbn_column, 170);
    group.lines->setColumnWidth(title_column, 150);
    group.lines->setColumnWidth(author_column, 100);
    group.lines->setColumnWidth(publisher_column, 80);
    group.lines->setColumnWidth(year_column, 45);
    layout->addWidget(group.lines, 3);

    auto* fields = new QGridLayout;
    group.title = form_field(fields, QStringLiteral("Titre :"), 0, 0, 3);
    group.author_nom = form_field(fields, QStringLiteral("Nom :"), 1, 0);
    group.author_prenom = form_field(fields, QStringLiteral("Prénom :"), 1, 2);
    group.publisher = form_field(fields, QStringLiteral("Éditeur :"), 2, 0);
    group.year = form_field(fields, QStringLiteral("Année :"), 2, 2);
    group.language = form_field(fields, QStringLiteral("Langue :"), 3, 0);
    group.summary = new QPlainTextEdit;
    group.summary->setMaximumHeight(46);
    fields->addWidget(new QLabel(QStringLiteral("Résumé :")), 0, 4);
    fields->addWidget(group.summary, 1, 4, 3, 1);
    fields->setColumnStretch(1, 1);
    fields->setColumnStretch(3, 1);
    fields->setColumnStretch(4, 1);
    QObject::connect(group.summary, &QPlainTextEdit::textChanged, group.summary, [] {
        if (group.summary->hasFocus())
            field_edited();
    });
    layout->addLayout(fields);

    auto* filing = new QFormLayout;
    group.filing = build_filing_choice(filing);
    auto* filing_row = new QHBoxLayout;
    filing_row->addLayout(filing, 1);
    auto* buttons = new QVBoxLayout;
    group.add_button = new QPushButton(QStringLiteral("Ajouter à la base"));
    group.open_entry = new QPushButton(QStringLiteral("Ouvrir dans la saisie"));
    group.search_again = new QPushButton(QStringLiteral("Rechercher à nouveau"));
    group.remove_button = new QPushButton(QStringLiteral("Retirer de la liste"));
    for (QPushButton* button : {group.add_button, group.open_entry, group.search_again, group.remove_button})
        buttons->addWidget(button);
    filing_row->addLayout(buttons);
    layout->addLayout(filing_row);

    auto* sources = new QHBoxLayout;
    group.privacy_line = new QLabel(QStringLiteral("Les ISBN sont envoyés à la BnF, à Open Library et à Google Books"));
    group.privacy_line->setWordWrap(true);
    sources->addWidget(group.privacy_line, 1);
    group.use_bnf = new QCheckBox(QStringLiteral("BnF"));
    group.use_openlibrary = new QCheckBox(QStringLiteral("Open Library"));
    group.use_googlebooks = new QCheckBox(QStringLiteral("Google Books"));
    const LookupSettings settings = user_lookup_settings();
    group.use_bnf->setChecked(settings.bnf);
    group.use_openlibrary->setChecked(settings.openlibrary);
    group.use_googlebooks->setChecked(settings.googlebooks);
    for (QCheckBox* source : {group.use_bnf, group.use_openlibrary, group.use_googlebooks}) {
        sources->addWidget(source);
        QObject::connect(source, &QCheckBox::toggled, source, sources_changed);
    }
    layout->addLayout(sources);
    group.lookup = new BookLookup(settings, box);

    save_soon = new QTimer(box);
    save_soon->setSingleShot(true);
    save_soon->setInterval(500);
    QObject::connect(save_soon, &QTimer::timeout, box, save_isbn_group_list);
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, box, save_isbn_group_list);
    // The window closed before the timer ran: what changed is kept all the same.
    QObject::connect(box, &QObject::destroyed, [] {
        if (unsaved)
            save_isbn_group_list();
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
    QObject::connect(group.camera_button, &QPushButton::toggled, group.camera_button, [](bool on) {
        if (!on) {
            stop_camera(group.camera);
        } else if (!start_camera(group.camera)) {
            const QSignalBlocker quiet(group.camera_button);
            group.camera_button->setChecked(false); // usable again once a camera is plugged in
        }
    });
    // The camera stopped on its own (group left, program in the background): the button follows.
    group.camera.on_stop = [] {
        const QSignalBlocker quiet(group.camera_button);
        group.camera_button->setChecked(false);
    };
    QObject::connect(group.lines, &QTableWidget::currentCellChanged, group.lines, [] { show_selected_fields(); });
    QObject::connect(group.lines, &QTableWidget::itemChanged, group.lines, [](QTableWidgetItem* item) {
        const int row = item->row();
        if (item->column() != isbn_column || row < 0 || row >= int(group.list.size()) || group.list[size_t(row)].state != IsbnLine::found)
            return;
        const bool checked = item->checkState() == Qt::Checked;
        if (group.list[size_t(row)].checked != checked) {
            group.list[size_t(row)].checked = checked;
            list_changed();
        }
    });
    QObject::connect(group.search_again, &QPushButton::clicked, group.search_again, search_again);
    QObject::connect(group.add_button, &QPushButton::clicked, group.add_button, add_checked_books);
    QObject::connect(group.open_entry, &QPushButton::clicked, group.open_entry, open_selected_in_entry);
    QObject::connect(group.remove_button, &QPushButton::clicked, group.remove_button, [] {
        QList<int> rows;
        for (const QModelIndex& index : group.lines->selectionModel()->selectedRows())
            rows << index.row();
        std::sort(rows.begin(), rows.end(), std::greater<>());
        for (const int row : rows) {
            group.list.erase(group.list.begin() + row);
            group.lines->removeRow(row);
        }
        show_selected_fields();
        save_isbn_group_list();
    });

    // The list of the last run: what waited is asked again.
    for (IsbnLine& line : load_isbn_list(isbn_list_path()))
        append_line(std::move(line));
    show_selected_fields();
    QTimer::singleShot(0, box, [] {
        for (size_t i = 0; i < group.list.size(); ++i)
            if (is_waiting(group.list[i]))
                start_lookup(int(i));
    });
}

void show_isbn_group()
{
    fill_filing_choice(group.filing);
    mark_books_in_base();
    // After the click that chose the group or the tab has been handled.
    group.isbn->setFocus();
    QTimer::singleShot(0, group.isbn, [] { group.isbn->setFocus(); });
}

void add_isbn_text(const QString& text)
{
    std::vector<int> new_rows;
    for (const QString& typed : text.split(QRegularExpression(QStringLiteral("[\\r\\n]+")), Qt::SkipEmptyParts)) {
        if (typed.trimmed().isEmpty())
            continue;
        const BookIsbn isbn = read_book_isbn(typed);
        if (isbn.isbn13.isEmpty()) {
            group.lines->setCurrentCell(append_line({typed.trimmed(), {}, IsbnLine::refused, isbn.refusal, {}, {}, false}), 0);
            continue;
        }
        if (const int known = row_of(isbn.isbn13); known >= 0) {
            group.lines->setCurrentCell(known, 0); // already listed: shown, not added twice
            continue;
        }
        new_rows.push_back(append_line({typed.trimmed(), isbn.isbn13, IsbnLine::searching, {}, {}, {}, true}));
    }
    if (new_rows.empty()) {
        list_changed();
        return;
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
        } else {
            start_lookup(row);
        }
    }
    group.lines->setCurrentCell(new_rows.back(), 0);
    group.lines->scrollToItem(group.lines->item(new_rows.back(), 0));
    list_changed();
}

void read_isbns_from_picture()
{
    const QString path = ask_open_file(QStringLiteral("Choisissez une photo de codes-barres"), QString(), image_file_pattern);
    if (path.isEmpty())
        return;
    QFile file(path);
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    const QImage picture = bytes.isEmpty() ? QImage() : decode_stored_image(bytes);
    if (picture.isNull()) {
        inform(isbn_title, QStringLiteral("%1 n'est pas une image lisible.").arg(QFileInfo(path).fileName()));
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
    add_isbn_text(reading.isbns.join(u'\n'));
}

void search_again()
{
    for (size_t i = 0; i < group.list.size(); ++i)
        if (is_waiting(group.list[i]))
            start_lookup(int(i));
}

void add_checked_books()
{
    std::vector<ImportBook> books;
    std::vector<size_t> rows;
    for (size_t i = 0; i < group.list.size(); ++i) {
        const IsbnLine& line = group.list[i];
        if (line.state != IsbnLine::found || !line.checked)
            continue;
        books.push_back(import_book_of(line.book, line.cover));
        books.back().line = int(i) + 1;
        rows.push_back(i);
    }
    if (books.empty()) {
        inform(isbn_title, QStringLiteral("Aucun livre trouvé n'est coché."));
        return;
    }
    const ImportPreview preview = preview_books(std::move(books));
    if (import_needs_backup(preview, false) && !back_up_before(current_base().path, QStringLiteral("l'ajout des livres")))
        return;
    ImportOutcome outcome;
    {
        LongWork work(QStringLiteral("Ajout des livres…"), preview.new_books, true);
        outcome = run_import(preview, chosen_filing(group.filing), [&work](int done, int) { return work.advance(done); });
    }
    switch (outcome.kind) {
    case ImportOutcome::done:
    case ImportOutcome::nothing_to_import: {
        QSet<QString> isbns;
        for (const size_t row : rows)
            isbns.insert(group.list[row].isbn13);
        const QHash<QString, QString> references = references_by_isbn(isbns);
        QSet<int> duplicate_lines;
        for (const DuplicateBook& b : preview.duplicates)
            duplicate_lines.insert(b.line);
        for (const size_t row : rows) {
            IsbnLine& line = group.list[row];
            line.state = duplicate_lines.contains(int(row) + 1) ? IsbnLine::in_base : IsbnLine::added;
            line.detail = references.value(line.isbn13);
            line.checked = false;
            show_line(int(row));
        }
        save_isbn_group_list();
        if (outcome.kind == ImportOutcome::done)
            reload_all_lists();
        show_selected_fields();
        inform(isbn_title, outcome.kind == ImportOutcome::done
                               ? QStringLiteral("%1 à la base, %2.").arg(counted(outcome.books, QStringLiteral("livre ajouté"), QStringLiteral("livres ajoutés")), counted(outcome.duplicates_skipped, QStringLiteral("déjà présent"), QStringLiteral("déjà présents")))
                               : QStringLiteral("Aucun livre ajouté : tous sont déjà dans la base."));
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

void open_selected_in_entry()
{
    const int row = group.lines->currentRow();
    if (row < 0 || group.list[size_t(row)].isbn13.isEmpty())
        return;
    const IsbnLine& line = group.list[size_t(row)];
    ImportBook book = import_book_of(line.book, line.cover);
    if (book.isbn.isEmpty())
        book.isbn = line.isbn13; // not found: the ISBN at least, the rest typed by hand
    open_new_entry_with(book);
}

void save_isbn_group_list()
{
    if (save_soon)
        save_soon->stop();
    unsaved = false;
    if (!save_isbn_list(isbn_list_path(), group.list))
        qWarning("La liste des ISBN n'a pas pu être enregistrée dans %s", qPrintable(isbn_list_path()));
}
