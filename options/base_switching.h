#pragma once

#include "catalogue/base.h"

#include <QString>

// The state of the file at `path`; while another program holds it, asks "Réessayer" or
// `give_up`, and gives busy when the user gave up. `reason` as base_file_state gives it.
BaseFileState state_once_free(const QString& path, const QString& give_up, QString* reason = nullptr);

// Tells the user once that the current base was found damaged while it was being prepared (its
// indexes about to be made): it is open read-only.
void say_if_damaged();
// Once a base opened with its window shown has been prepared: the damage found said, or its search
// index read.
void after_base_preparation();

// Makes the file at `path` the current base. A file that is not a catalogue is
// refused with a message and the current base stays. Returns whether it switched.
bool switch_base(const QString& path);

// Makes the file at `path` (already ending in ".mir") a new base and the current
// one. On failure says "erreur dans la création de la base" and returns false.
bool create_base(const QString& path);

// The first-start question: create a base (Yes) or choose one (No), until a base is current.
// False when the user gave up (a cancelled requester or a failed creation). After a configured
// base was refused by name, the question does not say it was not found.
bool ask_for_a_base(bool configured_refused = false);

// At start-up: the base config.txt names, once free when another program holds it ("Réessayer"
// or "Quitter"), else the first-start question. False when the user gave up.
bool reach_configured_base();

namespace startup_messages {
inline const QString first_start_title = QStringLiteral("Folian tome:Info");
inline const QString first_start_question =
    QStringLiteral(" La base par défaut n a pas été trouvée, voulez vous en créer une?");
inline const QString new_base_requester = QStringLiteral("Choisissez le nom du fichier de votre nouvelle base");
inline const QString existing_base_requester = QStringLiteral("Choisissez une base existante:");
inline const QString other_base_question = QStringLiteral("Voulez-vous créer une nouvelle base (Oui) ou en choisir une autre (Non) ?");
} // namespace startup_messages

// Messages shown here, also checked by the tests.
namespace base_messages {
inline const QString not_a_catalogue_title = QStringLiteral("Folian tome:Info");
inline const QString not_a_catalogue =
    QStringLiteral("Ce fichier n'est pas une base Folian valide, la base en cours est conservée.");
inline const QString busy_title = QStringLiteral("Folian tome:Info");
inline const QString renamed_title = QStringLiteral("Folian tome:Info");
// The old and the new name of a base whose rename was interrupted before config.txt was written.
inline const QString renamed = QStringLiteral("La base « %1 » a été renommée « %2 » ; c'est elle qui est ouverte.");
inline const QString creation_failed_title = QStringLiteral("Folian tome:Info");
inline const QString creation_failed = QStringLiteral("erreur dans la création de la base");
inline const QString damaged_title = QStringLiteral("Folian tome:Info");
inline const QString current_base_kept = QStringLiteral("La base en cours est conservée.");
inline const QString opened_read_only =
    QStringLiteral("Elle est ouverte en lecture seule : ce qui peut encore en être lu s'affiche et peut être exporté.");
} // namespace base_messages

// The refusal of a file chosen as the base that is no catalogue or is damaged, with what gives it away.
QString not_a_catalogue_text(const QString& path, BaseFileState state, const QString& reason);
