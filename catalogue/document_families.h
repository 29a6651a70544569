#pragma once

#include <QString>
#include <QStringList>

// The four document families and their field lists.
enum class Family { books, authors, publishers, categories };

struct FamilyField {
    QString name;       // placeholder name, "#" + name + "#" in a template
    QString expression; // its value in the field list
};

struct FamilyDefinition {
    QList<FamilyField> fields;
    QString source;   // FROM ... with its joins
    QString order;    // ORDER BY ...: names in French order (folded first, then as stored)
    QString key_token;
};

const FamilyDefinition& family_definition(Family family);
QString placeholder_of(const QString& field_name);
// The field list restricted to `field` LIKE ?, in the family's order.
QString family_query(Family family, int field);

#include <vector>
// The rows of the family whose `field` is LIKE `pattern`, one text per field, in the family's order.
// A base whose indexes could not be made (a read-only file) is read without them.
std::vector<QStringList> family_rows(Family family, int field, const QString& pattern);
