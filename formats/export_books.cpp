#include "formats/export_books.h"
#include "platform/system_errors.h"
#include <cerrno>

#include "catalogue/cards.h"
#include "catalogue/export_rows.h"
#include "catalogue/long_date.h"
#include "formats/import_formats.h"

#include <QDir>
#include <QSaveFile>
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

QStringList french_row(const ExportedBook& b)
{
    const QString since = b.lent_since ? date_number_text(*b.lent_since) : QString();
    return {book_reference(b.souscategorie_id, b.classement), b.titre, person(b.nom, b.prenom, true),
            person(b.co_nom, b.co_prenom, true), b.editeur, b.sortie, b.isbn, b.type, b.langue, b.categorie,
            b.souscategorie, b.rangement, b.resume, b.note, b.borrower, since};
}

QStringList goodreads_row(const ExportedBook& b)
{
    QString digits;
    for (const QChar c : b.isbn)
        if (c.isDigit() || c == u'X' || c == u'x')
            digits.append(c);
    const bool isbn13 = digits.size() == 13;
    const QString year = b.sortie;
    // One value for each of `goodreads_headers`, in their order; the ISBN as digits alone, no formula.
    return {QString::number(b.id),              // Book Id
            b.titre,                            // Title
            person(b.nom, b.prenom, false),     // Author
            person(b.nom, b.prenom, true),      // Author l-f
            person(b.co_nom, b.co_prenom, false), // Additional Authors
            isbn13 ? QString() : digits,        // ISBN
            isbn13 ? digits : QString(),        // ISBN13
            QStringLiteral("0"),                // My Rating
            QString(),                          // Average Rating
            b.editeur,                          // Publisher
            b.type,                             // Binding
            QString(),                          // Number of Pages
            year,                               // Year Published
            year,                               // Original Publication Year
            QString(),                          // Date Read
            QString(),                          // Date Added
            QString(),                          // Bookshelves
            QString(),                          // Bookshelves with positions
            QStringLiteral("to-read"),          // Exclusive Shelf
            QString(),                          // My Review
            QString(),                          // Spoiler
            b.note,                             // Private Notes
            QStringLiteral("0"),                // Read Count
            QStringLiteral("1")};               // Owned Copies
}

} // namespace

const char* const french_export_headers[16] = {"Référence", "Titre", "Auteur", "Co-auteur", "Éditeur", "Année", "ISBN", "Type",
                                               "Langue", "Catégorie", "Sous-catégorie", "Rangement", "Résumé", "Notes",
                                               "Prêté à", "Prêté depuis"};

ExportOutcome export_books(const QString& path, ExportLayout layout, const std::optional<std::vector<qint64>>& book_ids)
{
    ExportOutcome outcome;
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
    const ExportRead read = read_books_for_export([&](const ExportedBook& book) {
        if (book_ids && !wanted.contains(book.id))
            return;
        const QStringList fields = layout == ExportLayout::french ? french_row(book) : goodreads_row(book);
        // A row of another length than its header would shift every later column.
        Q_ASSERT(fields.size() == (layout == ExportLayout::french ? qsizetype(std::size(french_export_headers)) : goodreads_headers.size()));
        lines.push_back({book.titre, book.id, csv_line(fields, separator)});
    });
    // Not read to its end (a damaged page): the file is not written.
    if (!read.done) {
        outcome.failure = ExportOutcome::base_unread;
        outcome.reason = read.reason;
        outcome.base_held = read.held;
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
