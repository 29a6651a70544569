#pragma once

#include <QAbstractTableModel>
#include <vector>

class QGroupBox;
class QLabel;
class QLineEdit;
class QTableView;
class QTimer;
struct SearchIndex;

// The rows found: title, author, reference, read from the index by position.
class SearchResultsModel final : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void set_rows(const SearchIndex* index, std::vector<int> rows);
    qint64 book_at(int row) const;

private:
    const SearchIndex* index_ = nullptr;
    std::vector<int> rows_;
};

// The "Recherche" group of the tools tab: one field over every text of every book.
struct SearchGroup {
    QLineEdit* query = nullptr;
    QLabel* count = nullptr;
    QTableView* results = nullptr;
    SearchResultsModel* model = nullptr;
    QTimer* index_wait = nullptr; // runs the search again once a whole read of the index has ended
};

SearchGroup& search_group();
void build_search_group(QGroupBox* group);
// Runs the query of the field (as each keystroke does).
void run_search();
// Opens the book of a result row on the "Livres" tab.
void open_search_result(int row);
