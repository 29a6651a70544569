/*
 * Builds the storage place frame of the Options tab and handles adding, renaming and removing
 * places. The handlers ask for a name or a confirmation, run the catalogue change and give its
 * WriteResult to report, which reloads the lists after a success or shows the reason for a
 * failure.
 */
#include "options/storage_places.h"

#include "ui/fonts_and_colours.h"
#include "ui/main_frame.h"
#include "platform/dialogs.h"
#include "catalogue/places.h"
#include "ui/reload.h"

#include <QGroupBox>
#include <QListView>
#include <QPushButton>

namespace {

// Filled by build_storage_places, which has to run before a handler can use the list.
StoragePlaces places;
const QString info_title = QStringLiteral("Folian Tome:info");
const QString selection_title = QStringLiteral("folian tome:info");
const QString data_error = QStringLiteral("Erreur dans la saisie des données");

// Says how a change ended; after a change every list is reloaded first.
void report(const WriteResult& result, const QString& done_text)
{
    // A failure leaves the lists as they are. The reason, if there is one, goes on a second line
    // under the general text.
    if (!result) {
        inform(info_title, result.reason.isEmpty() ? data_error : data_error + QLatin1Char('\n') + result.reason);
        return;
    }
    reload_all_lists();
    inform(info_title, done_text);
}

void on_add()
{
    const QString name = ask_text(QStringLiteral("Rangement"), QStringLiteral("Quel est le nom de votre nouveau rangement?"), {});
    // An empty answer ends the addition without a message, unlike the renaming below. The name is
    // passed on as typed.
    if (!name.isEmpty())
        report(create_storage_place(name), name + QStringLiteral(" fait désormai parti des lieu de rangement"));
}

void on_rename()
{
    if (!has_selection(places.place_list)) {
        inform(selection_title, QStringLiteral("choisissez dans la liste le rangement dont vous désirez changer le nom."));
        return;
    }
    const QString name = ask_text(QStringLiteral("Rangement"), QStringLiteral("Quel est le nouveau nom de ce rangement ?"), {});
    if (name.isEmpty()) {
        inform(selection_title, QStringLiteral("Aucun nom n'a été tapé, la modification est impossible"));
        return;
    }
    // The change runs while the arguments are evaluated, so it is finished, and the selected id
    // read, before report reloads the lists.
    report(rename_storage_place(name, selected_id(places.place_list)),
           name + QStringLiteral(" est le nouveau nom du rangment selectionner"));
}

void on_remove()
{
    if (!has_selection(places.place_list)) {
        inform(selection_title, QStringLiteral("Aucun rangement n'est selectionné, la suppression est impossible"));
        return;
    }
    // Name and id come from the same row, so the place confirmed is the place deleted.
    const int row = selected_row(places.place_list);
    if (ask_before_deleting(QStringLiteral("Folian tome:Demande"),
                   QStringLiteral("êtes vous certain de vouloir supprimer le rangement nommé ") + text_at(places.place_list, row)))
        report(delete_storage_place(id_at(places.place_list, row)), QStringLiteral("la suppression a été effectuée"));
}

} // namespace

StoragePlaces& storage_places() { return places; }

void build_storage_places(QWidget* page)
{
    // Drops pointers from an earlier build before new ones are stored.
    places = StoragePlaces{};
    places.frame = new QGroupBox(QStringLiteral("Lieu de rangemment:"), page);
    places.frame->setGeometry(455, 145, 150, 305);
    // Page coordinates: the list ends at y 409, the buttons start at 414 and end at 444, inside
    // the frame's lower edge at 450.
    places.place_list = make_record_list(page, 465, 170, 130, 239);
    set_text_colour(places.place_list.view, colours::black);
    set_background_colour(places.place_list.view, colours::light_grey);
    places.add = make_button(page, QStringLiteral("+"), 465, 414, 30, 30);
    places.rename = make_button(page, QStringLiteral("modif"), 495, 414, 60, 30);
    places.remove = make_button(page, QStringLiteral("-"), 565, 414, 30, 30);
    QObject::connect(places.add, &QPushButton::clicked, places.add, on_add);
    QObject::connect(places.rename, &QPushButton::clicked, places.rename, on_rename);
    QObject::connect(places.remove, &QPushButton::clicked, places.remove, on_remove);
}
