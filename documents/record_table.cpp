/*
 * Serves a table of texts, with a check box on each row, to a Qt view. The rows and their flags
 * sit in two vectors that run in parallel: set_rows sizes them together, setData and
 * set_all_checked change just the flags, and checked_rows reads both by the same index. Columns
 * have to be set before rows, because set_columns also drops the rows.
 */
#include "documents/record_table.h"

int RecordTableModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and the cells of a flat table have no children, so just the root
    // gives a count.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int RecordTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(titles_.size());
}

QVariant RecordTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    if (role == Qt::DisplayRole)
        return row(index.row()).value(index.column());
    if (role == Qt::CheckStateRole && index.column() == 0)
        return is_checked(index.row()) ? Qt::Checked : Qt::Unchecked;
    return {};
}

QVariant RecordTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return titles_.value(section);
    return {};
}

bool RecordTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.column() != 0 || role != Qt::CheckStateRole)
        return false;
    checked_[static_cast<size_t>(index.row())] = value.toInt() == Qt::Checked;
    emit dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}

Qt::ItemFlags RecordTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == 0)
        result |= Qt::ItemIsUserCheckable;
    return result;
}

void RecordTableModel::set_columns(const QStringList& titles)
{
    beginResetModel();
    titles_ = titles;
    rows_.clear();
    checked_.clear();
    endResetModel();
}

void RecordTableModel::set_rows(std::vector<QStringList> rows)
{
    beginResetModel();
    rows_ = std::move(rows);
    // The flags are resized inside the reset, so the view is not told of new rows before each has
    // its flag.
    checked_.assign(rows_.size(), false);
    endResetModel();
}

void RecordTableModel::set_all_checked(bool checked)
{
    std::fill(checked_.begin(), checked_.end(), checked);
    // An empty table has no first index to name. Column 0 is enough, as the check boxes are there
    // alone.
    if (!rows_.empty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::CheckStateRole});
}

QList<QStringList> RecordTableModel::checked_rows() const
{
    QList<QStringList> result;
    for (size_t i = 0; i < rows_.size(); ++i)
        if (checked_[i])
            result << rows_[i];
    return result;
}
