/*
 * Searches the books as the user types and lists the matches in a table. Each change of the field
 * runs the query on the index, which gives positions, and the model reads title, author and
 * reference from the index only when the table asks for a cell. When the index handed back is not
 * fresh, a timer polls until its rebuilding ends and the search runs again. The widgets are held
 * in one file-wide group, so build_search_group has to run before a search.
 */
#include "tools/search_group.h"
#include "platform/plurals.h"

#include "catalogue/base.h"
#include "browse/books_tab.h"
#include "catalogue/search_index.h"
#include "ui/busy.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QVBoxLayout>

namespace {

SearchGroup group;

// Return in the list opens the chosen book, as a double click does.
struct ReturnOpens final : QObject {
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            // Without a current row the key goes on to the table; when a book is opened, returning
            // true keeps the table from handling the key as well.
            if ((key == Qt::Key_Return || key == Qt::Key_Enter) && group.results->currentIndex().isValid()) {
                open_search_result(group.results->currentIndex().row());
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

// A valid parent means a cell, and the cells of a flat table have no children.
int SearchResultsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }
int SearchResultsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 3; }

QVariant SearchResultsModel::data(const QModelIndex& index, int role) const
{
    // index_ is null until the first search has called set_rows.
    if (role != Qt::DisplayRole || !index_ || index.row() >= int(rows_.size()))
        return {};
    // rows_ holds positions in the index, not book ids. If it holds position 120 and the index
    // read again has only 100 books, the cell stays empty instead of reading past the end.
    const int row = rows_[size_t(index.row())];
    if (row >= book_count(*index_)) // the index was read again since: the next search fills the list anew
        return {};
    switch (index.column()) {
    case 0: return title_of(*index_, row);
    case 1: return author_of(*index_, row);
    default: return reference_of(*index_, row);
    }
}

QVariant SearchResultsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return {};
    const char* names[] = {"Titre", "Auteur", "Référence"};
    return QString::fromUtf8(names[section]);
}

void SearchResultsModel::set_rows(const SearchIndex* index, std::vector<int> rows)
{
    // The reset makes the view forget its current row, so Return in the field opens the first
    // result until another row is picked. The index is kept as a bare pointer and has to outlive
    // its use here.
    beginResetModel();
    index_ = index;
    rows_ = std::move(rows);
    endResetModel();
}

// Goes from table row to index position to book id. The row is not checked here:
// open_search_result does that before it calls.
qint64 SearchResultsModel::book_at(int row) const { return index_->ids[size_t(rows_[size_t(row)])]; }

SearchGroup& search_group() { return group; }

void build_search_group(QGroupBox* box)
{
    group = SearchGroup{};
    auto* layout = new QVBoxLayout(box);
    auto* explanation = new QLabel(QStringLiteral(
        "Cherche dans le titre, les auteurs, l'éditeur, l'ISBN (sous ses deux formes), le résumé, les notes, le type, la langue, "
        "la catégorie, le rangement, la référence et l'emprunteur. Majuscules et accents sont ignorés ; chaque mot doit être "
        "trouvé. Double-clic ou Entrée : la fiche du livre."));
    explanation->setWordWrap(true);
    layout->addWidget(explanation);
    group.query = new QLineEdit;
    group.query->setPlaceholderText(QStringLiteral("Rechercher…"));
    group.query->setClearButtonEnabled(true);
    group.query->setAccessibleName(QStringLiteral("Rechercher"));
    layout->addWidget(group.query);
    group.count = new QLabel;
    group.index_wait = new QTimer(group.count);
    group.index_wait->setInterval(50);
    QObject::connect(group.index_wait, &QTimer::timeout, group.index_wait, [] {
        if (!search_index_build_ended())
            return;
        // Stopped before the search, because run_search may start the timer again; stopping it
        // afterwards would undo that.
        group.index_wait->stop();
        run_search();
    });
    layout->addWidget(group.count);
    group.model = new SearchResultsModel(box);
    group.results = new QTableView;
    group.results->setModel(group.model);
    group.results->setSelectionBehavior(QAbstractItemView::SelectRows);
    group.results->setSelectionMode(QAbstractItemView::SingleSelection);
    group.results->setEditTriggers(QAbstractItemView::NoEditTriggers);
    group.results->verticalHeader()->hide();
    group.results->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    group.results->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    group.results->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    group.results->installEventFilter(new ReturnOpens);
    layout->addWidget(group.results, 1);
    QObject::connect(group.query, &QLineEdit::textChanged, group.query, [] { run_search(); });
    QObject::connect(group.query, &QLineEdit::returnPressed, group.query, [] {
        // Return opens the selected result, or the first one when none is selected; an empty list
        // does nothing.
        if (group.model->rowCount() > 0)
            open_search_result(group.results->currentIndex().isValid() ? group.results->currentIndex().row() : 0);
    });
    QObject::connect(group.results, &QTableView::doubleClicked, group.results,
                     [](const QModelIndex& index) { open_search_result(index.row()); });
}

void run_search()
{
    const BaseReading reading;
    // Returning here leaves the rows and the count as the last search set them.
    if (say_if_base_held(reading, QStringLiteral("Les résultats affichés n'ont pas été relus.")))
        return;
    const SearchIndex* index = nullptr;
    bool fresh = true;
    {
        // Read again only after a change to the base; a whole read goes to the worker thread
        // when there is an index to answer meanwhile, and the search runs again once it ends.
        LongWork work(QStringLiteral("Préparation de la recherche…"), 0, false);
        index = &search_index_at_once(fresh);
    }
    // Results from the older index are shown at once. Starting a timer that already runs only
    // begins its 50 ms again, so fast typing does not pile up searches.
    if (!fresh && !search_index_build_ended())
        group.index_wait->start();
    std::vector<int> rows = search_books(*index, group.query->text());
    // Counted now, because the rows are moved into the model on the next line.
    const size_t found = rows.size();
    group.model->set_rows(index, std::move(rows));
    // A field that holds only spaces counts as empty and shows no count.
    group.count->setText(group.query->text().trimmed().isEmpty() ? QString()
                         : found == 0                           ? QStringLiteral("Aucun livre trouvé")
                                                                : counted(qint64(found), QStringLiteral("livre trouvé"), QStringLiteral("livres trouvés")));
}

void open_search_result(int row)
{
    if (row < 0 || row >= group.model->rowCount())
        return;
    open_book_card(group.model->book_at(row));
}
