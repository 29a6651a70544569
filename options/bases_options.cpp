/*
 * Builds the part of the Options tab that shows the current base and the bases folder, and lets
 * the user change, create, delete and rename bases. Button handlers ask through dialogs, act on
 * files and on the open base, and read or update the paths held in app_state(). list_bases fills
 * the visible list and app_state().bases_list_entries together, so an item's id is the index of
 * its full path. Frames have to be built first, then controls, and then the list and path
 * functions can run, because they use the widget pointers.
 */
#include "ui/background_work.h"
#include "options/bases_options.h"

#include "ui/app_state.h"
#include "options/base_switching.h"
#include "options/config.h"
#include "ui/fonts_and_colours.h"
#include "ui/main_frame.h"
#include "platform/dialogs.h"
#include "catalogue/bases_folder.h"
#include "catalogue/base.h"

#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QListView>
#include <QPushButton>

namespace {

// The one set of widget pointers shared by the handlers and the show functions. Labels and frames
// belong to the page through Qt parenting, so the pointers are good for as long as that page
// lives.
BasesOptions options;
const QString info_title = QStringLiteral("folian tome:info");
const QString no_name_typed = QStringLiteral("Aucun nom n'a été tapé, impossible de créer une base !");

QLabel* make_path_text(QWidget* page, int y)
{
    auto* text = new QLabel(page);
    text->setGeometry(55, y, 470, 20);
    text->setFrameShape(QFrame::Box);
    set_table_font(text, 5);
    return text;
}

QLabel* make_caption(QWidget* page, const QString& text, int y)
{
    auto* caption = new QLabel(text, page);
    caption->setGeometry(55, y, 200, 20);
    return caption;
}

QGroupBox* make_frame(QWidget* page, const QString& caption, int x, int y, int w, int h)
{
    auto* frame = new QGroupBox(caption, page);
    frame->setGeometry(x, y, w, h);
    return frame;
}

// The full path behind the selected item, or the empty text.
QString selected_base_path()
{
    // The row leads to an id and the id to an entry: the second file listed has id 1 and its path
    // is entry 1. value() gives an empty text rather than failing if the index is out of range.
    const int row = selected_row(options.bases_list);
    return row < 0 ? QString() : app_state().bases_list_entries.value(static_cast<int>(id_at(options.bases_list, row)));
}

void on_change_base()
{
    const QString path = ask_open_file(QStringLiteral("Choisissez le nom d?un fichier"), QStringLiteral("Quirelbax.sqlite"),
                                       QStringLiteral("*.mir|*.mir"));
    // An empty path means the choice was cancelled; the base in use stays as it was.
    if (path.isEmpty()) {
        inform(QStringLiteral("Information"), QStringLiteral("La sélection du fichier a été annulée."));
        return;
    }
    switch_base(path);
}

void on_change_folder()
{
    const QString folder = ask_folder(QStringLiteral("choisir un dossier"), app_state().bases_folder_path);
    if (folder.isEmpty()) {
        inform(QStringLiteral("Information"), QStringLiteral("La sélection du dossier a été annulée."));
        return;
    }
    // The state is set before the three calls below because they read the new folder from it: the
    // label, config.txt and the refilled list.
    app_state().bases_folder_path = folder;
    show_folder_path();
    remember_config();
    list_bases();
}

void on_create_anywhere()
{
    // Without a bases folder the dialog starts in the home folder. The suggested name is joined
    // with no separator, hence the slash added to homePath(); a stored folder has to end with one
    // itself: "D:/bases/" gives "D:/bases/livres".
    const QString folder =
        app_state().bases_folder_path.isEmpty() ? QDir::homePath() + QLatin1Char('/') : app_state().bases_folder_path;
    const QString path = ask_save_file(QStringLiteral("Créer une nouvelle Base"), folder + QStringLiteral("livres"),
                                       QStringLiteral("folian (*.mir)|*.mir"));
    if (path.isEmpty()) {
        inform(info_title, no_name_typed);
        return;
    }
    create_base(path + QStringLiteral(".mir"));
}

void on_create_in_folder()
{
    const QString name = ask_text(QStringLiteral("Folian tome: création de Base"),
                                  QStringLiteral("Créer une nouvelle Base dans le dossier des bases"), QStringLiteral("Nouveau"));
    if (name.isEmpty()) {
        inform(info_title, no_name_typed);
        return;
    }
    // Plain joining again: folder "D:/bases/" and name "Nouveau" give "D:/bases/Nouveau.mir".
    create_base(app_state().bases_folder_path + name + QStringLiteral(".mir"));
}

namespace {

// The first other base of the bases folder, or the first-start question when there is none.
bool make_another_base_current(const QString& leaving)
{
    // Entries that are the base being left, or that is_catalogue_file refuses, are skipped. The
    // first one that passes decides the result: if switch_base fails on it, later entries are not
    // tried.
    for (const QString& other : std::as_const(app_state().bases_list_entries))
        if (!same_file(other, leaving) && is_catalogue_file(other))
            return switch_base(other);
    // The user may answer the question with the very base being left, so the current path is
    // compared once more before reporting success.
    return ask_for_a_base() && !same_file(current_base().path, leaving);
}

} // namespace

// Runs in a fixed order: confirm, back up, leave the base if it is the current one, delete, then
// refill the list. A failure or refusal at one step stops the ones after it, so the file is still
// there unless the deletion itself was reached.
void on_delete_base()
{
    const int row = selected_row(options.bases_list);
    if (row < 0) {
        inform(info_title, QStringLiteral("Aucune base n'est selectionné, la suppression est impossible"));
        return;
    }
    // The path is taken before the dialogs and before another base may become current, so the
    // later steps keep working on the base that was picked.
    const QString path = selected_base_path();
    if (!ask_before_deleting(QStringLiteral("Folian tome:Demande"),
                    QStringLiteral("êtes vous certain de vouloir supprimer la base nommée ") + text_at(options.bases_list, row)))
        return;
    // The deleted base's last state is kept among the backups.
    if (!back_up_before(path, QStringLiteral("sa suppression")))
        return;
    // Never a deleted file left open: another base becomes current first.
    if (same_file(path, current_base().path) && !make_another_base_current(path)) {
        inform(info_title, QStringLiteral("La base n'a pas été supprimée : aucune autre base n'a été choisie."));
        return;
    }
    if (!delete_base_file(path)) {
        inform(QStringLiteral("Folian tome:info"), QStringLiteral(" Un problème est survenue lors de la suppression"));
        return;
    }
    inform(QStringLiteral("Folian tome:info"), QStringLiteral("La base a été supprimée"));
    // Refilled after the deletion so that the ids match the remaining files again.
    list_bases();
}

void on_rename_base()
{
    if (!has_selection(options.bases_list)) {
        inform(info_title, QStringLiteral("choisissez dans la liste des bases celle dont vous désirez changer le nom."));
        return;
    }
    // Kept now, as the old path is needed for the note and for the rename after the question is
    // answered.
    const QString from = selected_base_path();
    const QString name =
        ask_text(QStringLiteral("Base"), QStringLiteral("Quel est le nouveau nom que vous voulez donner à cette base ?"), {});
    if (name.isEmpty()) {
        inform(info_title, QStringLiteral("Aucun nom n'a été tapé, la modification est impossible"));
        return;
    }
    // The new file is placed in the bases folder, whatever folder the old path names.
    const QString to = app_state().bases_folder_path + name + QStringLiteral(".mir");
    // Noted first: whatever moment the program is stopped at, the next start finds the base.
    note_rename({from, to});
    if (!rename_base_file(from, to)) {
        // The file still has its old name, so the note is withdrawn; otherwise the next start
        // would find a rename that did not happen.
        forget_rename();
        inform(info_title, QStringLiteral("La base n'a pas pu être renommée"));
        return;
    }
    // The note goes only once config.txt names the new file: else the next start follows it.
    if (switch_base(to) && write_config().isEmpty())
        forget_rename();
    // Refilled even if switching failed, because the file already has its new name and the old
    // entry no longer leads to it.
    list_bases();
}

} // namespace

BasesOptions& bases_options() { return options; }

void build_bases_frames(QWidget* page)
{
    // Clears pointers from an earlier build. Calling this after build_bases_controls would
    // therefore lose the controls' pointers.
    options = BasesOptions{};
    options.disk_frame = make_frame(page, QStringLiteral("Accès disque"), 15, 4, 760, 130);
    options.bases_frame = make_frame(page, QStringLiteral("Bases disponibles:"), 615, 145, 160, 305);
    options.creation_frame = make_frame(page, QStringLiteral("Création de Bases"), 15, 354, 420, 95);
}

void build_bases_controls(QWidget* page)
{
    options.base_path_caption = make_caption(page, QStringLiteral("Chemin de la base en cours:"), 24);
    options.base_path = make_path_text(page, 44);
    options.change_base = make_button(page, QStringLiteral("changer la base en cours"), 535, 44, 180, 20);
    options.folder_caption = make_caption(page, QStringLiteral("Chemin du dossier des bases:"), 74);
    options.folder_path = make_path_text(page, 94);
    options.change_folder = make_button(page, QStringLiteral("changer le dossier en cour"), 535, 94, 180, 20);
    // Controls are placed in page coordinates, not inside the group box: the list spans x 625 to
    // 765 and y 170 to 409, within the frame's 615 to 775 and 145 to 450. Moving the frame means
    // moving its controls too.
    options.bases_list = make_record_list(page, 625, 170, 140, 239);
    set_text_colour(options.bases_list.view, colours::black);
    set_background_colour(options.bases_list.view, colours::light_grey);
    options.delete_base = make_button(page, QStringLiteral("-"), 635, 414, 30, 30);
    options.rename_base = make_button(page, QStringLiteral("modif"), 705, 414, 60, 30);
    options.create_anywhere = make_button(page, QStringLiteral("Créer une nouvelle base"), 25, 384, 400, 30);
    options.create_in_folder =
        make_button(page, QStringLiteral("Créer une nouvelle base dans le dossier des bases"), 25, 414, 400, 30);

    // The button is also the context object, so its connection ends when it is destroyed.
    QObject::connect(options.change_base, &QPushButton::clicked, options.change_base, on_change_base);
    QObject::connect(options.change_folder, &QPushButton::clicked, options.change_folder, on_change_folder);
    QObject::connect(options.create_anywhere, &QPushButton::clicked, options.create_anywhere, on_create_anywhere);
    QObject::connect(options.create_in_folder, &QPushButton::clicked, options.create_in_folder, on_create_in_folder);
    QObject::connect(options.delete_base, &QPushButton::clicked, options.delete_base, on_delete_base);
    QObject::connect(options.rename_base, &QPushButton::clicked, options.rename_base, on_rename_base);
    on_user_selection(options.bases_list, [](qint64 entry) {
        // A base that could not be opened does not stay highlighted as if it were in use.
        if (!switch_base(app_state().bases_list_entries.value(static_cast<int>(entry))))
            clear_selection(options.bases_list);
    });
}

void list_bases()
{
    QStringList& entries = app_state().bases_list_entries;
    entries.clear();
    IdRows rows;
    for (const BaseFile& file : base_files_in(app_state().bases_folder_path)) {
        // The id is taken before the path is appended, so it equals the index the path is about to
        // get: three files get ids 0, 1 and 2. Swapping the steps would shift every id by one.
        rows.ids.push_back(entries.size());
        rows.texts.append(file.name);
        entries.append(file.path);
    }
    set_record_rows(options.bases_list, std::move(rows));
}

void show_current_base_in_list()
{
    // The path has to match an entry's exact text. indexOf gives -1 for a base outside the folder,
    // and the highlight is then removed.
    const qsizetype entry = app_state().bases_list_entries.indexOf(app_state().current_base_path);
    if (entry >= 0)
        select_id(options.bases_list, entry);
    else
        clear_selection(options.bases_list);
}

void show_base_path() { options.base_path->setText(app_state().current_base_path); }
void show_folder_path() { options.folder_path->setText(app_state().bases_folder_path); }
