/*
 * Builds SQLite book catalogues with repeatable pseudo-random rows and keeps them on disk for
 * later runs. generated_base returns a base of the same sizes at once if it exists; otherwise the
 * schema is created in a side file, filled over a connection of its own, then renamed into place.
 * The remaining functions give the folders to work in, and open or create a base, stopping the
 * program when that fails.
 */
#include "bench/base_generator.h"

#include <QDir>
#include <QTemporaryDir>

#include "catalogue/base.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>

namespace {

const QStringList words = {
    QStringLiteral("nuit"),   QStringLiteral("jardin"), QStringLiteral("mer"),    QStringLiteral("été"),
    QStringLiteral("ombre"),  QStringLiteral("lumière"), QStringLiteral("voyage"), QStringLiteral("maison"),
    QStringLiteral("hiver"),  QStringLiteral("rêve"),   QStringLiteral("ville"),  QStringLiteral("histoire"),
    QStringLiteral("secret"), QStringLiteral("chemin"), QStringLiteral("temps"),  QStringLiteral("mémoire"),
};

// Needs a count of at least 1, since the first word is capitalised in place. Words may repeat, and
// the draws advance the caller's generator, so another count changes what later rows get.
QString phrase(QRandomGenerator& random, int count)
{
    QStringList parts;
    for (int i = 0; i < count; ++i)
        parts << words[random.bounded(words.size())];
    parts.first()[0] = parts.first()[0].toUpper();
    return parts.join(QLatin1Char(' '));
}

void exec(QSqlDatabase& db, const QString& statement)
{
    QSqlQuery query(db);
    query.exec(statement);
}

void fill(const QString& path, int books, int cover_bytes)
{
    // The fixed seed makes two runs with the same arguments draw the same values; adding or moving
    // a draw changes those after it.
    QRandomGenerator random(20261216);
    // Integer division: 1000 books give 300 authors and 50 publishers. One book would give 0 of
    // both, hence the minimum of 1, which keeps the ranges drawn from below non-empty.
    const int authors = std::max(1, books * 3 / 10);
    const int publishers = std::max(1, books * 5 / 100);
    const QString name = QStringLiteral("generator");
    {
        // The block ends the life of `db` and `insert` before removeDatabase, as Qt requires: a
        // connection still held there counts as in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.open();
        exec(db, QStringLiteral("PRAGMA journal_mode=OFF"));
        exec(db, QStringLiteral("PRAGMA synchronous=OFF"));
        db.transaction();
        QSqlQuery insert(db);
        for (int c = 10; c <= 108; ++c) {
            exec(db, QStringLiteral("INSERT INTO categories VALUES (%1, 'CATEGORIE %1')").arg(c));
            // Ids join both numbers: category 50 gets 5010, 5011 and 5012. The books below compute
            // theirs by the same rule.
            for (int s = 10; s <= 12; ++s)
                exec(db, QStringLiteral("INSERT INTO souscategorie VALUES (%1, 'sous %1', %2, %3)").arg(c * 100 + s).arg(s).arg(c));
        }
        for (int p = 1; p <= 50; ++p)
            exec(db, QStringLiteral("INSERT INTO rangement VALUES (%1, 'Étagère %1')").arg(p));
        insert.prepare(QStringLiteral("INSERT INTO auteur (id, nom, prenom, naissance, mort, notes, lieudenaissance, "
                                      "nationalite, biographie) VALUES (?, ?, ?, '12/05/1950', '', '', 'Lyon', "
                                      "'française', ?)"));
        for (int a = 1; a <= authors; ++a) {
            insert.addBindValue(a);
            insert.addBindValue(phrase(random, 1) + QString::number(a));
            insert.addBindValue(phrase(random, 1));
            insert.addBindValue(phrase(random, 30));
            insert.exec();
        }
        insert.prepare(QStringLiteral("INSERT INTO editeur (id, nomediteur, adresse1, codepostal, ville, annefondation) "
                                      "VALUES (?, ?, '1 rue des Livres', 75001, 'Paris', 1950)"));
        for (int p = 1; p <= publishers; ++p) {
            insert.addBindValue(p);
            insert.addBindValue(QStringLiteral("Éditions ") + phrase(random, 1) + QString::number(p));
            insert.exec();
        }
        QByteArray cover(cover_bytes, Qt::Uninitialized);
        for (int i = 0; i < cover_bytes; ++i)
            cover[i] = static_cast<char>(random.bounded(256));
        insert.prepare(QStringLiteral("INSERT INTO livres (id, titre, auteur, edition, sortie, isbn, note, resume, image, "
                                      "rangement, type, langue, categorie, souscategorie, classement, coauteur) "
                                      "VALUES (?, ?, ?, ?, 1990, '978-2-07-000000-0', '', ?, ?, ?, 'Roman', "
                                      "'français', ?, ?, ?, ?)"));
        for (int b = 1; b <= books; ++b) {
            // 0 to 98 plus 10 gives 10 to 108, the categories inserted above.
            const int category = 10 + random.bounded(99);
            insert.addBindValue(b);
            insert.addBindValue(phrase(random, 3));
            insert.addBindValue(1 + random.bounded(authors));
            insert.addBindValue(1 + random.bounded(publishers));
            insert.addBindValue(phrase(random, 20));
            // Size 0 binds NULL rather than an empty blob.
            insert.addBindValue(cover_bytes > 0 ? QVariant(cover) : QVariant(QMetaType(QMetaType::QByteArray)));
            insert.addBindValue(1 + random.bounded(50));
            insert.addBindValue(category);
            insert.addBindValue(category * 100 + 10 + random.bounded(3));
            insert.addBindValue(b);
            // About one book in ten gets a co-author; 0 matches no author, as their ids start at
            // 1.
            insert.addBindValue(random.bounded(10) == 0 ? 1 + random.bounded(authors) : 0);
            insert.exec();
        }
        insert.prepare(QStringLiteral("INSERT INTO pret (pretidlivre, pretnom, pretdateA, pretdateB, pretdateC) "
                                      "VALUES (?, ?, 1356000000, ?, 1356000000)"));
        for (int b = 1; b <= books; b += 20) {
            insert.addBindValue(b);
            insert.addBindValue(phrase(random, 1));
            // Books 1, 41 and 81 have an end date; 21, 61 and 101 get NULL, the mark of a loan
            // still open.
            insert.addBindValue(b % 40 == 1 ? QVariant(1357000000) : QVariant(QMetaType(QMetaType::LongLong)));
            insert.exec();
        }
        db.commit();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

} // namespace

QString generated_base(const QString& folder, int books, int cover_bytes)
{
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(QStringLiteral("bench-%1-%2.mir").arg(books).arg(cover_bytes));
    // The name carries just the two sizes, so a change to fill takes effect once the old files are
    // deleted.
    if (QFile::exists(path))
        return path;
    const QString partial = path + QStringLiteral(".part");
    QFile::remove(partial);
    if (!create_base_file(partial))
        qFatal("cannot create %s", qPrintable(partial));
    fill(partial, books, cover_bytes);
    // Renaming last means that a run interrupted while filling leaves a .part file, which the next
    // run removes, and not a half-filled base under the final name.
    QFile::rename(partial, path);
    return path;
}

QString bench_folder()
{
    const QByteArray configured = qgetenv("FOLIAN_BENCH_BASES");
    return configured.isEmpty() ? QDir::temp().filePath(QStringLiteral("folian-bench")) : QString::fromLocal8Bit(configured);
}

QTemporaryDir& work_folder()
{
    static QTemporaryDir work;
    return work;
}

void open_bench_base(const QString& path)
{
    if (!open_current_base(path))
        qFatal("cannot open %s", qPrintable(path));
}

void create_bench_base(const QString& path)
{
    if (!create_base_file(path))
        qFatal("cannot create %s", qPrintable(path));
}
