#pragma once

#include "lookup/search_parsers.h"

#include <QByteArray>
#include <functional>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QVBoxLayout;
class QWidget;
class TitleSearch;
struct LookupSettings;

// "Titre, auteur :" in the "Ajout par ISBN" group: a book without an ISBN, or whose ISBN no
// source knows, searched by its title and author; the editions found shown by work, the one
// chosen put in the waiting list like a found ISBN.
struct TitleSearchPanel {
    QLineEdit* query = nullptr;
    QPushButton* search_button = nullptr;
    QWidget* results = nullptr; // hidden until a search is made
    QTreeWidget* candidates = nullptr;
    QLabel* said = nullptr;  // "Recherche…", "5 éditions de 2 œuvres trouvées"…
    QLabel* cover = nullptr; // the selected edition's, when it has one
    QPushButton* choose = nullptr;
    QPushButton* close = nullptr;
    TitleSearch* search = nullptr;
    std::vector<CandidateWork> works;
};

TitleSearchPanel& title_search_panel();
// `chosen` gets the edition chosen and its cover (empty when none); `results_shown` is told when
// the editions found come into view (a search) and leave it (closed, or one chosen).
void build_title_search(QVBoxLayout* layout, QWidget* owner, const LookupSettings& settings,
                        std::function<void(const BookRecord&, const QByteArray&)> chosen,
                        std::function<void(bool)> results_shown);
// Searches what the field holds.
void search_typed_title();
// The sources turned on or off in the group.
void title_search_sources_changed(const LookupSettings& settings);
