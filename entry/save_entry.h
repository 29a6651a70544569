#pragma once

#include "catalogue/entry_form.h"

#include <QString>

// Validates the entry form, asks about the picked records that were edited, and stores
// author, co-author, publisher and book in one transaction. Errors leave the form as typed.
void validate_and_save_entry();

namespace entry_messages {
inline const QString& error_marker = entry_error_marker;
inline const QString& report_start = entry_report_start;
inline const QString report_title = QStringLiteral("FOlian tome:Info");
inline const QString save_failed = QStringLiteral(
    "L'enregistrement a échoué, rien n'a été modifié dans la base. Votre saisie est conservée.");
} // namespace entry_messages
