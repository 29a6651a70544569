/*
 * Lets the user add, rename and delete categories and sub-categories, and writes those changes to
 * the database. A button handler checks the selection, asks for a name or a confirmation, puts
 * names in the right case and then calls the matching create, rename or delete function. That
 * function applies the rules on limits and on books still attached, runs the SQL, reloads the
 * lists and reports the outcome. The handlers read their selection from the shared frames struct,
 * which build_category_management fills. Sub-category ids are built from the category id, so the
 * numbering rules of the two creation functions belong together.
 */
#include "browse/category_management.h"

#include "app/fonts_and_colours.h"
#include "app/main_window.h"
#include "browse/reload.h"
#include "platform/dialogs.h"
#include "storage/catalogue_db.h"

#include <QComboBox>
#include <QGroupBox>
#include <QListView>
#include <QPushButton>

namespace {

CategoryManagement frames;

// info_title heads the messages that follow a write, whether it worked or failed; selection_title
// heads refusals made before any write, such as a missing selection or name.
const QString info_title = QStringLiteral("Folian Tome:info");
const QString selection_title = QStringLiteral("folian tome:info");
const QString data_error = QStringLiteral("Erreur dans la saisie des données");
const QString deletion_error = QStringLiteral("Erreur dans la suppression des données ");
const QString deletion_done = QStringLiteral("la suppression a été effectuée");

// Shifts the 26 letters that start at `from` by the distance to `to`: 'c' (99) with from 'a' (97)
// and to 'A' (65) becomes 67, which is 'C'. Other characters, such as a digit or 'é' (233), fall
// outside the range and are kept.
QString change_case(const QString& text, char from, char to)
{
    QString result = text;
    for (QChar& c : result)
        if (c.unicode() >= from && c.unicode() <= from + 25)
            c = QChar(c.unicode() - from + to);
    return result;
}

// Returns the first column of the first row. A query that fails or has no row gives 0, the same as
// a true count of zero; in delete_sub_category that 0 is under the minimum of two and refuses the
// deletion.
qint64 count_of(const QString& statement, const QVariantList& values = {})
{
    QSqlQuery query;
    if (run_query(query, statement, values) && query.next())
        return query.value(0).toLongLong();
    return 0;
}

// For statements of which only success matters. The query object ends with the call, which is why
// create_category keeps its own to read lastInsertId.
bool execute(const QString& statement, const QVariantList& values)
{
    QSqlQuery query;
    return run_query(query, statement, values);
}

RecordList make_options_list(QWidget* page, int x, int y, int w, int h)
{
    RecordList list = make_record_list(page, x, y, w, h);
    set_background_colour(list.view, colours::light_grey);
    return list;
}

void on_add_category()
{
    // Both names are asked for before either is checked, because a category is created together
    // with its first sub-category. If one answer is empty, nothing is written.
    const QString category = ask_text(QStringLiteral("Categories"), QStringLiteral("Quel est le nom de votre nouvelle catégorie ?"), {});
    const QString sub_category =
        ask_text(QStringLiteral("Sous-Categories"), QStringLiteral("vous devez creéez au oins une sous-catégorie"), {});
    if (category.isEmpty() || sub_category.isEmpty()) {
        inform(QStringLiteral("Folian Tom:infos"),
               QStringLiteral("Vous n'avez pas asisie de catégorie ou de sous-catégorie, l'opération s'arrête"));
        return;
    }
    create_category(upper_case_a_to_z(category), lower_case_a_to_z(sub_category));
}

void on_rename_category()
{
    if (!has_selection(frames.category_list)) {
        inform(selection_title, QStringLiteral("choisissez dans la liste la catégorie dont vous désirez changer le nom."));
        return;
    }
    const QString name = ask_text(QStringLiteral("Categories"),
                                  QStringLiteral("Quel est lenouveau nom que vous voulez donner à cette catégorie ?"), {});
    if (name.isEmpty()) {
        inform(selection_title, QStringLiteral("Aucun nouveau nom n'a été tapé, la modification est impossible"));
        return;
    }
    rename_category(upper_case_a_to_z(name), selected_id(frames.category_list));
}

void on_delete_category()
{
    if (!has_selection(frames.category_list)) {
        inform(selection_title, QStringLiteral("Aucune catégorie n'est selectionné, la suppression est impossible"));
        return;
    }
    // The same row gives the name in the question and the id to delete, so the record removed is
    // the one the user confirmed.
    const int row = selected_row(frames.category_list);
    if (!ask_yes_no(QStringLiteral("Folian tome:Demande"), QStringLiteral("êtes vous certain de vouloir supprimer la categorie nommée ")
                                                               + text_at(frames.category_list, row)))
        return;
    delete_category(id_at(frames.category_list, row));
}

void on_add_sub_category()
{
    if (!has_selection(frames.category_list)) {
        inform(selection_title,
               QStringLiteral("Vous n'avez choisit aucune catégorie mère, impossible de créer une sous-categorie"));
        return;
    }
    const QString name = ask_text(QStringLiteral("Sous-Categorie"), QStringLiteral("Quel est le nom de votre nouvelle sous-catégorie ?"), {});
    if (name.isEmpty()) {
        inform(QStringLiteral("Folian Tom:infos"), QStringLiteral("Vous n'avez pas saisie de sous-catégorie, l'opération s'arrête"));
        return;
    }
    // The id is read before the creation because create_sub_category reloads the lists. Selecting
    // by id afterwards finds the same category again even if its row has moved.
    const qint64 idc = selected_id(frames.category_list);
    create_sub_category(idc, lower_case_a_to_z(name));
    select_id(frames.category_list, idc);
}

void on_rename_sub_category()
{
    if (!has_selection(frames.sub_category_list)) {
        inform(selection_title, QStringLiteral("choisissez dans la liste la sous-catégorie dont vous désirez changer le nom."));
        return;
    }
    const QString name = ask_text(QStringLiteral("Sous-Categories"),
                                  QStringLiteral("Quel est lenouveau nom que vous voulez donner à cette Sous-catégorie ?"), {});
    if (name.isEmpty()) {
        inform(selection_title, QStringLiteral("Aucun nouveau nom n'a été tapé, la modification est impossible"));
        return;
    }
    rename_sub_category(lower_case_a_to_z(name), selected_id(frames.sub_category_list));
}

void on_delete_sub_category()
{
    if (!has_selection(frames.sub_category_list)) {
        inform(selection_title, QStringLiteral("Aucune sous-catégorie n'est selectionné, la suppression est impossible"));
        return;
    }
    // As for categories, one row supplies both the name shown and the id deleted.
    const int row = selected_row(frames.sub_category_list);
    if (!ask_yes_no(QStringLiteral("Folian tome:Demande"),
                    QStringLiteral("êtes vous certain de vouloir supprimer la sous-categorie nommée ")
                        + text_at(frames.sub_category_list, row)))
        return;
    delete_sub_category(id_at(frames.sub_category_list, row));
}

} // namespace

CategoryManagement& category_management() { return frames; }

void build_category_management(QWidget* page)
{
    frames = CategoryManagement{};
    frames.categories_frame = new QGroupBox(QStringLiteral("Gestion des catégories:"), page);
    frames.categories_frame->setGeometry(25, 144, 200, 205);
    // The list and the buttons are given the page, not the group box, so they share the frame's
    // coordinates: x 35 lies 10 pixels inside the frame's left edge at 25.
    frames.category_list = make_options_list(page, 35, 164, 130, 175);
    frames.add_category = make_button(page, QStringLiteral("+"), 165, 164, 50, 30);
    frames.rename_category = make_button(page, QStringLiteral("Modif."), 165, 194, 50, 30);
    frames.delete_category = make_button(page, QStringLiteral("-"), 165, 224, 50, 30);
    frames.sub_categories_frame = new QGroupBox(QStringLiteral("Gestion des sous-catégories:"), page);
    frames.sub_categories_frame->setGeometry(235, 144, 210, 215);
    frames.sub_category_list = make_options_list(page, 245, 164, 140, 185);
    frames.add_sub_category = make_button(page, QStringLiteral("+"), 385, 164, 50, 30);
    frames.rename_sub_category = make_button(page, QStringLiteral("Modif."), 385, 194, 50, 30);
    frames.delete_sub_category = make_button(page, QStringLiteral("-"), 385, 224, 50, 30);

    // The sub-category list follows the category list: choosing a category loads its
    // sub-categories, and the rename and delete handlers for sub-categories act on the row
    // selected there.
    on_user_selection(frames.category_list, [](qint64 idc) { fill_sub_category_list(frames.sub_category_list, idc); });
    QObject::connect(frames.add_category, &QPushButton::clicked, frames.add_category, on_add_category);
    QObject::connect(frames.rename_category, &QPushButton::clicked, frames.rename_category, on_rename_category);
    QObject::connect(frames.delete_category, &QPushButton::clicked, frames.delete_category, on_delete_category);
    QObject::connect(frames.add_sub_category, &QPushButton::clicked, frames.add_sub_category, on_add_sub_category);
    QObject::connect(frames.rename_sub_category, &QPushButton::clicked, frames.rename_sub_category, on_rename_sub_category);
    QObject::connect(frames.delete_sub_category, &QPushButton::clicked, frames.delete_sub_category, on_delete_sub_category);
}

QString upper_case_a_to_z(const QString& text) { return change_case(text, 'a', 'A'); }
QString lower_case_a_to_z(const QString& text) { return change_case(text, 'A', 'a'); }

void fill_sub_category_list(const RecordList& target, qint64 idc)
{
    QSqlQuery query;
    // A failed query returns before the list is touched, so its previous rows stay.
    if (!run_query(query, QStringLiteral("SELECT idsc, nomsouscat, refdanscat FROM souscategorie WHERE refmere=? ORDER BY refdanscat"), {idc}))
        return;
    fill_record_list(target, query, [](const QSqlQuery& row) {
        return row.value(2).toString() + QStringLiteral(": ") + row.value(1).toString();
    });
}

void fill_sub_category_list(QComboBox* target, qint64 idc)
{
    QSqlQuery query;
    if (!run_query(query, QStringLiteral("SELECT idsc, nomsouscat, refdanscat FROM souscategorie WHERE refmere=? ORDER BY refdanscat"), {idc}))
        return;
    // Cleared only once the query has succeeded; after a failure the box keeps its old items.
    target->clear();
    while (query.next())
        target->addItem(query.value(2).toString() + QStringLiteral(": ") + query.value(1).toString(), query.value(0));
    // Qt makes the first item added to an empty combo box current. Setting -1 leaves nothing
    // chosen, so the first sub-category is not taken by default.
    target->setCurrentIndex(-1);
}

void create_category(const QString& category_name, const QString& sub_category_name)
{
    // The count serves twice: it enforces the limit, where a 99th category is accepted and a 100th
    // refused, and it tells whether the table is empty, which decides the id below.
    const qint64 existing = count_of(QStringLiteral("SELECT count(*) FROM categories"));
    if (existing >= 99) {
        inform(selection_title, QStringLiteral("vous avez atteint le maximum de catégories dans cette base"));
        return;
    }
    QSqlQuery insert;
    // The first category of an empty table is given id 10 explicitly; later ones leave the id to
    // the database.
    const bool inserted = existing == 0
        ? run_query(insert, QStringLiteral("INSERT INTO categories (idc, nomcate) VALUES (10, ?)"), {category_name})
        : run_query(insert, QStringLiteral("INSERT INTO categories (nomcate) VALUES (?)"), {category_name});
    if (!inserted) {
        inform(info_title, QStringLiteral("Erreur dans la saisie des données de categorie"));
        return;
    }
    // The database may have chosen the id, so it is read back from the query that did the insert;
    // the sub-category needs it.
    const qint64 idc = insert.lastInsertId().toLongLong();
    // A sub-category's id is its category's id times 100 plus its number there. The first number
    // is 10, so category 10 starts with 10 * 100 + 10 = 1010.
    if (!execute(QStringLiteral("INSERT INTO souscategorie (idsc, nomsouscat, refdanscat, refmere) VALUES (?, ?, 10, ?)"),
                 {idc * 100 + 10, sub_category_name, idc})) {
        inform(info_title, QStringLiteral("erreur dans la création de la sous-catégorie"));
        return;
    }
    // The lists are reloaded before the message, so they already hold the new category when the
    // user reads it.
    reload_all_lists();
    inform(info_title, category_name + QStringLiteral(" fait désormais parti des catégories et ") + sub_category_name
                           + QStringLiteral(" est sa première sous-catégorie"));
}

void rename_category(const QString& new_name, qint64 idc)
{
    // Only the name changes. Books refer to a category by id, so they stay attached to it under
    // its new name.
    if (!execute(QStringLiteral("UPDATE categories SET nomcate=? WHERE idc=?"), {new_name, idc})) {
        inform(info_title, data_error);
        return;
    }
    reload_all_lists();
    inform(info_title, new_name + QStringLiteral(" est le nouveau nom de la categorie dont la référence est ") + QString::number(idc));
}

void delete_category(qint64 idc)
{
    // Books store the category's id, so the deletion is refused while even one of them still uses
    // it.
    if (count_of(QStringLiteral("SELECT count(*) FROM livres WHERE categorie=?"), {idc}) > 0) {
        inform(QStringLiteral("Folian Tome:Info"),
               QStringLiteral("Il reste des livres dans la catégorie que vous voulez supprimer. Modifier ces livres "
                              "avant de pouvoir supprimer cette catégorie."));
        return;
    }
    if (!execute(QStringLiteral("DELETE FROM categories WHERE idc=?"), {idc})) {
        inform(info_title, deletion_error);
        return;
    }
    // Sub-categories are tied to their category by refmere and go with it; otherwise they would
    // refer to an id that no longer exists.
    if (!execute(QStringLiteral("DELETE FROM souscategorie WHERE refmere=?"), {idc})) {
        inform(info_title, data_error);
        return;
    }
    reload_all_lists();
    inform(info_title, deletion_done);
}

void create_sub_category(qint64 idc, const QString& name)
{
    QSqlQuery highest;
    // A category left without sub-category (a failed creation) starts again at 10.
    qint64 number = 10;
    // The new number is the highest one plus 1, so gaps lower down are not refilled: with 10, 11
    // and 14 in use, the next is 15.
    if (run_query(highest, QStringLiteral("SELECT refdanscat FROM souscategorie WHERE refmere=? ORDER BY refdanscat DESC"), {idc})
        && highest.next())
        number = highest.value(0).toLongLong() + 1;
    // Only the first row was read, so the SELECT is still open; finish() closes it before the
    // INSERT into the same table.
    highest.finish();
    // Numbers stop at 99 to keep each category's ids in its own hundred: category 10 ends at 1099,
    // and 1100 would fall in the range of category 11.
    if (number >= 100) {
        inform(QStringLiteral("Folian tome:info"), QStringLiteral("Vous avez atteint le maximum de sous-catégorie dans cette catégorie"));
        return;
    }
    if (!execute(QStringLiteral("INSERT INTO souscategorie (idsc, nomsouscat, refdanscat, refmere) VALUES (?, ?, ?, ?)"),
                 {idc * 100 + number, name, number, idc})) {
        inform(info_title, QStringLiteral("erreur dans la création de la sous-catégorie"));
        return;
    }
    reload_all_lists();
    inform(info_title, name + QStringLiteral(" fait désormais parti des sous-catégories de la categoire dont la ref est ")
                           + QString::number(idc));
}

void rename_sub_category(const QString& new_name, qint64 idsc)
{
    if (!execute(QStringLiteral("UPDATE souscategorie SET nomsouscat=? WHERE idsc=?"), {new_name, idsc})) {
        inform(info_title, data_error);
        return;
    }
    reload_all_lists();
    inform(info_title, new_name + QStringLiteral(" est le nouveau nom de la souscategorie dont la référence est ")
                           + QString::number(idsc));
}

void delete_sub_category(qint64 idsc)
{
    // The inner SELECT finds the mother category and the outer one counts its sub-categories, this
    // one included. A count of 1 therefore means it is the last. An unknown idsc matches no
    // mother, gives 0 and is refused too.
    const qint64 siblings = count_of(
        QStringLiteral("SELECT count(*) FROM souscategorie WHERE refmere=(SELECT refmere FROM souscategorie WHERE idsc=?)"), {idsc});
    if (siblings < 2) {
        inform(QStringLiteral("Folian tome:info"),
               QStringLiteral("Cette sous-categorie est la derniere de la catégorie, il n'est pas possible de la supprimer"));
        return;
    }
    // Books also store the sub-category's id, so one that is still in use is kept until its books
    // have been moved.
    if (count_of(QStringLiteral("SELECT count(*) FROM livres WHERE souscategorie=?"), {idsc}) > 0) {
        inform(QStringLiteral("Folian Tome:Info"),
               QStringLiteral("Il reste des livres dans la sous-catégorie que vous voulez supprimer. Modifier ces livres "
                              "avant de pouvoir supprimer cette sous-catégorie."));
        return;
    }
    if (!execute(QStringLiteral("DELETE FROM souscategorie WHERE idsc=?"), {idsc})) {
        inform(info_title, deletion_error);
        return;
    }
    reload_all_lists();
    inform(info_title, deletion_done);
}
