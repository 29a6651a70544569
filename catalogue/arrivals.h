#pragma once

#include <QDateTime>
#include <QString>
#include <vector>

// The books that came in together (one import, one addition from the ISBN list), remembered
// for each base in the per-user settings so that they can be filed together afterwards. The
// base itself keeps nothing of it: its books of one arrival are the ids from first to last.
struct Arrival {
    QDateTime when;
    QString label; // the file's name, or "Ajout par ISBN"
    qint64 first_book = 0, last_book = 0;
    int books = 0;
};
// "17/12/2026 14:30, scans.txt (120 livres)".
QString arrival_text(const Arrival& arrival);
// The arrivals into the current base, the latest first (20 at most are kept).
std::vector<Arrival> recent_arrivals();
void remember_arrival(const Arrival& arrival);
