/*
 * Opens its own named SQLite connection on the given file and runs a fixed list of inserts, which
 * name each other's rows by hard-coded ids. It creates no table, so the schema must already be
 * there. A second run on the same base fails at its first statement, since category ids 10 and 11
 * are taken.
 */
#include "catalogue/sample_catalogue.h"

#include <QSqlDatabase>
#include <QSqlQuery>

// A few books, so the picture shows a catalogue in use.
bool fill_sample_catalogue(const QString& path)
{
    bool filled = false;
    {
        // The inner scope destroys the query and the handle before removeDatabase, which Qt
        // requires of a connection no longer in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("sample"));
        db.setDatabaseName(path);
        db.open();
        QSqlQuery query(db);
        filled = db.isOpen();
        // The first failure stops later statements from running, but rows already inserted stay,
        // as no transaction wraps them. Inserts without a column list depend on the table's column
        // order: (1011, 'aventure', 11, 10) is sub-category 11 within category 10, and books 2 and
        // 3 refer to it as 1011.
        for (const char* statement : {
                 "INSERT INTO categories VALUES (10, 'ROMANS'), (11, 'ESSAIS')",
                 "INSERT INTO souscategorie VALUES (1010, 'classiques', 10, 10), (1011, 'aventure', 11, 10), (1110, 'histoire', 10, 11)",
                 "INSERT INTO rangement VALUES (1, 'Salon'), (2, 'Bureau')",
                 "INSERT INTO auteur (id, nom, prenom, naissance, mort, nationalite, lieudenaissance) VALUES "
                 "(1, 'Hugo', 'Victor', '26/02/1802', '22/05/1885', 'française', 'Besançon'), "
                 "(2, 'Dumas', 'Alexandre', '24/07/1802', '05/12/1870', 'française', 'Villers-Cotterêts'), "
                 "(3, 'Verne', 'Jules', '08/02/1828', '24/03/1905', 'française', 'Nantes')",
                 "INSERT INTO editeur (id, nomediteur, ville, annefondation) VALUES (1, 'Gallimard', 'Paris', 1911), "
                 "(2, 'Hetzel', 'Paris', 1837)",
                 "INSERT INTO livres (id, titre, auteur, edition, sortie, isbn, resume, rangement, type, langue, categorie, "
                 "souscategorie, classement, coauteur) VALUES "
                 "(1, 'Les Misérables', 1, 1, 1862, '978-2-07-040850-4', 'Jean Valjean, ancien forçat...', 1, 'Roman', "
                 "'français', 10, 1010, 1, 0), "
                 "(2, 'Les Trois Mousquetaires', 2, 1, 1844, '', 'D''Artagnan monte à Paris.', 2, 'Roman', 'français', "
                 "10, 1011, 1, 0), "
                 "(3, 'Vingt mille lieues sous les mers', 3, 2, 1870, '', 'Le Nautilus.', 2, 'Roman', 'français', 10, 1011, 2, 0), "
                 "(4, 'Notre-Dame de Paris', 1, 1, 1831, '', 'Esmeralda.', 1, 'Roman', 'français', 10, 1010, 2, 0)"})
            filled = filled && query.exec(QString::fromUtf8(statement));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("sample"));
    return filled;
}
