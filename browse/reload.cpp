/*
 * Rebuilds the lists, combo boxes and counters from the tables of the catalogue, and deletes a
 * book together with what it leaves unused. A reload empties the category tree and the entry
 * window's choices, then runs one refill per list, and a refill whose query fails leaves its list
 * empty. Deleting a book reads its links, asks for confirmation, removes the row, then offers to
 * delete the author, co-author and publisher that no other book names, and ends with a full
 * reload. Those offers search the livres table, so the book's own row has to be gone before they
 * run.
 */
#include "browse/reload.h"

#include "app/app_state.h"
#include "app/busy.h"
#include "app/main_window.h"
#include "browse/authors_tab.h"
#include "browse/books_tab.h"
#include "browse/categories_tab.h"
#include "browse/category_management.h"
#include "browse/publishers_tab.h"
#include "browse/storage_places.h"
#include "entry/entry_window.h"
#include "platform/dialogs.h"
#include "storage/catalogue_db.h"

#include <QComboBox>
#include <QLabel>

namespace {

// The places go to the Options list and to the entry window's choice in one pass.
void refill_places()
{
    QComboBox* choice = entry_window().storage_choice;
    choice->clear();
    std::vector<qint64> ids;
    QStringList texts;
    QSqlQuery query;
    if (run_query(query, QStringLiteral("SELECT id, nom FROM rangement ORDER BY nom")))
        while (query.next()) {
            // One row feeds both widgets: ids and texts grow together so that they match by index,
            // and the combo box keeps the id as item data.
            ids.push_back(query.value(0).toLongLong());
            texts.append(query.value(1).toString());
            choice->addItem(texts.last(), ids.back());
        }
    // Adding to an empty combo box makes its first entry current, so the choice is put back to
    // none once filled.
    choice->setCurrentIndex(-1);
    set_record_rows(storage_places().place_list, std::move(ids), std::move(texts));
}

// Column 0 of the statement is the record's id and column 1 its text. With text_columns at 2,
// column 2 follows after a space: the row (4, Hugo, Victor) shows as "Hugo Victor". The list is
// cleared before the query runs, so a failure leaves no old rows behind.
void refill(const RecordList& list, const QString& statement, int text_columns)
{
    clear_record_list(list);
    QSqlQuery query;
    if (!run_query(query, statement))
        return;
    fill_record_list(list, query, [text_columns](const QSqlQuery& row) {
        QString text = row.value(1).toString();
        if (text_columns == 2)
            text += QLatin1Char(' ') + row.value(2).toString();
        return text;
    });
}

// Returns text ready for a label, "0" when the query fails. SQL cannot bind a table name, so it is
// joined to the statement; the callers here pass fixed names.
QString count_of(const char* table)
{
    QSqlQuery query;
    if (run_query(query, QStringLiteral("Select count(*) from ") + QLatin1String(table)) && query.next())
        return query.value(0).toString();
    return QStringLiteral("0");
}

bool any_row(const QString& statement, const QVariantList& values)
{
    QSqlQuery query;
    return run_query(query, statement, values) && query.next();
}

void run_statement(const QString& statement, qint64 id)
{
    QSqlQuery query;
    run_query(query, statement, {id});
}

// Offers to delete an author (or co-author) who no longer has a book.
void offer_author_deletion(qint64 author_id)
{
    // Both columns count: someone who is no longer the author of a book may still be co-author of
    // another. The id is therefore bound twice.
    if (any_row(QStringLiteral("SELECT 1 FROM livres WHERE auteur=? OR coauteur=?"), {author_id, author_id}))
        return;
    QSqlQuery author;
    if (!run_query(author, QStringLiteral("SELECT prenom, nom FROM auteur WHERE id=?"), {author_id}) || !author.next())
        return;
    const QString name = author.value(0).toString() + QLatin1Char(' ') + author.value(1).toString();
    // The name is already copied out; this ends the read before the question waits for an answer
    // and the DELETE touches the same table.
    author.finish();
    if (ask_yes_no(QStringLiteral("folian tome:Demande"), QStringLiteral("il n'y a plus de livre écrit par ") + name
                                                              + QStringLiteral(", voulez-vous supprimer cet auteur ?")))
        run_statement(QStringLiteral("DELETE FROM auteur WHERE id=?"), author_id);
}

void offer_publisher_deletion(qint64 publisher_id)
{
    if (any_row(QStringLiteral("SELECT 1 FROM livres WHERE edition=?"), {publisher_id}))
        return;
    QSqlQuery publisher;
    if (!run_query(publisher, QStringLiteral("SELECT nomediteur FROM editeur WHERE id=?"), {publisher_id})
        || !publisher.next())
        return;
    const QString name = publisher.value(0).toString();
    publisher.finish();
    if (ask_yes_no(QStringLiteral("folian tome: Demande"), QStringLiteral("il n'y a plus de livre édité par ") + name
                                                               + QStringLiteral(", voulez vous supprimer cet éditeur ?")))
        run_statement(QStringLiteral("DELETE FROM editeur WHERE id=?"), publisher_id);
}

// The tree, the Options category list and, below it, each category's sub-categories.
void refill_categories()
{
    // The text joins number and name: idc 3 named Roman shows as "3: Roman".
    struct Category {
        qint64 idc;
        QString text;
    };
    // The categories are read completely first, so this query is finished before the sub-category
    // query runs for each of them.
    QList<Category> categories;
    QSqlQuery query;
    if (run_query(query, QStringLiteral("SELECT idc, nomcate FROM categories ORDER BY idc")))
        while (query.next())
            categories.append({query.value(0).toLongLong(), query.value(0).toString() + QStringLiteral(": ") + query.value(1).toString()});
    query.finish();

    std::vector<qint64> ids;
    QStringList texts;
    // Entries are only appended here and to the tree; the caller must have emptied both, or they
    // would appear twice.
    QComboBox* choice = entry_window().category_choice;
    QSqlQuery sub_query;
    // Run once with parent 0 to prepare the statement; those rows are not read. The loop binds the
    // real parent and executes it again.
    const bool prepared = run_query(sub_query, QStringLiteral("SELECT idsc, refdanscat, nomsouscat FROM souscategorie "
                                                              "WHERE refmere=? ORDER BY refdanscat"), {qint64(0)});
    for (const Category& category : categories) {
        ids.push_back(category.idc);
        texts.append(category.text);
        choice->addItem(category.text, category.idc);
        // The id kept is idsc, while the number shown is refdanscat. If the query fails the list
        // stays empty and the category still gets its node.
        QList<std::pair<qint64, QString>> sub_categories;
        if (prepared) {
            sub_query.bindValue(0, category.idc);
            if (sub_query.exec())
                while (sub_query.next())
                    sub_categories.append({sub_query.value(0).toLongLong(),
                                           sub_query.value(1).toString() + QStringLiteral(": ") + sub_query.value(2).toString()});
        }
        add_category_node(category.idc, category.text, sub_categories);
    }
    choice->setCurrentIndex(-1);
    set_record_rows(category_management().category_list, std::move(ids), std::move(texts));
}

} // namespace

void reload_all_lists()
{
    LongWork work(QStringLiteral("Chargement du catalogue…"), 0, false);
    // The tree and the category choice must be emptied before refill_categories, which appends to
    // them. The sub-category list and choice are not refilled here and stay empty.
    clear_category_tree();
    clear_record_list(category_management().category_list);
    clear_record_list(category_management().sub_category_list);
    for (QComboBox* choice : {entry_window().storage_choice, entry_window().category_choice, entry_window().sub_category_choice})
        choice->clear();
    refill(books_tab().book_list, QStringLiteral("SELECT id, titre FROM livres ORDER BY titre"), 1);
    refill(authors_tab().author_list, QStringLiteral("SELECT id, nom, prenom FROM auteur ORDER BY nom"), 2);
    refill(publishers_tab().publisher_list, QStringLiteral("SELECT id, nomediteur FROM editeur ORDER BY nomediteur"), 1);
    refill_places();
    refill_categories();

    MainWindow& w = main_window();
    w.books_count->setText(QStringLiteral("Nombre de livres: ") + count_of("livres"));
    w.authors_count->setText(QStringLiteral("Nombre d'auteurs: ") + count_of("auteur"));
    w.publishers_count->setText(QStringLiteral("Nombre d'editeurs: ") + count_of("editeur"));
    w.categories_count->setText(QStringLiteral("Nombre de catégories: ") + count_of("categories"));
    apply_bottom_bar_rule();
}

void delete_book(qint64 book_id)
{
    QSqlQuery book;
    if (!run_query(book, QStringLiteral("SELECT auteur, coauteur, id, titre, edition FROM livres WHERE id=?"), {book_id}))
        return;
    // The values are copied before finish(), which ends access to the row; the steps below work
    // from these copies.
    const bool found = book.next();
    const qint64 author = found ? book.value(0).toLongLong() : 0;
    const qint64 co_author = found ? book.value(1).toLongLong() : 0;
    const qint64 id = found ? book.value(2).toLongLong() : 0;
    const QString title = found ? book.value(3).toString() : QString();
    const qint64 publisher = found ? book.value(4).toLongLong() : 0;
    book.finish();

    if (!ask_yes_no(QStringLiteral("Folian tome:Demande"), QStringLiteral("Etes-vous certain de vouloir supprimer le livre: '")
                                                               + title
                                                               + QStringLiteral("' ? Cette action est définitive !")))
        return;
    // This comes before the offers, since the book's own row would otherwise still count as a use
    // of its author and publisher.
    run_statement(QStringLiteral("DELETE FROM livres WHERE id=?"), id);
    offer_author_deletion(author);
    // 0 stands for no co-author; a NULL column also reads as 0.
    if (co_author != 0)
        offer_author_deletion(co_author);
    offer_publisher_deletion(publisher);
    run_statement(QStringLiteral("DELETE FROM pret WHERE pretidlivre=?"), book_id);

    open_current_base(app_state().current_base_path);
    reload_all_lists();
    // The reload does not touch the book card or the lists below, which could still show the
    // deleted book.
    show_book_card(0);
    clear_record_list(authors_tab().written_books);
    clear_record_list(publishers_tab().published_books);
    clear_record_list(publishers_tab().published_authors);
    clear_category_details();
}
