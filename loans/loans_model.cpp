/*
 * Presents a vector of loans to a Qt view as a read-only table of four text columns, replaced
 * whole by set_rows.
 */
#include "loans/loans_model.h"

int LoansModel::rowCount(const QModelIndex& parent) const
{
    // A table's cells have no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int LoansModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 4; }

QVariant LoansModel::data(const QModelIndex& index, int role) const
{
    // The row is checked against the present vector, as an index may date from a longer list.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const LoanRow& loan = row(index.row());
    if (role == Qt::DisplayRole)
        return loan.cells[static_cast<size_t>(index.column())];
    if (role == Qt::UserRole)
        return loan.pretref;
    return {};
}

QVariant LoansModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    static const char* const titles[] = {"Début", "Fin", "Titre", "Preté à:"};
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section > 3)
        return QAbstractTableModel::headerData(section, orientation, role);
    return QString::fromUtf8(titles[section]);
}

void LoansModel::set_rows(std::vector<LoanRow> rows)
{
    // The reset tells views to drop their indexes and selection before the rows change under them.
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}
