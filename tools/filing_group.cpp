/*
 * Lets the user pick many books in one of six ways, lists them, and files them together under one
 * category, sub-category and place. build_filing_group makes the widgets and must come first;
 * show_filing_group then fills the boxes from the base. A change of choice leads to
 * choose_books_to_file, which stores the ids in group.chosen and shows them. file_chosen_books
 * picks the books again, checks the target, asks, backs up, files, and finally reloads the lists
 * and this group.
 */
#include "tools/filing_group.h"

#include "catalogue/base.h"
#include "catalogue/lists.h"
#include "catalogue/search_index.h"
#include "platform/dialogs.h"
#include "platform/plurals.h"
#include "ui/background_work.h"
#include "ui/busy.h"
#include "ui/reload.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

FilingGroup group;
const QString filing_title = QStringLiteral("Folian Tome:Classement");
constexpr int listed_books = 500; // shown; all are filed

// The values are positions: they must follow the order of the texts in group.kind and of the pages
// in group.values, both set in build_filing_group.
enum Kind { by_search, by_category, by_sub_category, by_place, by_arrival, by_empty_field };

QComboBox* value_choice()
{
    auto* combo = new QComboBox;
    combo->setMaxVisibleItems(20);
    QObject::connect(combo, &QComboBox::currentIndexChanged, combo, choose_books_to_file);
    return combo;
}

// Replaces the items of a box but keeps its selection, matched by data and not by position or
// text. If the former value is gone, findData gives -1 and the first item is selected instead.
void fill(QComboBox* combo, const std::vector<std::pair<QVariant, QString>>& items)
{
    // The books are not looked up for each box refilled; show_filing_group does it once at the
    // end.
    const QSignalBlocker quiet(combo);
    const QVariant kept = combo->currentData();
    combo->clear();
    for (const auto& [data, text] : items)
        combo->addItem(text, data);
    combo->setCurrentIndex(std::max(0, combo->findData(kept)));
}

// Finds the ids for the kind and value now selected, reading the base or the search index afresh
// at each call. A choice with nothing in it gives an empty list.
std::vector<qint64> books_of_choice()
{
    switch (group.kind->currentIndex()) {
    case by_search:
        return group.words->text().trimmed().isEmpty() ? std::vector<qint64>{} : books_found(current_search_index(), group.words->text());
    // An empty box has no current data, which would convert to the id 0; the count is tested first
    // here and in the two similar cases below.
    case by_category: return group.category->count() ? books_in_category(group.category->currentData().toLongLong()) : std::vector<qint64>{};
    case by_sub_category:
        return group.sub_category->count() ? books_in_sub_category(group.sub_category->currentData().toLongLong()) : std::vector<qint64>{};
    case by_place: return group.place->count() ? books_in_place(group.place->currentData().toLongLong()) : std::vector<qint64>{};
    case by_arrival: {
        const std::vector<Arrival> arrivals = recent_arrivals();
        const int at = group.arrival->currentIndex();
        // The list just read may be shorter than the one that filled the box, and an empty box has
        // index -1; both give no books.
        return at >= 0 && at < int(arrivals.size()) ? books_of_arrival(arrivals[size_t(at)]) : std::vector<qint64>{};
    }
    // The box is filled in the order of empty_fields, so its index serves directly; -1, for a box
    // not yet filled, becomes 0.
    case by_empty_field: return books_without(empty_fields[std::max(0, group.empty_field->currentIndex())]);
    }
    // Reached when the kind box has no selection, its index then being -1.
    return {};
}

} // namespace

FilingGroup& filing_group() { return group; }

void build_filing_group(QGroupBox* box)
{
    group = FilingGroup{};
    auto* layout = new QVBoxLayout(box);
    auto* choice = new QHBoxLayout;
    choice->addWidget(new QLabel(QStringLiteral("Livres :")));
    group.kind = new QComboBox;
    group.kind->addItems({QStringLiteral("trouvés par une recherche"), QStringLiteral("d'une catégorie"),
                          QStringLiteral("d'une sous-catégorie"), QStringLiteral("d'un rangement"),
                          QStringLiteral("d'un même import ou ajout"), QStringLiteral("à qui il manque")});
    choice->addWidget(group.kind);
    group.values = new QStackedWidget;
    group.words = new QLineEdit;
    group.words->setPlaceholderText(QStringLiteral("mots cherchés dans tous les textes des livres, puis Entrée"));
    group.category = value_choice();
    group.sub_category = value_choice();
    group.place = value_choice();
    group.arrival = value_choice();
    group.empty_field = value_choice();
    // Added in the order of Kind, so that the index of the kind box is also the page to show.
    for (QWidget* value : std::initializer_list<QWidget*>{group.words, group.category, group.sub_category, group.place, group.arrival,
                                                          group.empty_field})
        group.values->addWidget(value);
    choice->addWidget(group.values, 1);
    layout->addLayout(choice);
    group.count = new QLabel;
    layout->addWidget(group.count);
    group.books = new QListWidget;
    group.books->setAccessibleName(QStringLiteral("Livres choisis"));
    layout->addWidget(group.books, 1);

    auto* target = new QGroupBox(QStringLiteral("Les classer dans"));
    auto* form = new QFormLayout(target);
    group.target = build_filing_choice(form);
    group.target.place->lineEdit()->setPlaceholderText(QStringLiteral("(chaque livre garde le sien)"));
    layout->addWidget(target);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    group.file_button = new QPushButton(QStringLiteral("Classer"));
    buttons->addWidget(group.file_button);
    layout->addLayout(buttons);

    // The page is switched before the books are looked up, so the value on view is the one that
    // was used.
    QObject::connect(group.kind, &QComboBox::currentIndexChanged, group.kind, [](int kind) {
        group.values->setCurrentIndex(kind);
        choose_books_to_file();
    });
    // Typing alone does not search. Enter does, and so does the button, through file_chosen_books,
    // with whatever words are in the box by then.
    QObject::connect(group.words, &QLineEdit::returnPressed, group.words, choose_books_to_file);
    QObject::connect(group.file_button, &QPushButton::clicked, group.file_button, file_chosen_books);
}

void show_filing_group()
{
    std::vector<std::pair<QVariant, QString>> categories, sub_categories, places, arrivals, fields;
    for (const CategoryNode& node : category_tree()) {
        categories.push_back({node.idc, node.text});
        for (const auto& [id, text] : node.sub_categories)
            sub_categories.push_back({id, QStringLiteral("%1 / %2").arg(node.text, text)});
    }
    const IdRows place_list = place_rows();
    for (size_t i = 0; i < place_list.ids.size(); ++i)
        places.push_back({place_list.ids[i], place_list.texts.at(int(i))});
    int at = 0;
    for (const Arrival& arrival : recent_arrivals())
        arrivals.push_back({at++, arrival_text(arrival)});
    for (const EmptyField field : empty_fields)
        fields.push_back({int(field), empty_field_text(field)});
    fill(group.category, categories);
    fill(group.sub_category, sub_categories);
    fill(group.place, places);
    fill(group.arrival, arrivals);
    fill(group.empty_field, fields);
    // chosen_filing replaces a blank place by the import's default. The raw text is put back
    // afterwards, because blank means here that each book keeps its own place.
    const QString kept_place = group.target.place->currentText();
    fill_filing_choice(group.target, chosen_filing(group.target));
    group.target.place->setCurrentText(kept_place);
    choose_books_to_file();
}

// Refreshes group.chosen and everything that depends on it: the count, the list and the state of
// the button.
void choose_books_to_file()
{
    group.chosen = books_of_choice();
    group.count->setText(counted(int(group.chosen.size()), QStringLiteral("livre choisi"), QStringLiteral("livres choisis")));
    group.books->clear();
    group.books->addItems(reference_and_title_lines(group.chosen, listed_books));
    // With 620 books chosen, the last line says that 120 more are not listed.
    if (group.chosen.size() > size_t(listed_books))
        group.books->addItem(QStringLiteral("… et %1 de plus").arg(group.chosen.size() - size_t(listed_books)));
    group.file_button->setEnabled(!group.chosen.empty());
}

void file_chosen_books()
{
    choose_books_to_file(); // the base may have changed since they were shown
    // The button was enabled for the earlier choice; the fresh lookup may have left nothing.
    if (group.chosen.empty()) {
        inform(filing_title, QStringLiteral("Aucun livre n'est choisi."));
        return;
    }
    // Taken from the boxes directly and not through chosen_filing, whose defaults would hide a
    // blank category or sub-category from the test below and fill in a blank place.
    FilingTarget target{group.target.category->currentText().trimmed(), group.target.sub_category->currentText().trimmed(),
                        group.target.place->currentText().trimmed()};
    if (target.categorie.isEmpty() || target.souscategorie.isEmpty()) {
        inform(filing_title, QStringLiteral("Choisissez la catégorie et la sous-catégorie où classer ces livres."));
        return;
    }
    const QString books = counted(int(group.chosen.size()), QStringLiteral("livre"), QStringLiteral("livres"));
    if (!ask_yes_no(filing_title, QStringLiteral("Classer %1 dans %2/%3 ? Les livres qui changent de sous-catégorie reçoivent un "
                                                 "nouveau numéro : leur référence change. La base est sauvegardée d'abord.")
                                      .arg(books, target.categorie, target.souscategorie)))
        return;
    QString copy;
    // Nothing is filed unless the backup step succeeds; the name of the copy is kept for the final
    // message.
    if (!back_up_before(current_base().path, QStringLiteral("le classement"), &copy))
        return;
    FilingOutcome outcome;
    {
        // The block ends the progress display before any message is shown.
        LongWork work(QStringLiteral("Classement des livres…"), 0, false);
        outcome = file_books(group.chosen, target);
    }
    if (outcome.kind == FilingOutcome::failed) {
        inform(filing_title, QStringLiteral("Les livres n'ont pas été classés, la base est restée telle qu'elle était : ") + outcome.reason);
        return;
    }
    reload_all_lists();
    // Filing may move books out of the category or place they were chosen by, so the boxes and the
    // list are read again.
    show_filing_group();
    inform(filing_title, filing_outcome_text(outcome)
                             + QStringLiteral(".\nPour revenir en arrière, restaurez la sauvegarde faite juste avant (Outils, Sauvegardes) : %1")
                                   .arg(QFileInfo(copy).fileName()));
}
