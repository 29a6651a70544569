#include "catalogue/export_books.h"

#include "catalogue/cards.h"
#include "catalogue/long_date.h"
#include "catalogue/query.h"

#include <QSaveFile>
#include <QSqlError>
#include <QSet>

namespace {

QString csv_field(const QString& value, QChar separator)
{
    if (!value.contains(separator) && !value.contains(u'"') && !value.contains(u'\n') && !value.contains(u'\r'))
        return value;
    QString quoted = value;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

QString csv_line(const QStringList& fields, QChar separator)
{
    QString line;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i)
            line.append(separator);
        line.append(csv_field(fields.at(i), separator));
    }
    line.append(QStringLiteral("\r\n"));
    return line;
}

QString person(const QString& nom, const QString& prenom, bool last_first)
{
    if (prenom.isEmpty())
        return nom;
    return last_first ? nom + QStringLiteral(", ") + prenom : prenom + u' ' + nom;
}

const QStringList goodreads_headers = {
    QStringLiteral("Book Id"), QStringLiteral("Title"), QStringLiteral("Author"), QStringLiteral("Author l-f"),
    QStringLiteral("Additional Authors"), QStringLiteral("ISBN"), QStringLiteral("ISBN13"), QStringLiteral("My Rating"),
    QStringLiteral("Average Rating"), QStringLiteral("Publisher"), QStringLiteral("Binding"), QStringLiteral("Number of Pages"),
    QStringLiteral("Year Published"), QStringLiteral("Original Publication Year"), QStringLiteral("Date Read"),
    QStringLiteral("Date Added"), QStringLiteral("Bookshelves"), QStringLiteral("Bookshelves with positions"),
    QStringLiteral("Exclusive Shelf"), QStringLiteral("My Review"), QStringLiteral("Spoiler"), QStringLiteral("Private Notes"),
    QStringLiteral("Read Count"), QStringLiteral("Owned Copies")};

// One statement for every column; the columns stored after the cover come from the index that
// holds them, so the covers are never read.
const char* const export_statement =
    "SELECT livres.id, livres.titre, auteur.nom, auteur.prenom, co.nom, co.prenom, editeur.nomediteur, livres.sortie, "
    "livres.isbn, suite.type, suite.langue, categories.nomcate, souscategorie.nomsouscat, rangement.nom, livres.resume, "
    "livres.note, pret.pretnom, pret.pretdateA, suite.souscategorie, suite.classement "
    "FROM livres INNER JOIN livres AS suite INDEXED BY folian_livres_suite ON suite.id = livres.id "
    "LEFT JOIN auteur ON auteur.id = livres.auteur LEFT JOIN auteur AS co ON co.id = suite.coauteur "
    "LEFT JOIN editeur ON editeur.id = livres.edition LEFT JOIN categories ON categories.idc = suite.categorie "
    "LEFT JOIN souscategorie ON souscategorie.idsc = suite.souscategorie "
    "LEFT JOIN rangement ON rangement.id = suite.rangement "
    "LEFT JOIN pret ON pret.pretidlivre = livres.id AND pret.pretdateB IS NULL "
    "GROUP BY livres.id ORDER BY livres.titre, livres.id";

QStringList french_row(const QSqlQuery& q)
{
    const QString since = q.value(17).isNull() ? QString() : date_number_text(q.value(17).toLongLong());
    return {book_reference(q.value(18).toLongLong(), q.value(19).toLongLong()), q.value(1).toString(), person(q.value(2).toString(), q.value(3).toString(), true),
            person(q.value(4).toString(), q.value(5).toString(), true), q.value(6).toString(), q.value(7).toString(),
            q.value(8).toString(), q.value(9).toString(), q.value(10).toString(), q.value(11).toString(),
            q.value(12).toString(), q.value(13).toString(), q.value(14).toString(), q.value(15).toString(),
            q.value(16).toString(), since};
}

QStringList goodreads_row(const QSqlQuery& q)
{
    const QString isbn = q.value(8).toString();
    QString digits;
    for (const QChar c : isbn)
        if (c.isDigit() || c == u'X' || c == u'x')
            digits.append(c);
    const bool isbn13 = digits.size() == 13;
    const QString year = q.value(7).toString();
    return {q.value(0).toString(), q.value(1).toString(), person(q.value(2).toString(), q.value(3).toString(), false),
            person(q.value(2).toString(), q.value(3).toString(), true), person(q.value(4).toString(), q.value(5).toString(), false),
            isbn13 || digits.isEmpty() ? QString() : QStringLiteral("=\"%1\"").arg(digits),
            isbn13 ? QStringLiteral("=\"%1\"").arg(digits) : QString(), QStringLiteral("0"), QString(), q.value(6).toString(),
            q.value(9).toString(), QString(), year, year, QString(), QString(), QString(), QString(), QStringLiteral("to-read"),
            QString(), QString(), q.value(15).toString(), QStringLiteral("0"), QStringLiteral("1")};
}

} // namespace

const char* const french_export_headers[16] = {"Référence", "Titre", "Auteur", "Co-auteur", "Éditeur", "Année", "ISBN", "Type",
                                               "Langue", "Catégorie", "Sous-catégorie", "Rangement", "Résumé", "Notes",
                                               "Prêté à", "Prêté depuis"};

ExportOutcome export_books(const QString& path, ExportLayout layout, const std::optional<std::vector<qint64>>& book_ids)
{
    ExportOutcome outcome;
    const bool pret = single_value(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name='pret'")).toInt() > 0;
    QString statement = QString::fromLatin1(export_statement);
    if (!pret)
        statement.replace(QStringLiteral("pret.pretnom, pret.pretdateA"), QStringLiteral("NULL, NULL"))
            .replace(QStringLiteral("LEFT JOIN pret ON pret.pretidlivre = livres.id AND pret.pretdateB IS NULL"), QString());
    QSqlQuery query;
    if (!run_query(query, statement)) {
        outcome.reason = reason_of(query.lastError());
        return outcome;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        outcome.reason = file.errorString();
        return outcome;
    }
    const QChar separator = layout == ExportLayout::french ? QChar(u';') : QChar(u',');
    QStringList headers;
    if (layout == ExportLayout::french)
        for (const char* name : french_export_headers)
            headers.append(QString::fromUtf8(name));
    else
        headers = goodreads_headers;
    QByteArray bytes = QByteArrayLiteral("\xEF\xBB\xBF") + csv_line(headers, separator).toUtf8();
    QSet<qint64> wanted;
    if (book_ids)
        wanted = QSet<qint64>(book_ids->begin(), book_ids->end());
    while (query.next()) {
        if (book_ids && !wanted.contains(query.value(0).toLongLong()))
            continue;
        bytes += csv_line(layout == ExportLayout::french ? french_row(query) : goodreads_row(query), separator).toUtf8();
        ++outcome.books;
        if (bytes.size() > (1 << 20)) {
            file.write(bytes);
            bytes.clear();
        }
    }
    file.write(bytes);
    if (!file.commit()) {
        outcome.reason = file.errorString();
        outcome.books = 0;
        return outcome;
    }
    outcome.done = true;
    return outcome;
}
