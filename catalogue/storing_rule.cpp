/*
 * Reads and saves the user's choice on capitals and rewrites a book's fields in place by it.
 */
#include "catalogue/storing_rule.h"

#include "catalogue/import_book.h"
#include "platform/user_settings.h"

namespace {
const QString setting = QStringLiteral("saisie/garder_la_casse_des_sources");
}

// Without a saved value the answer is false, so capitals are the default.
StoringRule storing_rule() { return {user_settings().value(setting, false).toBool()}; }

void set_keeps_source_case(bool keep) { user_settings().setValue(setting, keep); }

void StoringRule::apply(ImportBook& book) const
{
    book.titre = applied(book.titre);
    book.langue = applied(book.langue);
    book.type = applied(book.type);
}
