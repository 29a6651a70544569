/*
 * Builds a small catalogue file whose rows have fixed ids, so tests can name a book or an author
 * directly, and a larger variant of it with one page overwritten. The damaged variant starts from
 * the sample one, so both hold the same first five books. Rows go in as SQL run on the file by its
 * path; the damage is a plain write into the file after the last statement.
 */
#include "tests/support/sample_base.h"

#include "tests/support/base_files.h"

#include <QFile>

void make_sample_base(const QString& path)
{
    make_base(path);
    // Rows point at each other by id. A book ends with category, subcategory, rank and co-author,
    // so 10, 1011, 12, 3 is ROMANS, aventure, rank 12, with Maquet; co-author 0 means none.
    const char* statements[] = {
        "INSERT INTO categories VALUES (10, 'ROMANS'), (11, 'ESSAIS')",
        "INSERT INTO souscategorie VALUES (1010, 'policier', 10, 10), (1011, 'aventure', 11, 10), "
        "(1110, 'histoire', 10, 11)",
        "INSERT INTO rangement VALUES (1, 'Salon'), (2, 'Bureau')",
        "INSERT INTO auteur (id, nom, prenom, naissance, mort, notes, lieudenaissance, nationalite, biographie) VALUES "
        "(1, 'Hugo', 'Victor', '26/02/1802', '22/05/1885', 'Poète', 'Besançon', 'française', 'Né à Besançon.'), "
        "(2, 'Dumas', 'Alexandre', '24/07/1802', '', '', 'Villers-Cotterêts', 'française', ''), "
        "(3, 'Maquet', 'Auguste', '', '', '', '', '', ''), "
        "(4, 'Zola', 'Émile', '', '', '', '', '', '')",
        "INSERT INTO editeur (id, nomediteur, adresse1, adresse2, codepostal, ville, annefondation, fondateur, pays, "
        "editeurnotes) VALUES "
        "(1, 'Gallimard', '5 rue Gaston', 'Bâtiment B', 75007, 'Paris', 1911, 'Gaston', 'France', 'Maison NRF'), "
        "(2, 'Hachette', '', '', '', '', '', '', '', ''), "
        "(3, 'Seuil', '', '', 75006, 'Paris', 1935, '', 'France', '')",
        "INSERT INTO livres (id, titre, auteur, edition, sortie, isbn, note, resume, rangement, type, langue, "
        "categorie, souscategorie, classement, coauteur) VALUES "
        "(1, 'Les Misérables', 1, 1, 1862, '978-2-07', 'Relié', 'Jean Valjean...', 1, 'Roman', 'français', 10, 1010, "
        "7, 0), "
        "(2, 'Les Trois Mousquetaires', 2, 2, 1844, '', '', '', 2, 'Roman', 'français', 10, 1011, 12, 3), "
        "(3, 'La Reine Margot', 2, 1, 1845, '', '', '', 2, 'Roman', 'français', 10, 1011, 100, 3), "
        "(4, 'L''Assommoir', 4, 1, 1877, '', '', '', 1, 'Roman', 'français', 11, 1110, 1000, 0), "
        "(5, 'Notre-Dame de Paris', 1, 2, 1831, '', '', '', 1, 'Roman', 'français', 10, 1010, 8, 0)",
    };
    for (const char* statement : statements)
        exec_on_file(path, QString::fromUtf8(statement));
}

void make_deeply_damaged_base(const QString& path)
{
    make_sample_base(path);
    // Ids 100 to 2000 make 1,901 books. Each note is 300 random bytes in hex, 600 characters, so
    // the notes alone take over 1.1 MB and spread the table over many pages.
    exec_on_file(path, QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 100 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                                      "INSERT INTO livres (id, titre, note) SELECT i, 'Livre ' || i, hex(randomblob(300)) FROM n"));
    for (const QString& index : query_file(path, QStringLiteral("SELECT name FROM sqlite_master WHERE name LIKE 'folian%'")))
        exec_on_file(path, QStringLiteral("DROP INDEX %1").arg(index));
    // VACUUM rewrites the file without the free pages the dropped indexes left, so the overwrite
    // below does not land on one of those.
    exec_on_file(path, QStringLiteral("VACUUM"));
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return;
    const qint64 pages = file.size() / 4096;
    // The division comes before the multiplication so that the offset falls on a multiple of 4096:
    // with 300 blocks, block 200 is overwritten, at byte 819200.
    file.seek((pages * 2 / 3) * 4096);
    file.write(QByteArray(4096, char(0xA5)));
}
