/*
 * Judges whether an open connection shows the schema of a catalogue, from sqlite_master and the
 * tables' column names alone. read_base_shape() first walks the tables, views and triggers and
 * stops at the first that does not belong, then compares each entry of catalogue_tables with what
 * it found. The first mismatch becomes the French reason and makes the file foreign; when the list
 * itself cannot be read, the kind stays unreadable and SQLite's code is given instead.
 */
#include "catalogue/base_shape.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

namespace {

struct TableShape {
    const char* name;
    bool required; // `donnees` and `pret` came with versions 1 and 2
    std::initializer_list<const char*> columns;
};

// Each column list is matched from the first position on, so a name added or moved here turns away
// the bases that do not have it at that place. Table names must stay in lower case, as they are
// looked up in a lower-cased list.
const TableShape catalogue_tables[] = {
    {"auteur", true, {"nom", "prenom", "naissance", "mort", "notes", "id", "image", "lieudenaissance", "nationalite", "biographie"}},
    {"categories", true, {"idc", "nomcate"}},
    {"editeur", true, {"nomediteur", "adresse1", "adresse2", "codepostal", "ville", "notes", "id", "annefondation", "fondateur", "pays", "editeurnotes"}},
    {"rangement", true, {"id", "nom"}},
    {"souscategorie", true, {"idsc", "nomsouscat", "refdanscat", "refmere"}},
    {"livres", true, {"titre", "auteur", "edition", "sortie", "isbn", "note", "resume", "id", "image", "rangement", "type", "langue", "categorie", "souscategorie", "classement", "coauteur"}},
    {"donnees", false, {"ref", "texte", "num", "info"}},
    {"pret", false, {"pretref", "pretidlivre", "pretnom", "pretdateA", "pretdateB", "pretdateC"}},
};

const TableShape* catalogue_table(const QString& name)
{
    for (const TableShape& table : catalogue_tables)
        if (name.compare(QLatin1String(table.name), Qt::CaseInsensitive) == 0)
            return &table;
    return nullptr;
}

// The columns in their order; columns added after ours are allowed (a later version's).
bool has_catalogue_columns(const QSqlDatabase& db, const TableShape& table)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT name FROM pragma_table_info(?) ORDER BY cid"));
    query.addBindValue(QString::fromLatin1(table.name));
    if (!query.exec())
        return false;
    // A table with fewer columns than listed fails here too, when next() runs out of rows.
    for (const char* column : table.columns)
        if (!query.next() || query.value(0).toString().compare(QLatin1String(column), Qt::CaseInsensitive) != 0)
            return false;
    return true;
}

QString quoted(const QString& name) { return QStringLiteral("« %1 »").arg(name); }

} // namespace

BaseShape read_base_shape(const QSqlDatabase& db)
{
    BaseShape shape;
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT type, name FROM sqlite_master WHERE type IN ('table','view','trigger')"))) {
        // The low byte of an extended SQLite code is its primary code: 267 & 0xff gives 11, the
        // code for a damaged file.
        shape.error_code = query.lastError().nativeErrorCode().toInt() & 0xff;
        return shape;
    }
    QStringList tables;
    QString foreign;
    while (query.next()) {
        const QString type = query.value(0).toString(), name = query.value(1).toString();
        // Names starting with "sqlite_" are reserved by SQLite for its own tables, such as
        // sqlite_sequence, so they do not count as foreign.
        if (type == u"view")
            foreign = QStringLiteral("il contient la vue %1").arg(quoted(name));
        else if (type == u"trigger")
            foreign = QStringLiteral("il contient le déclencheur %1").arg(quoted(name));
        else if (!catalogue_table(name) && !name.startsWith(QStringLiteral("sqlite_"), Qt::CaseInsensitive))
            foreign = QStringLiteral("il contient la table %1").arg(quoted(name));
        else
            tables.append(name.toLower());
        if (!foreign.isEmpty())
            break;
    }
    // next() returns false at the end of the rows and on an error alike. Without this test, a read
    // cut short would report the tables not yet reached as missing.
    if (query.lastError().isValid()) {
        shape.error_code = query.lastError().nativeErrorCode().toInt() & 0xff;
        return shape;
    }
    query.finish();
    for (const TableShape& table : catalogue_tables) {
        if (!foreign.isEmpty())
            break;
        const QString name = QString::fromLatin1(table.name);
        if (!tables.contains(name)) {
            if (table.required)
                foreign = QStringLiteral("la table %1 y manque").arg(quoted(name));
        } else if (!has_catalogue_columns(db, table)) {
            foreign = QStringLiteral("la table %1 n'a pas les colonnes d'une base Folian").arg(quoted(name));
        }
    }
    shape.kind = foreign.isEmpty() ? BaseShape::catalogue : BaseShape::foreign;
    shape.reason = foreign;
    return shape;
}
