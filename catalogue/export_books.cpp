#include "catalogue/export_books.h"
#include "platform/system_errors.h"
#include <cerrno>

#include "catalogue/cards.h"
#include "catalogue/import_formats.h"
#include "catalogue/long_date.h"
#include "catalogue/query.h"

#include <QDir>
#include <QSaveFile>
#include <QSqlError>
#include <QSet>

namespace {

// Appends a field, quoted only when it holds the separator, a quote or a line break. A value
// that a spreadsheet would take for a formula (=, +, -, @, a tab or a carriage return first)
// gets an apostrophe before it, as spreadsheet-safe exporters write it; our import takes it off.
void append_csv_field(QString& line, const QString& raw, QChar separator)
{
    const QString value = looks_like_formula(raw) ? QLatin1Char('\'') + raw : raw;
    bool plain = true;
    for (const QChar c : value)
        if (c == separator || c == u'"' || c == u'\n' || c == u'\r') {
            plain = false;
            break;
        }
    if (plain) {
        line.append(value);
        return;
    }
    line.append(u'"');
    for (const QChar c : value) {
        if (c == u'"')
            line.append(u'"');
        line.append(c);
    }
    line.append(u'"');
}

QByteArray csv_line(const QStringList& fields, QChar separator)
{
    QString line;
    line.reserve(256);
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i)
            line.append(separator);
        append_csv_field(line, fields.at(i), separator);
    }
    line.append(QStringLiteral("\r\n"));
    return line.toUtf8();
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

// One statement for every column, read in the order of the file (what the disk serves fastest).
const QString export_statement = QStringLiteral(
    "SELECT livres.id, livres.titre, auteur.nom, auteur.prenom, co.nom, co.prenom, editeur.nomediteur, livres.sortie, "
    "livres.isbn, suite.type, suite.langue, categories.nomcate, souscategorie.nomsouscat, rangement.nom, livres.resume, "
    "livres.note, %1, suite.souscategorie, suite.classement ") + QLatin1String(books_with_their_names);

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
    // One value for each of `goodreads_headers`, in their order; the ISBN as digits alone, no formula.
    return {q.value(0).toString(),                                 // Book Id
            q.value(1).toString(),                                 // Title
            person(q.value(2).toString(), q.value(3).toString(), false), // Author
            person(q.value(2).toString(), q.value(3).toString(), true),  // Author l-f
            person(q.value(4).toString(), q.value(5).toString(), false), // Additional Authors
            isbn13 ? QString() : digits,                           // ISBN
            isbn13 ? digits : QString(),                           // ISBN13
            QStringLiteral("0"),                                   // My Rating
            QString(),                                             // Average Rating
            q.value(6).toString(),                                 // Publisher
            q.value(9).toString(),                                 // Binding
            QString(),                                             // Number of Pages
            year,                                                  // Year Published
            year,                                                  // Original Publication Year
            QString(),                                             // Date Read
            QString(),                                             // Date Added
            QString(),                                             // Bookshelves
            QString(),                                             // Bookshelves with positions
            QStringLiteral("to-read"),                             // Exclusive Shelf
            QString(),                                             // My Review
            QString(),                                             // Spoiler
            q.value(15).toString(),                                // Private Notes
            QStringLiteral("0"),                                   // Read Count
            QStringLiteral("1")};                                  // Owned Copies
}

} // namespace

const char* const french_export_headers[16] = {"Référence", "Titre", "Auteur", "Co-auteur", "Éditeur", "Année", "ISBN", "Type",
                                               "Langue", "Catégorie", "Sous-catégorie", "Rangement", "Résumé", "Notes",
                                               "Prêté à", "Prêté depuis"};

ExportOutcome export_books(const QString& path, ExportLayout layout, const std::optional<std::vector<qint64>>& book_ids)
{
    ExportOutcome outcome;
    const bool with_loans = single_value(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name='pret'")).toInt() > 0;
    const QString statement = export_statement.arg(QLatin1String(with_loans ? open_loan_columns : "NULL, NULL"));
    QSqlQuery query;
    if (!run_query(query, statement)) {
        outcome.failure = ExportOutcome::base_unread;
        outcome.reason = reason_of(query.lastError());
        outcome.base_held = held_by_another_program(query.lastError());
        return outcome;
    }
    QSet<qint64> wanted;
    if (book_ids)
        wanted = QSet<qint64>(book_ids->begin(), book_ids->end());
    const QChar separator = layout == ExportLayout::french ? QChar(u';') : QChar(u',');
    // Lines are sorted by title in memory: asking SQLite for that order would read the base out of order.
    struct Line {
        QString title;
        qint64 id;
        QByteArray bytes;
    };
    std::vector<Line> lines;
    while (query.next()) {
        const qint64 id = query.value(0).toLongLong();
        if (book_ids && !wanted.contains(id))
            continue;
        const QStringList fields = layout == ExportLayout::french ? french_row(query) : goodreads_row(query);
        // A row of another length than its header would shift every later column.
        Q_ASSERT(fields.size() == (layout == ExportLayout::french ? qsizetype(std::size(french_export_headers)) : goodreads_headers.size()));
        lines.push_back({query.value(1).toString(), id, csv_line(fields, separator)});
    }
    // A step that failed (a damaged page) ends the rows as the last would: the file is not written.
    if (query.lastError().isValid()) {
        outcome.failure = ExportOutcome::base_unread;
        outcome.reason = reason_of(query.lastError());
        outcome.base_held = held_by_another_program(query.lastError());
        return outcome;
    }
    std::sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) {
        const int order = QString::compare(a.title, b.title);
        return order != 0 ? order < 0 : a.id < b.id;
    });

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        outcome.failure = ExportOutcome::file_unwritten;
        outcome.reason = file_write_reason(path, errno, file.errorString());
        return outcome;
    }
    QStringList headers;
    if (layout == ExportLayout::french)
        for (const char* name : french_export_headers)
            headers.append(QString::fromUtf8(name));
    else
        headers = goodreads_headers;
    // Every write is checked, and the file flushed before it takes the export's name: a short
    // write (a full disk) must leave the previous export as it was, never a cut one.
    bool written = file.write(QByteArrayLiteral("\xEF\xBB\xBF") + csv_line(headers, separator)) > 0;
    for (size_t i = 0; written && i < lines.size(); ++i)
        written = file.write(lines[i].bytes) == lines[i].bytes.size();
    written = written && file.flush();
    const int write_error = errno;
    if (!written || !file.commit()) {
        outcome.failure = ExportOutcome::file_unwritten;
        outcome.reason = file_write_reason(path, written ? errno : write_error, file.errorString());
        file.cancelWriting();
        return outcome;
    }
    outcome.books = int(lines.size());
    outcome.done = true;
    return outcome;
}

QString export_failure_text(const ExportOutcome& outcome, const QString& path)
{
    if (outcome.failure == ExportOutcome::base_unread)
        return QStringLiteral("Rien n'a été exporté : la base n'a pas pu être lue jusqu'au bout. %1").arg(outcome.reason);
    return QStringLiteral("L'export n'a pas pu être écrit dans %1 : %2").arg(QDir::toNativeSeparators(path), outcome.reason);
}
