/*
 * Adds, renames and deletes rows of `rangement`, one bound statement each.
 */
#include "catalogue/places.h"

#include "catalogue/query.h"


WriteResult create_storage_place(const QString& name) { return write_statement(QStringLiteral("INSERT INTO rangement (nom) VALUES (?)"), {name}); }

WriteResult rename_storage_place(const QString& new_name, qint64 id)
{
    return write_statement(QStringLiteral("UPDATE rangement SET nom=? WHERE id=?"), {new_name, id});
}

// An id that matches no row still reports success: nothing failed.
WriteResult delete_storage_place(qint64 id) { return write_statement(QStringLiteral("DELETE FROM rangement WHERE id=?"), {id}); }
