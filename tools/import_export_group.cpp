/*
 * Imports books from a delimited text file after a preview, and exports the catalogue to CSV.
 * start_import reads the file, or sends a list of ISBNs to its own group, then opens a dialog
 * whose source (columns, shelves left out) and preview live in the shared preview_window. A change
 * of column or shelf updates the source, reads the file again and redraws the preview;
 * run_previewed_import then writes what the preview holds. build_exchanges_group must run before
 * the rest, since it creates both the group and the dialog.
 */
#include "tools/import_export_group.h"
#include "platform/plurals.h"

#include "browse/books_tab.h"
#include "catalogue/base.h"
#include "catalogue/lists.h"
#include "catalogue/storing_rule.h"
#include "formats/export_books.h"
#include "platform/dialogs.h"
#include "tools/filing_choice.h"
#include "tools/isbn_group.h"
#include "tools/tools_tab.h"
#include "ui/background_work.h"
#include "ui/busy.h"
#include "ui/main_frame.h"
#include "ui/reload.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QSignalBlocker>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

ExchangesGroup group;
ImportDialog preview_window;

const QString import_title = QStringLiteral("Folian Tome:Import");
const QString export_title = QStringLiteral("Folian Tome:Export");

// Redraws the lower part of the dialog and its buttons from the stored preview, without reading
// the file. It can therefore be called whenever the preview or the duplicates box changes.
void show_preview()
{
    ImportDialog& d = preview_window;
    const ImportPreview& p = d.preview;
    d.summary->setText(
        QStringLiteral("Livres à créer : %1    déjà dans la base : %2    lignes refusées : %3\n"
                       "Auteurs : %4, %5    Éditeurs : %6, %7    Prêts : %8%9")
            .arg(p.new_books)
            .arg(p.duplicates.size())
            .arg(p.refused.size())
            .arg(counted(p.authors_new, QStringLiteral("nouveau"), QStringLiteral("nouveaux")))
            .arg(counted(p.authors_reused, QStringLiteral("repris"), QStringLiteral("repris")))
            .arg(counted(p.publishers_new, QStringLiteral("nouveau"), QStringLiteral("nouveaux")))
            .arg(counted(p.publishers_reused, QStringLiteral("repris"), QStringLiteral("repris")))
            .arg(p.loans)
            .arg(p.loans_skipped ? QStringLiteral(" (base de version 1 : les prêts ne sont pas importés)") : QString())
        + (p.left_out > 0 ? QStringLiteral("\nLivres des étagères laissées de côté : %1").arg(p.left_out) : QString()));
    // Refused lines come first, then warnings, the note on Windows-1252 lines, and last the books
    // already in the base.
    d.problems->clear();
    for (const RowRefusal& refusal : p.refused)
        d.problems->addItem(QStringLiteral("Ligne %1 refusée : %2").arg(refusal.line).arg(refusal.reason));
    for (const RowRefusal& warning : p.warnings)
        d.problems->addItem(QStringLiteral("Ligne %1 : %2").arg(warning.line).arg(warning.reason));
    if (p.windows_1252_lines > 0)
        d.problems->addItem(windows_lines_text(p.windows_1252_lines));
    for (const DuplicateBook& b : p.duplicates)
        d.problems->addItem(QStringLiteral("Ligne %1 déjà dans la base : %2").arg(b.line).arg(b.titre));
    d.with_duplicates->setText(p.duplicates.size() == 1 ? QStringLiteral("Importer aussi le livre déjà dans la base")
                               : p.duplicates.empty()   ? QStringLiteral("Importer aussi les livres déjà dans la base")
                                                        : QStringLiteral("Importer aussi les %1 livres déjà dans la base").arg(p.duplicates.size()));
    d.with_duplicates->setEnabled(!p.duplicates.empty());
    // At most 20 rows are shown, while the counts above cover the whole preview: 350 books give 20
    // rows, 8 books give 8.
    const int shown = int(std::min<size_t>(p.books.size(), 20));
    d.first_rows->setRowCount(shown);
    for (int row = 0; row < shown; ++row) {
        const ImportBook& b = p.books[size_t(row)];
        // A name without a first name is shown alone, so that no comma trails behind it.
        const QString author = b.prenom.isEmpty() ? b.nom : b.nom + QStringLiteral(", ") + b.prenom;
        const QString co_author = b.co_prenom.isEmpty() ? b.co_nom : b.co_nom + QStringLiteral(", ") + b.co_prenom;
        // The order must match the eight column headings set in build_import_dialog.
        const QString cells[] = {QString::number(b.line), b.titre, author.isEmpty() ? unknown_name : author, co_author,
                                 b.editeur.isEmpty() ? unknown_name : b.editeur, b.annee, b.isbn, b.borrower};
        // The table owns its items and deletes the one that setItem replaces.
        for (int column = 0; column < 8; ++column)
            d.first_rows->setItem(row, column, new QTableWidgetItem(cells[column]));
    }
    // Duplicates alone are enough to import when their box is checked, which is why toggling that
    // box calls this function again.
    d.import_button->setEnabled(p.new_books > 0 || (d.with_duplicates->isChecked() && !p.duplicates.empty()));
}

// Reads the whole file with the choices made, the progress shown; false when the user stops it
// or the file cannot be read to its end (said).
bool read_preview(const ImportSource& source, bool cancellable)
{
    // The result goes into a local first. If the reading is stopped or fails, the preview already
    // in the dialog stays as it was.
    ImportPreview read;
    // Read on a worker thread, on a connection of its own; the state of the base is this
    // connection's, taken first, so that the import sees whatever changed after it.
    const QString state = base_state_key();
    // The lambda writes to this function's own variables by reference, so the call must not return
    // before the work is over. The path of the base is copied here, on the calling thread.
    run_in_background(QStringLiteral("Lecture du fichier…"), cancellable ? QStringLiteral("Annuler") : QString(),
                      [&read, &source, path = current_base().path](const WorkProgress& progress) {
                          const WorkerReading connection(path);
                          read = preview_import(source, progress);
                      });
    // Stored with the preview so that it reaches run_import, which can compare it with the state
    // of the base at that moment.
    read.state_key = state;
    // Stopping was the user's own decision, so no message is shown, unlike for an error.
    if (read.cancelled)
        return false;
    if (!read.error.isEmpty()) {
        inform(import_title, QStringLiteral("%1 ne peut pas être importé : %2").arg(QFileInfo(source.path).fileName(), read.error));
        return false;
    }
    preview_window.preview = std::move(read);
    return true;
}

// The shelves of the file, all checked: the user unchecks those to leave out.
void fill_shelves()
{
    ImportDialog& d = preview_window;
    // Each item added and checked would otherwise emit itemChanged, and shelves_changed would read
    // the whole file again for each shelf.
    const QSignalBlocker quiet(d.shelves);
    d.shelves->clear();
    for (const auto& [name, books] : d.preview.shelves) {
        auto* item = new QListWidgetItem(QStringLiteral("%1 (%2)").arg(name).arg(books), d.shelves);
        // The visible text also holds the number of books, as in "to-read (12)", so the bare name
        // is kept as data for shelves_changed.
        item->setData(Qt::UserRole, name);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
    }
    d.shelves->setEnabled(!d.preview.shelves.empty());
}

// Builds the list of shelves to leave out again from all the check boxes, so a shelf checked again
// comes back, then refreshes the preview.
void shelves_changed()
{
    ImportDialog& d = preview_window;
    d.source.left_out_shelves.clear();
    for (int row = 0; row < d.shelves->count(); ++row)
        if (d.shelves->item(row)->checkState() != Qt::Checked)
            d.source.left_out_shelves << d.shelves->item(row)->data(Qt::UserRole).toString();
    // Not cancellable: a stopped reading would keep the former preview although the source already
    // has the new choice.
    read_preview(d.source, false);
    show_preview();
}

// The user chose the field of a column: a field fills one column, so a column that had it before
// is ignored from now on (and the user told so); then the rows are read again.
void column_field_changed(int changed)
{
    ImportDialog& d = preview_window;
    const auto choice_of = [&](int row) { return qobject_cast<QComboBox*>(d.columns->cellWidget(row, 1)); };
    const int field = choice_of(changed)->currentData().toInt();
    // The ignored field may be chosen for many columns at once, so the search for a rival column
    // is skipped for it. For another field, say the title moved from column 0 to column 2, column
    // 0 becomes ignored.
    for (int row = 0; field != int(ImportField::ignored) && row < d.columns->rowCount(); ++row) {
        QComboBox* other = choice_of(row);
        if (row == changed || other->currentData().toInt() != field)
            continue;
        {
            // Without the blocker, changing the other box would call this function again for that
            // row, with a second reading of the file.
            const QSignalBlocker quiet(other);
            other->setCurrentIndex(other->findData(int(ImportField::ignored)));
        }
        inform(import_title, QStringLiteral("« %1 » était déjà choisi pour la colonne « %2 » : cette colonne est maintenant ignorée.")
                                 .arg(choice_of(changed)->currentText(), d.columns->item(row, 0)->text()));
    }
    // Fields are copied from all the boxes once the conflict is settled, one per column in table
    // order, so the source matches what the table shows.
    for (int row = 0; row < d.columns->rowCount(); ++row) {
        auto* choice = qobject_cast<QComboBox*>(d.columns->cellWidget(row, 1));
        d.source.fields[size_t(row)] = static_cast<ImportField>(choice->currentData().toInt());
    }
    read_preview(d.source, false);
    show_preview();
}

// Makes one row per column of the file: its heading, and a box with the field it becomes. Needs
// d.source to be set, with one entry in fields for each heading.
void fill_columns()
{
    ImportDialog& d = preview_window;
    d.columns->setRowCount(int(d.source.header.size()));
    for (int row = 0; row < d.source.header.size(); ++row) {
        d.columns->setItem(row, 0, new QTableWidgetItem(d.source.header.at(row)));
        auto* choice = new QComboBox;
        for (const ImportFieldName& field : import_field_names())
            choice->addItem(field.name, int(field.field));
        // Selected before the signal is connected, so that filling the table does not start a new
        // reading.
        choice->setCurrentIndex(choice->findData(int(d.source.fields[size_t(row)])));
        QObject::connect(choice, &QComboBox::currentIndexChanged, choice, [row] { column_field_changed(row); });
        // The table takes ownership of the box and deletes the one it had in that cell for an
        // earlier file.
        d.columns->setCellWidget(row, 1, choice);
    }
}

// Turns the outcome into the message for the user. The failed case leaves the switch, so the last
// return adds the reason to it.
QString outcome_text(const ImportOutcome& outcome)
{
    switch (outcome.kind) {
    case ImportOutcome::done:
        // The closing trimmed() removes the joining space when renumbered_text has nothing to say.
        return (QStringLiteral("%1 (%2), %3.")
                    .arg(counted(outcome.books, QStringLiteral("livre importé"), QStringLiteral("livres importés")),
                         counted(outcome.loans, QStringLiteral("prêt"), QStringLiteral("prêts")),
                         counted(outcome.duplicates_skipped, QStringLiteral("doublon ignoré"), QStringLiteral("doublons ignorés")))
                + QLatin1Char(' ') + renumbered_text(outcome))
            .trimmed();
    case ImportOutcome::nothing_to_import:
        return QStringLiteral("Aucun livre à importer : tous sont déjà dans la base.");
    case ImportOutcome::cancelled:
        return QStringLiteral("Import annulé : la base est restée telle qu'elle était.");
    case ImportOutcome::failed:
        break;
    }
    return QStringLiteral("L'import n'a pas pu se faire, la base est restée telle qu'elle était : ") + outcome.reason;
}

// Imports from the preview on view, so the file is not read again here. The dialog is hidden
// first, and the backup, the progress and the result follow without it.
void run_previewed_import()
{
    ImportDialog& d = preview_window;
    ImportChoice choice = chosen_filing(d.filing);
    choice.with_duplicates = d.with_duplicates->isChecked();
    d.dialog->hide();
    // The backup depends on what will be imported, so the duplicates choice must be set before
    // this test. If a backup is needed and is not made, the import stops here.
    if (import_needs_backup(d.preview, choice.with_duplicates) && !back_up_before(current_base().path, QStringLiteral("l'import")))
        return;
    ImportOutcome outcome;
    {
        // The total includes the duplicates whether or not they are imported: 40 new books and 5
        // duplicates give 45.
        LongWork work(QStringLiteral("Import des livres…"), d.preview.new_books + int(d.preview.duplicates.size()), true);
        // The result of advance goes back to run_import, which is how a stop asked for in the
        // progress window reaches the import.
        outcome = run_import(d.preview, choice, [&work](int done, int) { return work.advance(done); });
    }
    // The other outcomes leave the base as it was, so there is nothing to reload.
    if (outcome.kind == ImportOutcome::done)
        reload_all_lists();
    inform(import_title, outcome_text(outcome));
}

// Builds the dialog with its tables empty; start_import fills them for each file. The widgets
// belong to the dialog, and the returned struct just points to them.
ImportDialog build_import_dialog()
{
    ImportDialog d;
    // As a child of the main window, the dialog is deleted along with it.
    d.dialog = new QDialog(main_window().window);
    d.dialog->setWindowTitle(QStringLiteral("Folian Tome:Import"));
    d.dialog->setWindowModality(Qt::WindowModal);
    d.dialog->resize(760, 620);
    auto* layout = new QVBoxLayout(d.dialog);
    d.format_line = new QLabel;
    layout->addWidget(d.format_line);
    auto* middle = new QHBoxLayout;
    d.columns = new QTableWidget(0, 2);
    d.columns->setHorizontalHeaderLabels({QStringLiteral("Colonne du fichier"), QStringLiteral("Devient")});
    d.columns->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    d.columns->verticalHeader()->hide();
    d.columns->setEditTriggers(QAbstractItemView::NoEditTriggers);
    middle->addWidget(d.columns, 1);
    auto* filing = new QFormLayout;
    filing->addRow(new QLabel(QStringLiteral("Les livres dont la ligne ne le dit pas seront rangés dans :")));
    d.filing = build_filing_choice(filing);
    d.with_duplicates = new QCheckBox(QStringLiteral("Importer aussi les livres déjà dans la base"));
    filing->addRow(d.with_duplicates);
    // "to-read" is often a wish list: each shelf may be left out.
    d.shelves = new QListWidget;
    d.shelves->setMaximumHeight(90);
    filing->addRow(QStringLiteral("Étagères importées :"), d.shelves);
    middle->addLayout(filing, 1);
    layout->addLayout(middle, 2);
    d.summary = new QLabel;
    layout->addWidget(d.summary);
    d.problems = new QListWidget;
    layout->addWidget(d.problems, 1);
    d.first_rows = new QTableWidget(0, 8);
    d.first_rows->setHorizontalHeaderLabels({QStringLiteral("Ligne"), QStringLiteral("Titre"), QStringLiteral("Auteur"),
                                             QStringLiteral("Co-auteur"), QStringLiteral("Éditeur"), QStringLiteral("Année"),
                                             QStringLiteral("ISBN"), QStringLiteral("Prêté à")});
    d.first_rows->verticalHeader()->hide();
    d.first_rows->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Has to follow the line above, which sets the mode of all the columns: the title then takes
    // the width left by the others.
    d.first_rows->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    d.first_rows->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(d.first_rows, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    d.import_button = new QPushButton(QStringLiteral("Importer"));
    d.cancel_button = new QPushButton(QStringLiteral("Annuler"));
    buttons->addWidget(d.import_button);
    buttons->addWidget(d.cancel_button);
    layout->addLayout(buttons);
    // The handlers work on preview_window and not on the local d, so the returned struct must be
    // stored there before the user can act on the dialog.
    QObject::connect(d.with_duplicates, &QCheckBox::toggled, d.with_duplicates, [] { show_preview(); });
    QObject::connect(d.shelves, &QListWidget::itemChanged, d.shelves, [] { shelves_changed(); });
    QObject::connect(d.import_button, &QPushButton::clicked, d.import_button, run_previewed_import);
    // reject closes the dialog without writing anything to the base.
    QObject::connect(d.cancel_button, &QPushButton::clicked, d.dialog, &QDialog::reject);
    return d;
}

} // namespace

ExchangesGroup& exchanges_group() { return group; }
ImportDialog& import_dialog() { return preview_window; }

void build_exchanges_group(QGroupBox* box)
{
    group = ExchangesGroup{};
    preview_window = build_import_dialog(); // the last one went with the main window, its parent
    auto* layout = new QVBoxLayout(box);
    group.explanation = new QLabel(QStringLiteral(
        "Importer : les livres d'un fichier CSV ou tabulé (Goodreads, LibraryThing, Libib, Calibre, Folian Tome, ou tout "
        "fichier dont la première ligne nomme les colonnes). Rien n'est écrit avant votre accord, et les livres déjà "
        "présents ne sont pas importés deux fois. Une liste d'ISBN (l'export d'une application de scan) va dans « Ajout "
        "par ISBN », où chaque livre est cherché puis vérifié.\n\n"
        "Exporter : le catalogue en CSV pour un tableur, ou au format de Goodreads pour les sites de lecture."));
    group.explanation->setWordWrap(true);
    layout->addWidget(group.explanation);
    group.import_button = new QPushButton(QStringLiteral("Importer…"));
    auto* import_row = new QHBoxLayout;
    import_row->addWidget(group.import_button);
    import_row->addStretch();
    layout->addLayout(import_row);
    auto* export_row = new QHBoxLayout;
    group.export_button = new QPushButton(QStringLiteral("Exporter…"));
    group.export_layout = new QComboBox;
    // The position matters: export_catalogue takes index 0 as the French spreadsheet layout and
    // any other as the Goodreads one.
    group.export_layout->addItem(QStringLiteral("Tableur (point-virgule, en-têtes français)"));
    group.export_layout->addItem(QStringLiteral("Goodreads (virgule)"));
    export_row->addWidget(group.export_button);
    export_row->addWidget(group.export_layout);
    export_row->addStretch();
    layout->addLayout(export_row);
    group.filtered_only = new QCheckBox(QStringLiteral("Seulement les livres que montre le filtre de l'onglet Livres"));
    layout->addWidget(group.filtered_only);
    group.keep_source_case = new QCheckBox(QStringLiteral("Garder la casse des titres, langues et types importés ou trouvés (sinon en capitales)"));
    // Set before the signal is connected, so that showing the stored rule does not save it again.
    group.keep_source_case->setChecked(storing_rule().keep_source_case);
    QObject::connect(group.keep_source_case, &QCheckBox::toggled, group.keep_source_case, set_keeps_source_case);
    layout->addWidget(group.keep_source_case);
    layout->addStretch();
    QObject::connect(group.import_button, &QPushButton::clicked, group.import_button, start_import);
    QObject::connect(group.export_button, &QPushButton::clicked, group.export_button, export_catalogue);
}

// Takes a file from its choice to the open dialog. It returns early if no file is chosen, if the
// file is an ISBN list, or if it cannot be read or the user stops the reading.
void start_import()
{
    const QString path = ask_open_file(QStringLiteral("Choisissez le fichier à importer"), QString(),
                                       QStringLiteral("Fichiers CSV ou tabulés|*.csv *.tsv *.txt"));
    if (path.isEmpty())
        return;
    // A file that is not a table of books is reported through error; only then is it tried as a
    // list of ISBNs, and the message appears if it is not one either.
    ImportFile file = read_import_file(path);
    if (!file.error.isEmpty()) {
        // A list of ISBNs, as phone scanning apps export them: the books go to the waiting list,
        // looked up and reviewed there like every book that arrives without being typed.
        if (const IsbnList list = read_isbn_list_file(path); list.is_list()) {
            show_tools_group(QStringLiteral("Ajout par ISBN"));
            add_isbn_list_file(QFileInfo(path).fileName(), list);
            return;
        }
        inform(import_title, QStringLiteral("%1 ne peut pas être importé : %2").arg(QFileInfo(path).fileName(), file.error));
        return;
    }
    // Reads with the local source: after a stop or an error, the dialog still has the source and
    // preview that belong together.
    if (!read_preview(file.source, true))
        return;
    ImportDialog& d = preview_window;
    d.source = std::move(file.source);
    d.format_line->setText(QStringLiteral("%1 : format %2, %3. Vérifiez ce que devient chaque colonne.")
                               .arg(QFileInfo(path).fileName(), import_format_name(d.source.format),
                                    counted(d.preview.rows, QStringLiteral("ligne"), QStringLiteral("lignes"))));
    // Unchecks what was chosen for an earlier file. The steps below need the new source and
    // preview in place, and show_preview comes last to draw the final state.
    d.with_duplicates->setChecked(false);
    fill_columns();
    fill_filing_choice(d.filing);
    fill_shelves();
    show_preview();
    // open() returns at once; the import goes on from the handlers of the dialog.
    d.dialog->open();
}

void export_catalogue()
{
    // Left without a value, it stands for the whole catalogue. A filter that shows no book gives
    // an empty list instead, which is not the same thing.
    std::optional<std::vector<qint64>> ids;
    if (group.filtered_only->isChecked()) {
        const IdListModel* model = books_tab().book_list.model;
        ids.emplace();
        // Takes the ids in the order of the rows in the Livres tab.
        for (int row = 0; row < model->rowCount(); ++row)
            ids->push_back(model->id_at(row));
    }
    const QString default_name = QDir::home().filePath(current_base().name + QStringLiteral(".csv"));
    const QString path = ask_save_file(QStringLiteral("Exporter les livres"), default_name, QStringLiteral("Fichiers CSV|*.csv"));
    if (path.isEmpty())
        return;
    ExportOutcome outcome;
    {
        // The block closes the progress display before the result is announced.
        LongWork work(QStringLiteral("Export des livres…"), 0, false);
        outcome = export_books(path, group.export_layout->currentIndex() == 0 ? ExportLayout::french : ExportLayout::goodreads, ids);
    }
    if (outcome.done)
        inform(export_title, QStringLiteral("%1 dans %2.").arg(counted(outcome.books, QStringLiteral("livre exporté"), QStringLiteral("livres exportés")), QDir::toNativeSeparators(path)));
    else
        inform(export_title, export_failure_text(outcome, path));
}
