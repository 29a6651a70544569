#pragma once

#include "catalogue/lists.h"

#include <QAbstractListModel>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QListView;
class QWidget;
class QComboBox;

// The rows of a list of records: a text and the record's id, kept in two vectors
// so that 100,000 rows fill in one pass.
class IdListModel final : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    void set_rows(std::vector<qint64> ids, TextColumn texts);
    qint64 id_at(int row) const { return ids_[static_cast<size_t>(row)]; }
    QString text_at(int row) const { return texts_.at(row); }
    // The last row whose id equals `id`, or -1.
    int last_row_of(qint64 id) const;

private:
    std::vector<qint64> ids_;
    TextColumn texts_;
};

// A list view of records with its model. Handlers run only for the user's selections:
// selections made by the program go through the functions below, which run none.
struct RecordList {
    QListView* view = nullptr;
    IdListModel* model = nullptr;
};

RecordList make_record_list(QWidget* parent, int x, int y, int w, int h);
// Runs `handler` with the selected record's id whenever the user selects a row.
void on_user_selection(const RecordList& list, std::function<void(qint64 id)> handler);

void clear_record_list(const RecordList& list);
void set_record_rows(const RecordList& list, IdRows rows);
// A choice of records: the texts, each with its id as item data, and nothing chosen.
void fill_choice(QComboBox* choice, const IdRows& rows);

bool has_selection(const RecordList& list);
// The selected row, or -1.
int selected_row(const RecordList& list);
qint64 selected_id(const RecordList& list); // 0 when nothing is selected
// Selects the last row holding `id`; no change when none does. Runs no handler.
void select_id(const RecordList& list, qint64 id);
void clear_selection(const RecordList& list);
int row_count(const RecordList& list);
QString text_at(const RecordList& list, int row);
qint64 id_at(const RecordList& list, int row);
