/*
 * Builds and runs the list queries of the four document families from tables of field definitions.
 * Each definition pairs a placeholder name with an SQL expression and adds the joins and the sort
 * order; family_query assembles these into one SELECT, and family_rows runs it and turns every row
 * into texts. A field's position in its list is its identity throughout: it is the `field`
 * argument, the column in the SELECT and the index in each returned row.
 */
#include "catalogue/document_families.h"

#include "catalogue/query.h"

namespace {

// The joins are inner ones, so a book is listed only when its author, publisher, storage place,
// category and sub-category rows all exist. The author joined is the one in `auteur`; a co-author
// is not looked up. The reference is put together in SQL: sub-category 12 with number 3 gives
// "12-3".
FamilyDefinition books()
{
    // The sort order below refers to livres_titre, the name family_query gives this column with
    // AS, so renaming the field means changing the order too.
    return {{{QStringLiteral("livres_titre"), QStringLiteral("livres.titre")},
             {QStringLiteral("auteur_nom"), QStringLiteral("auteur.nom")},
             {QStringLiteral("auteur_prenom"), QStringLiteral("auteur.prenom")},
             {QStringLiteral("editeur_nom_editeur"), QStringLiteral("editeur.nomediteur")},
             {QStringLiteral("livres_date_sortie"), QStringLiteral("livres.sortie")},
             {QStringLiteral("livres_isbn"), QStringLiteral("livres.isbn")},
             {QStringLiteral("livres_notes"), QStringLiteral("livres.note")},
             {QStringLiteral("livres_resume"), QStringLiteral("livres.resume")},
             {QStringLiteral("livres_rangement"), QStringLiteral("rangement.nom")},
             {QStringLiteral("livres_categorie_nom"), QStringLiteral("categories.nomcate")},
             {QStringLiteral("livres_souscategorie"), QStringLiteral("souscategorie.nomsouscat")},
             {QStringLiteral("livres_reference"), QStringLiteral("suite.souscategorie || '-' || suite.classement")},
             {QStringLiteral("livres_type"), QStringLiteral("suite.type")},
             {QStringLiteral("livres_langue"), QStringLiteral("suite.langue")}},
            // The columns stored after the cover come from an index (`suite`), so the covers are not read.
            QStringLiteral("livres INNER JOIN livres AS suite INDEXED BY folian_livres_suite ON suite.id = livres.id "
                           "INNER JOIN auteur ON auteur.id = livres.auteur "
                           "INNER JOIN editeur ON editeur.id = livres.edition "
                           "INNER JOIN rangement ON rangement.id = suite.rangement "
                           "INNER JOIN categories ON categories.idc = suite.categorie "
                           "INNER JOIN souscategorie ON souscategorie.idsc = suite.souscategorie"),
            QStringLiteral("folded(livres_titre), livres_titre"), QStringLiteral("'titre'")};
}

FamilyDefinition authors()
{
    return {{{QStringLiteral("auteur_nom"), QStringLiteral("nom")},
             {QStringLiteral("auteur_prenom"), QStringLiteral("prenom")},
             {QStringLiteral("auteur_naissance"), QStringLiteral("naissance")},
             {QStringLiteral("auteur_lieunaissance"), QStringLiteral("lieudenaissance")},
             {QStringLiteral("auteur_mort"), QStringLiteral("mort")},
             {QStringLiteral("auteur_nationalite"), QStringLiteral("nationalite")},
             {QStringLiteral("auteur_biographie"), QStringLiteral("biographie")}},
            QStringLiteral("auteur"), QStringLiteral("folded(auteur.nom), auteur.nom"), QStringLiteral("'nom'")};
}

// As for books, the order uses a field name, editeur_nom, and not the stored column.
FamilyDefinition publishers()
{
    return {{{QStringLiteral("editeur_nom"), QStringLiteral("nomediteur")},
             {QStringLiteral("editeur_adresse1"), QStringLiteral("adresse1")},
             {QStringLiteral("editeur_adresse2"), QStringLiteral("adresse2")},
             {QStringLiteral("editeur_codepostal"), QStringLiteral("codepostal")},
             {QStringLiteral("editeur_ville"), QStringLiteral("ville")},
             {QStringLiteral("editeur_notes"), QStringLiteral("notes")},
             {QStringLiteral("editeur_annee_fondation"), QStringLiteral("annefondation")},
             {QStringLiteral("editeur_fondateur"), QStringLiteral("fondateur")},
             {QStringLiteral("editeur_pays"), QStringLiteral("pays")}},
            QStringLiteral("editeur"), QStringLiteral("folded(editeur_nom), editeur_nom"), QStringLiteral("'nomediteur'")};
}

// Gives one row per sub-category, with the category's number and name repeated; a category without
// sub-categories does not appear.
FamilyDefinition categories()
{
    return {{{QStringLiteral("categorie_numero_categorie"), QStringLiteral("categories.idc")},
             {QStringLiteral("categorie_nom_categorie"), QStringLiteral("nomcate")},
             {QStringLiteral("categorie_reference"), QStringLiteral("souscategorie.idsc")},
             {QStringLiteral("categorie_nom_sous_categorie"), QStringLiteral("souscategorie.nomsouscat")}},
            QStringLiteral("categories INNER JOIN souscategorie ON souscategorie.refmere = categories.idc"),
            QStringLiteral("categories.idc"), QStringLiteral("'idc'")};
}

} // namespace

const FamilyDefinition& family_definition(Family family)
{
    // Built once, at the first call, and kept, so the returned reference stays valid. The entries
    // must follow the order of the Family enum, whose value is the index.
    static const FamilyDefinition definitions[] = {books(), authors(), publishers(), categories()};
    return definitions[static_cast<int>(family)];
}

QString placeholder_of(const QString& field_name) { return QLatin1Char('#') + field_name + QLatin1Char('#'); }

QString family_query(Family family, int field)
{
    const FamilyDefinition& definition = family_definition(family);
    QStringList columns;
    for (const FamilyField& f : definition.fields)
        columns << f.expression + QStringLiteral(" AS ") + f.name;
    // For authors and field 1 the condition is "folded(prenom) LIKE folded(?)": both sides are
    // folded, so they compare in the same form. One arg() call fills the four places in a single
    // pass, so a percent sign inside an inserted text is not taken for another place. An index out
    // of range yields an empty expression.
    return QStringLiteral("SELECT %1 FROM %2 WHERE folded(%3) LIKE folded(?) ORDER BY %4")
        .arg(columns.join(QStringLiteral(", ")), definition.source, definition.fields.value(field).expression, definition.order);
}

std::vector<QStringList> family_rows(Family family, int field, const QString& pattern)
{
    std::vector<QStringList> rows;
    QSqlQuery query;
    const QString statement = family_query(family, field);
    // SQLite rejects a statement whose INDEXED BY names an index that does not exist, hence the
    // second try without it. The text removed must match the one in books() exactly, leading space
    // included. For the other families nothing is removed and the same statement runs again. When
    // both tries fail the list is empty, just as when nothing matches.
    if (!run_query(query, statement, {pattern})
        && !run_query(query, QString(statement).remove(QStringLiteral(" INDEXED BY folian_livres_suite")), {pattern}))
        return rows;
    const int columns = static_cast<int>(family_definition(family).fields.size());
    while (query.next()) {
        QStringList values;
        values.reserve(columns);
        // A NULL column becomes an empty text, so every row has as many entries as the family has
        // fields.
        for (int column = 0; column < columns; ++column)
            values << query.value(column).toString();
        rows.push_back(std::move(values));
    }
    return rows;
}
