/*
 * Finds a book by title and author, shows the editions found as a tree under their works, and
 * hands the chosen one with its cover to the caller. The typed text becomes a query; its results
 * fill the tree and the flat `editions` list together, and a selected row leads back to its
 * edition by index. Selecting a row fetches its cover for display, while choosing it fetches the
 * cover for the caller's callback. All state is file-wide, and build_title_search has to run first
 * because it makes the search object and sets both callbacks.
 */
#include "tools/title_search_panel.h"

#include "images/picture_decoding.h"
#include "lookup/merge_records.h"
#include "lookup/title_search.h"
#include "platform/plurals.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

TitleSearchPanel panel;
std::function<void(const BookRecord&, const QByteArray&)> on_chosen;
std::function<void(bool)> on_results_shown;

// Changes the visibility and tells the caller, so that it can adapt the rest of its page.
// build_title_search hides the area directly instead, and the callback does not run during the
// build.
void show_results_area(bool shown)
{
    panel.results->setVisible(shown);
    on_results_shown(shown);
}

// The header labels and the widths in build_title_search follow this order, so a new column has to
// be added in all three places. column_count stays last, as it serves as the number of columns.
enum Column { title_column, author_column, publisher_column, year_column, pages_column, format_column, isbn_column, source_column, column_count };
constexpr int edition_role = Qt::UserRole; // the edition's index in `numbered_candidates`, for an edition's row

// The trim matters when only the first name is known: "Jules" with an empty nom would otherwise
// end in a space.
QString person_text(const PersonName& p) { return p.prenom.isEmpty() ? p.nom : (p.prenom + u' ' + p.nom).trimmed(); }

// The editions of all works in one list, replaced with each set of results; the tree rows hold
// indexes into it.
std::vector<BookRecord> editions;

// Gives null when nothing is selected or when the row is a work, which carries no index. The
// pointer is good only until `editions` is replaced, so code that waits for an answer copies what
// it needs first.
const BookRecord* selected_edition()
{
    const QTreeWidgetItem* item = panel.candidates->currentItem();
    if (!item || !item->data(0, edition_role).isValid())
        return nullptr;
    const int index = item->data(0, edition_role).toInt();
    return index >= 0 && index < int(editions.size()) ? &editions[size_t(index)] : nullptr;
}

QString found_text(const SearchResult& result)
{
    // No source chosen and no source reached each have their own message, so that neither passes
    // for a search that found nothing.
    if (result.asked == 0)
        return QStringLiteral("Aucune source n'est choisie : cochez la BnF, le SUDOC ou Open Library.");
    if (result.none_reached())
        return QStringLiteral("Aucune source n'a pu être jointe : vérifiez la connexion, puis cherchez à nouveau.");
    // Two works with 3 and 2 editions are announced as 5 editions of 2 works.
    size_t count = 0;
    for (const CandidateWork& work : result.works)
        count += work.editions.size();
    QString text = count == 0 ? QStringLiteral("Aucun livre trouvé : essayez moins de mots, ou le nom de l'auteur seul.")
                              : QStringLiteral("%1 de %2 trouvées : choisissez une édition, puis « Mettre dans la liste ».")
                                    .arg(counted(int(count), QStringLiteral("édition"), QStringLiteral("éditions")),
                                         counted(int(result.works.size()), QStringLiteral("œuvre"), QStringLiteral("œuvres")));
    // At most one remark is added: unreachable sources come before the first line of the log.
    if (result.unreachable > 0)
        text += QStringLiteral(" (%1 injoignable)").arg(counted(result.unreachable, QStringLiteral("source"), QStringLiteral("sources")));
    else if (!result.log.isEmpty())
        text += QStringLiteral(" (") + result.log.first() + u')';
    return text;
}

void show_results(const SearchResult& result)
{
    panel.works = result.works;
    editions = numbered_candidates(result.works);
    panel.candidates->clear();
    // The index runs on across the works: after a first work with 3 editions, those of the second
    // get 3 and 4. numbered_candidates has to list them in this same order, or a row would lead to
    // another edition.
    int index = 0;
    for (const CandidateWork& work : result.works) {
        auto* top = new QTreeWidgetItem(panel.candidates);
        top->setText(title_column, work.title);
        top->setText(author_column, work.author);
        top->setText(publisher_column, counted(int(work.editions.size()), QStringLiteral("édition"), QStringLiteral("éditions")));
        for (const BookRecord& edition : work.editions) {
            auto* item = new QTreeWidgetItem(top);
            item->setText(title_column, edition.subtitle.isEmpty() ? edition.title : edition.title + QStringLiteral(" : ") + edition.subtitle);
            item->setText(author_column, person_text(edition.author));
            item->setText(publisher_column, edition.publisher);
            item->setText(year_column, edition.year);
            item->setText(pages_column, edition.pages);
            item->setText(format_column, edition.format);
            item->setText(isbn_column, edition.isbn);
            item->setText(source_column, edition.sources.join(QStringLiteral(", ")));
            item->setData(0, edition_role, index++);
            // Every field of the edition at a glance, the columns being too many for the room.
            QStringList lines;
            for (const auto& [label, value] : labelled_fields(edition))
                lines << label + QStringLiteral(" : ") + value;
            lines << QStringLiteral("Source : ") + edition.sources.join(QStringLiteral(", "));
            const QString tip = Qt::convertFromPlainText(lines.join(u'\n'), Qt::WhiteSpaceNormal); // shown as found, never as markup
            for (int column = 0; column < column_count; ++column)
                item->setToolTip(column, tip);
        }
        // Up to five works are opened out; beyond that they start folded, to keep the list short.
        // The item has to be in the tree already for this call to work.
        top->setExpanded(result.works.size() <= 5);
    }
    panel.said->setText(found_text(result));
    // Setting the current row triggers show_selected_cover, which enables the button and fetches
    // the cover, so this comes after the list and the tree are filled. If the first work has no
    // edition, its own row is selected and the button stays disabled.
    if (!editions.empty()) {
        QTreeWidgetItem* first = panel.candidates->topLevelItem(0);
        panel.candidates->setCurrentItem(first->childCount() > 0 ? first->child(0) : first);
    }
}

void show_selected_cover()
{
    // Cleared at once, so that the previous cover never stands beside the new selection while the
    // fetch runs.
    panel.cover->clear();
    const BookRecord* edition = selected_edition();
    panel.choose->setEnabled(edition != nullptr);
    if (!edition || edition->cover_url.isEmpty())
        return;
    // Copied because `editions` may be replaced before the answer comes. The address also tells a
    // late answer: if the user moves from A to B, the bytes of A no longer match the selected row
    // and are dropped.
    const QString wanted = edition->cover_url;
    panel.search->fetch_cover(*edition, [wanted](const QByteArray& bytes) {
        const BookRecord* now = selected_edition();
        const QImage picture = decode_stored_image(bytes);
        if (!now || now->cover_url != wanted || picture.isNull())
            return;
        // Fitted inside the 80 x 110 label with its proportions kept: a cover of 400 x 600 becomes
        // 73 x 110.
        panel.cover->setPixmap(QPixmap::fromImage(picture.scaled(panel.cover->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    });
}

void choose_selected()
{
    const BookRecord* edition = selected_edition();
    if (!edition)
        return;
    // A copy, so that a new selection or new results during the fetch do not change the book
    // handed over. The book reaches the caller only through the callback, so this relies on
    // fetch_cover answering for an edition without a cover too.
    const BookRecord chosen = *edition;
    panel.search->fetch_cover(chosen, [chosen](const QByteArray& cover) {
        show_results_area(false); // back to the list, where the book now waits
        on_chosen(chosen, cover);
    });
}

} // namespace

TitleSearchPanel& title_search_panel() { return panel; }

void search_typed_title()
{
    const TitleQuery query = title_query_of(panel.query->text());
    // Shown before the query is tested, since the hint for an empty one is written inside this
    // area. In that case earlier results stay listed.
    show_results_area(true);
    if (query.empty()) {
        panel.said->setText(QStringLiteral("Tapez un titre, et après une virgule le nom de l'auteur : « Le Grand Meaulnes, Fournier »."));
        return;
    }
    // `editions` keeps its old content until the answer comes, but with no row left
    // selected_edition gives null and nothing old can be chosen.
    panel.candidates->clear();
    panel.cover->clear();
    panel.choose->setEnabled(false);
    panel.said->setText(QStringLiteral("Recherche…"));
    panel.search->search(query, show_results);
}

void title_search_sources_changed(const LookupSettings& settings)
{
    // Does nothing before the panel is built. Only the sources switched off are taken over; the
    // other settings stay as they were at the build.
    if (panel.search)
        panel.search->settings().off = settings.off;
}

void build_title_search(QVBoxLayout* layout, QWidget* owner, const LookupSettings& settings,
                        std::function<void(const BookRecord&, const QByteArray&)> chosen,
                        std::function<void(bool)> results_shown)
{
    // Drops the pointers of an earlier build; the old editions go too, as no row refers to them
    // any more.
    panel = TitleSearchPanel{};
    editions.clear();
    on_chosen = std::move(chosen);
    on_results_shown = std::move(results_shown);
    panel.search = new TitleSearch(settings, owner);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Titre, auteur :")));
    panel.query = new QLineEdit;
    panel.query->setAccessibleName(QStringLiteral("Titre, auteur"));
    panel.query->setPlaceholderText(QStringLiteral("un livre sans ISBN : « Le Grand Meaulnes, Fournier », puis Entrée"));
    row->addWidget(panel.query, 1);
    panel.search_button = new QPushButton(QStringLiteral("Chercher"));
    row->addWidget(panel.search_button);
    layout->addLayout(row);

    panel.results = new QWidget;
    auto* results = new QHBoxLayout(panel.results);
    results->setContentsMargins(0, 0, 0, 0);
    auto* left = new QVBoxLayout;
    panel.said = new QLabel;
    panel.said->setWordWrap(true);
    left->addWidget(panel.said);
    panel.candidates = new QTreeWidget;
    panel.candidates->setAccessibleName(QStringLiteral("Éditions trouvées"));
    panel.candidates->setColumnCount(column_count);
    panel.candidates->setHeaderLabels({QStringLiteral("Titre"), QStringLiteral("Auteur"), QStringLiteral("Éditeur"), QStringLiteral("Année"),
                                       QStringLiteral("Pages"), QStringLiteral("Format"), QStringLiteral("ISBN"), QStringLiteral("Source")});
    panel.candidates->header()->setSectionResizeMode(QHeaderView::Interactive);
    // One width for each of the eight columns; the loop below runs to column_count and would read
    // past the end of a shorter array.
    const int widths[] = {150, 95, 95, 40, 40, 50, 100, 120};
    for (int column = 0; column < column_count; ++column)
        panel.candidates->setColumnWidth(column, widths[column]);
    left->addWidget(panel.candidates);
    results->addLayout(left, 1);
    auto* right = new QVBoxLayout;
    panel.cover = new QLabel;
    panel.cover->setFixedSize(80, 110);
    panel.cover->setAlignment(Qt::AlignCenter);
    right->addWidget(panel.cover);
    panel.choose = new QPushButton(QStringLiteral("Mettre dans la liste"));
    panel.close = new QPushButton(QStringLiteral("Fermer"));
    right->addWidget(panel.choose);
    right->addWidget(panel.close);
    right->addStretch();
    results->addLayout(right);
    panel.results->hide();
    layout->addWidget(panel.results, 1);

    QObject::connect(panel.query, &QLineEdit::returnPressed, panel.query, search_typed_title);
    QObject::connect(panel.search_button, &QPushButton::clicked, panel.search_button, search_typed_title);
    // Runs for a move by mouse or keyboard and for the row that show_results selects itself.
    QObject::connect(panel.candidates, &QTreeWidget::currentItemChanged, panel.candidates, show_selected_cover);
    QObject::connect(panel.candidates, &QTreeWidget::itemDoubleClicked, panel.candidates, [](QTreeWidgetItem* item) {
        // A double click on a work's row chooses nothing, as a work is not an edition.
        if (item->data(0, edition_role).isValid())
            choose_selected();
    });
    QObject::connect(panel.choose, &QPushButton::clicked, panel.choose, choose_selected);
    QObject::connect(panel.close, &QPushButton::clicked, panel.close, [] {
        // The rows and the typed text remain; the next search with a query clears the rows.
        panel.search->cancel();
        show_results_area(false);
    });
}
