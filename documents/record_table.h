#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <algorithm>
#include <vector>

// The print record list's rows: one text per field and a check flag per row,
// kept in plain vectors so that a family of 100,000 records fills in one pass.
class RecordTableModel final : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // New columns (titled with their placeholders) and no rows.
    void set_columns(const QStringList& titles);
    // New rows, all unchecked.
    void set_rows(std::vector<QStringList> rows);
    void set_all_checked(bool checked);

    const QStringList& titles() const { return titles_; }
    const QStringList& row(int index) const { return rows_[static_cast<size_t>(index)]; }
    bool is_checked(int index) const { return checked_[static_cast<size_t>(index)]; }
    QList<QStringList> checked_rows() const;
    int checked_count() const { return static_cast<int>(std::count(checked_.begin(), checked_.end(), true)); }

private:
    QStringList titles_;
    std::vector<QStringList> rows_;
    std::vector<bool> checked_;
};
