#pragma once

#include <QString>

struct ImportBook;

// How a book's title, language and type are written in the base, whatever brought the book in:
// in capitals, as the entry window turns them while they are typed, so that the lists and the
// statistics never hold one value in two forms ("L'ÉTRANGER" beside "La Peste"). A per-user
// setting keeps them as the source wrote them instead.
struct StoringRule {
    bool keep_source_case = false;
    QString applied(const QString& text) const { return keep_source_case ? text : text.toUpper(); }
    // The title, language and type of a book about to be stored.
    void apply(ImportBook& book) const;
};
// The rule as the user set it (read once per operation: it is a settings file).
StoringRule storing_rule();
void set_keeps_source_case(bool keep);
