#pragma once

#include <QString>
#include <QStringList>

// The application state kept for the whole run.
struct AppState {
    QString program_version;
    QString update_history;
    QString current_base_path;
    QString bases_folder_path; // ends with the path separator
    QStringList bases_list_entries;
    // Card state of the "Livres" tab, read by the bottom bar and the loans.
    qint64 current_book = 0;
    bool current_book_lent = false;
    QString current_borrower;
    qint64 current_loan_start_date = 0;
    // Set by any close request; the event loop ends and the one shutdown runs.
    bool end_requested = false;
};

AppState& app_state();
void reset_app_state();
