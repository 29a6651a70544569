/*
 * Ties a list view to its model and tells the user's selections from the program's. Filling,
 * clearing and selecting hold a ProgramSelection, which raises a shared counter; handlers run only
 * while that counter is zero and a row is selected. The user's clicks arrive by two routes: the
 * selection model's signal when the selection changes, and ReclickWatcher when it does not. The
 * signal belongs to the selection model the view received with its model, so on_user_selection
 * must follow make_record_list.
 */
#include "ui/record_list.h"

#include <QItemSelectionModel>
#include <QListView>
#include <QMouseEvent>
#include <QComboBox>

namespace {
// Set while the program itself changes a selection, so that no handler runs.
int program_selecting = 0;

// A counter rather than a flag, so that scopes can nest: the end of an inner one leaves the outer
// one in force. A copy would lower the counter without having raised it, so copying is barred.
struct ProgramSelection {
    ProgramSelection() { ++program_selecting; }
    ~ProgramSelection() { --program_selecting; }
    ProgramSelection(const ProgramSelection&) = delete;
    ProgramSelection& operator=(const ProgramSelection&) = delete;
};
} // namespace

int IdListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(ids_.size());
}

QVariant IdListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (role == Qt::DisplayRole)
        return texts_.at(index.row());
    if (role == Qt::UserRole)
        return id_at(index.row());
    return {};
}

void IdListModel::set_rows(std::vector<qint64> ids, TextColumn texts)
{
    // Both vectors change inside the reset, so the view never reads new ids beside old texts.
    // rowCount counts the ids alone: there must be a text for each.
    beginResetModel();
    ids_ = std::move(ids);
    texts_ = std::move(texts);
    endResetModel();
}

int IdListModel::last_row_of(qint64 id) const
{
    // The test looks at row before lowering it, so the unsigned index stops after row 0 and an
    // empty list is never entered. With ids 7, 4, 7, asking for 7 gives row 2.
    for (size_t row = ids_.size(); row-- > 0;)
        if (ids_[row] == id)
            return static_cast<int>(row);
    return -1;
}

RecordList make_record_list(QWidget* parent, int x, int y, int w, int h)
{
    RecordList list;
    list.view = new QListView(parent);
    list.model = new IdListModel(list.view);
    list.view->setModel(list.model);
    list.view->setGeometry(x, y, w, h);
    // Lets the view measure one row for all of them, which matters for long lists.
    list.view->setUniformItemSizes(true);
    list.view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list.view->setSelectionMode(QAbstractItemView::SingleSelection);
    return list;
}

// A click on the row already highlighted changes no selection: it must act all the same.
struct ReclickWatcher final : QObject {
    // The view is the parent and deletes the watcher with itself.
    ReclickWatcher(const RecordList& list, std::function<void(qint64)> handler)
        : QObject(list.view), list(list), handler(std::move(handler))
    {
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress) {
            const QModelIndex index = list.view->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
            // The filter runs before the view handles the press, so this is still the selection
            // from before the click. A press on another row leaves the flag false:
            // selectionChanged reports that one, and the handler does not run twice.
            reclick = index.isValid() && list.view->selectionModel()->isSelected(index);
        } else if (event->type() == QEvent::MouseButtonRelease && reclick) {
            reclick = false;
            if (program_selecting == 0 && has_selection(list))
                handler(selected_id(list));
        }
        return false;
    }
    RecordList list;
    std::function<void(qint64)> handler;
    bool reclick = false;
};

void on_user_selection(const RecordList& list, std::function<void(qint64 id)> handler)
{
    // Also fires when a selection is removed, hence the has_selection test. With the view as
    // context, the connection ends when the view does.
    QObject::connect(list.view->selectionModel(), &QItemSelectionModel::selectionChanged, list.view, [list, handler] {
        if (program_selecting == 0 && has_selection(list))
            handler(selected_id(list));
    });
    // An item view receives its mouse events on the viewport, not on itself. The lambda above
    // already has its own copy of the handler, so this one can be moved.
    list.view->viewport()->installEventFilter(new ReclickWatcher(list, std::move(handler)));
}

void set_record_rows(const RecordList& list, IdRows rows)
{
    const ProgramSelection quiet;
    list.model->set_rows(std::move(rows.ids), std::move(rows.texts));
}

void fill_choice(QComboBox* choice, const IdRows& rows)
{
    choice->clear();
    for (size_t i = 0; i < rows.ids.size(); ++i)
        choice->addItem(rows.texts.at(static_cast<qsizetype>(i)), rows.ids[i]);
    // The first item added to an empty combo box becomes current by itself, so the choice is
    // undone last.
    choice->setCurrentIndex(-1);
}

void clear_record_list(const RecordList& list)
{
    const ProgramSelection quiet;
    list.model->set_rows({}, {});
}

int selected_row(const RecordList& list)
{
    const QModelIndexList rows = list.view->selectionModel()->selectedIndexes();
    return rows.isEmpty() ? -1 : rows.first().row();
}

bool has_selection(const RecordList& list) { return selected_row(list) >= 0; }

qint64 selected_id(const RecordList& list)
{
    const int row = selected_row(list);
    return row < 0 ? 0 : list.model->id_at(row);
}

void select_id(const RecordList& list, qint64 id)
{
    const int row = list.model->last_row_of(id);
    if (row < 0)
        return;
    const ProgramSelection quiet;
    const QModelIndex index = list.model->index(row);
    // Moves the current row along with the selection, so the arrow keys go on from there.
    list.view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    list.view->scrollTo(index);
}

void clear_selection(const RecordList& list)
{
    const ProgramSelection quiet;
    list.view->selectionModel()->clear();
}

// The row is not checked in the two functions below: it must lie between 0 and row_count - 1.
int row_count(const RecordList& list) { return list.model->rowCount(); }
QString text_at(const RecordList& list, int row) { return list.model->text_at(row); }
qint64 id_at(const RecordList& list, int row) { return list.model->id_at(row); }
