/*
 * Builds the category and sub-category frames of the Options tab and handles their add, rename and
 * delete buttons. A handler checks the selection or the typed text, calls the catalogue, and
 * passes the resulting CategoryOutcome to report, which reloads the lists after a success and
 * shows a message. Outcomes that need special wording, such as a reached limit, are dealt with
 * before report. Picking a category fills the sub-category list with its rows, so the two lists
 * work as parent and child.
 */
#include "options/category_management.h"

#include "ui/fonts_and_colours.h"
#include "ui/main_frame.h"
#include "platform/dialogs.h"
#include "catalogue/categories.h"
#include "catalogue/write_result.h"
#include "ui/reload.h"

#include <QComboBox>
#include <QGroupBox>
#include <QListView>
#include <QPushButton>

namespace {

// Shared by the handlers below and handed out by category_management(). It is empty until
// build_category_management has run.
CategoryManagement frames;

const QString info_title = QStringLiteral("Folian Tome:info");
const QString selection_title = QStringLiteral("folian tome:info");
const QString data_error = QStringLiteral("Erreur dans la saisie des données");
const QString deletion_error = QStringLiteral("Erreur dans la suppression des données ");
const QString deletion_done = QStringLiteral("la suppression a été effectuée");

// Says how an operation ended; after a change every list is reloaded first.
void report(CategoryOutcome outcome, const QString& done_text, const QString& failed_text)
{
    // Callers deal with limit_reached and last_sub_category themselves where these can arise. A
    // category_failed outcome lands in the default case, with wording chosen by the caller.
    switch (outcome) {
    case CategoryOutcome::done:
        reload_all_lists();
        inform(info_title, done_text);
        return;
    case CategoryOutcome::books_remain:
        inform(QStringLiteral("Folian Tome:Info"), failed_text);
        return;
    // The caller's text comes first and the advice follows on a second line, so the user learns
    // both what failed and what to do about it.
    case CategoryOutcome::busy:
        inform(info_title, failed_text + QLatin1Char('\n') + base_busy_advice);
        return;
    default:
        inform(info_title, failed_text);
        return;
    }
}

// Wraps make_record_list so that both lists of this tab get the same grey background.
RecordList make_options_list(QWidget* page, int x, int y, int w, int h)
{
    RecordList list = make_record_list(page, x, y, w, h);
    set_background_colour(list.view, colours::light_grey);
    return list;
}

void on_add_category()
{
    // Both questions are asked before either answer is checked, so cancelling the first still
    // brings up the second. A category is created together with its first sub-category, which is
    // why one empty answer stops the whole operation.
    const QString category = ask_text(QStringLiteral("Categories"), QStringLiteral("Quel est le nom de votre nouvelle catégorie ?"), {});
    const QString sub_category =
        ask_text(QStringLiteral("Sous-Categories"), QStringLiteral("vous devez creéez au oins une sous-catégorie"), {});
    if (category.isEmpty() || sub_category.isEmpty()) {
        inform(QStringLiteral("Folian Tom:infos"),
               QStringLiteral("Vous n'avez pas asisie de catégorie ou de sous-catégorie, l'opération s'arrête"));
        return;
    }
    // The converted names are used for both the catalogue and the message, so the user reads the
    // name as it was passed on, not as it was typed.
    const QString category_name = category_case(category);
    const QString sub_category_name = sub_category_case(sub_category);
    const CategoryOutcome outcome = create_category(category_name, sub_category_name);
    // The limit has its own message and no reload. For other failures the text tells which half
    // went wrong: category_failed names the category, anything else the sub-category.
    if (outcome == CategoryOutcome::limit_reached)
        inform(selection_title, QStringLiteral("vous avez atteint le maximum de catégories dans cette base"));
    else
        report(outcome,
               category_name + QStringLiteral(" fait désormais parti des catégories et ") + sub_category_name
                   + QStringLiteral(" est sa première sous-catégorie"),
               outcome == CategoryOutcome::category_failed ? QStringLiteral("Erreur dans la saisie des données de categorie")
                                                           : QStringLiteral("erreur dans la création de la sous-catégorie"));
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
    const QString new_name = category_case(name);
    // The id is read before report reloads the lists, so the message still refers to the category
    // that was renamed.
    const qint64 idc = selected_id(frames.category_list);
    report(rename_category(new_name, idc),
           new_name + QStringLiteral(" est le nouveau nom de la categorie dont la référence est ") + QString::number(idc), data_error);
}

void on_delete_category()
{
    if (!has_selection(frames.category_list)) {
        inform(selection_title, QStringLiteral("Aucune catégorie n'est selectionné, la suppression est impossible"));
        return;
    }
    // The row is fixed once, before the confirmation, and gives both the name shown and the id
    // deleted, so the question and the deletion concern the same category.
    const int row = selected_row(frames.category_list);
    if (!ask_before_deleting(QStringLiteral("Folian tome:Demande"), QStringLiteral("êtes vous certain de vouloir supprimer la categorie nommée ")
                                                               + text_at(frames.category_list, row)))
        return;
    const CategoryOutcome outcome = delete_category(id_at(frames.category_list, row));
    // Books still in the category get an explanation of what to change first, and category_failed
    // gets the deletion text. Anything else falls back to data_error: a busy base, for example,
    // shows data_error and then the busy advice below it.
    report(outcome, deletion_done,
           outcome == CategoryOutcome::books_remain
               ? QStringLiteral("Il reste des livres dans la catégorie que vous voulez supprimer. Modifier ces livres "
                                "avant de pouvoir supprimer cette catégorie.")
               : outcome == CategoryOutcome::category_failed ? deletion_error : data_error);
}

void on_add_sub_category()
{
    // The new sub-category is attached to the selected category, so there has to be one before a
    // name is asked for.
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
    // Kept across the reload in report: it serves the creation, the message and the reselection at
    // the end.
    const qint64 idc = selected_id(frames.category_list);
    const QString sub_name = sub_category_case(name);
    const CategoryOutcome outcome = create_sub_category(idc, sub_name);
    if (outcome == CategoryOutcome::limit_reached)
        inform(QStringLiteral("Folian tome:info"), QStringLiteral("Vous avez atteint le maximum de sous-catégorie dans cette catégorie"));
    else
        report(outcome,
               sub_name + QStringLiteral(" fait désormais parti des sous-catégories de la categoire dont la ref est ")
                   + QString::number(idc),
               QStringLiteral("erreur dans la création de la sous-catégorie"));
    // Highlights the parent category again after the lists were reloaded, so several
    // sub-categories can be added in a row. This runs after a failure as well.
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
    const QString new_name = sub_category_case(name);
    // Read after the dialog but before the reload; the same id goes to the catalogue and into the
    // message.
    const qint64 idsc = selected_id(frames.sub_category_list);
    report(rename_sub_category(new_name, idsc),
           new_name + QStringLiteral(" est le nouveau nom de la souscategorie dont la référence est ") + QString::number(idsc),
           data_error);
}

void on_delete_sub_category()
{
    if (!has_selection(frames.sub_category_list)) {
        inform(selection_title, QStringLiteral("Aucune sous-catégorie n'est selectionné, la suppression est impossible"));
        return;
    }
    // As for categories, one row supplies both the name in the question and the id to delete.
    const int row = selected_row(frames.sub_category_list);
    if (!ask_before_deleting(QStringLiteral("Folian tome:Demande"),
                    QStringLiteral("êtes vous certain de vouloir supprimer la sous-categorie nommée ")
                        + text_at(frames.sub_category_list, row)))
        return;
    const CategoryOutcome outcome = delete_sub_category(id_at(frames.sub_category_list, row));
    // A category keeps at least one sub-category, matching its creation with a first one. This
    // refusal is reported here because report has no wording of its own for it.
    if (outcome == CategoryOutcome::last_sub_category)
        inform(QStringLiteral("Folian tome:info"),
               QStringLiteral("Cette sous-categorie est la derniere de la catégorie, il n'est pas possible de la supprimer"));
    else
        report(outcome, deletion_done,
               outcome == CategoryOutcome::books_remain
                   ? QStringLiteral("Il reste des livres dans la sous-catégorie que vous voulez supprimer. Modifier ces livres "
                                    "avant de pouvoir supprimer cette sous-catégorie.")
                   : deletion_error);
}

} // namespace

// Gives access to the live widgets, not a copy, so a change made through the reference is seen by
// the handlers here.
CategoryManagement& category_management() { return frames; }

void build_category_management(QWidget* page)
{
    // Starts from null pointers, so nothing from an earlier page is kept. This has to come before
    // the assignments below.
    frames = CategoryManagement{};
    frames.categories_frame = new QGroupBox(QStringLiteral("Gestion des catégories:"), page);
    frames.categories_frame->setGeometry(25, 144, 200, 205);
    // Positions are relative to the page, not to the group box. The list starts at x 35 and is 130
    // wide, so it ends at 165, where the buttons begin; these are 30 high and follow one another
    // at y 164, 194 and 224.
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

    // The target list is looked up in frames when a selection happens, not when the connection is
    // made, so the lambda needs no capture and follows a rebuilt page.
    on_user_selection(frames.category_list, [](qint64 idc) { fill_sub_category_list(frames.sub_category_list, idc); });
    QObject::connect(frames.add_category, &QPushButton::clicked, frames.add_category, on_add_category);
    QObject::connect(frames.rename_category, &QPushButton::clicked, frames.rename_category, on_rename_category);
    QObject::connect(frames.delete_category, &QPushButton::clicked, frames.delete_category, on_delete_category);
    QObject::connect(frames.add_sub_category, &QPushButton::clicked, frames.add_sub_category, on_add_sub_category);
    QObject::connect(frames.rename_sub_category, &QPushButton::clicked, frames.rename_sub_category, on_rename_sub_category);
    QObject::connect(frames.delete_sub_category, &QPushButton::clicked, frames.delete_sub_category, on_delete_sub_category);
}

// The target is a parameter, so a list other than the one on this tab can be filled the same way.
// Its rows are those of the given category, queried afresh at each call.
void fill_sub_category_list(const RecordList& target, qint64 idc) { set_record_rows(target, sub_category_rows(idc)); }
