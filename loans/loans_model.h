#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <array>
#include <vector>

#include "catalogue/loans.h"

using LoanRow = LoanListRow;

// The loans list's rows, kept in a plain vector so that thousands of loans fill in one pass.
class LoansModel final : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    // The cell's text; Qt::UserRole gives the row's `pretref`.
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void set_rows(std::vector<LoanRow> rows);
    const LoanRow& row(int index) const { return rows_[static_cast<size_t>(index)]; }

private:
    std::vector<LoanRow> rows_;
};
