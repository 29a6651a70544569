/*
 * Sorts the non-blank lines of a text into ISBNs and other lines, then judges from the tallies
 * whether the whole is a list. Reading from a file adds checks and decoding before the same parse.
 */
#include "formats/isbn_lists.h"

#include "catalogue/isbn.h"
#include "formats/csv_reader.h"
#include "formats/import_formats.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

IsbnList read_isbn_list(const QString& text)
{
    // The capture takes 9 to 21 characters, so "978-2-07-036822-8" (17) fits; spaces it swallows
    // at the end are trimmed on storing.
    static const QRegularExpression first_field(QStringLiteral("^\\s*\"?([0-9Xx][0-9Xx\\- ]{8,20})\"?\\s*(?:[,;\\t].*)?$"));
    IsbnList list;
    int data_lines = 0;
    int line = 0;
    bool first = true;
    for (const QStringView row : QStringView(text).split(u'\n')) {
        ++line;
        QString trimmed = row.trimmed().toString(); // a CR of CRLF included
        if (line == 1 && trimmed.startsWith(QChar(0xFEFF)))
            trimmed = trimmed.mid(1).trimmed();
        if (trimmed.isEmpty())
            continue;
        // The first non-blank line clears the flag, header or not, so a later "Jean" is never
        // taken for an "ean" header.
        const bool header = std::exchange(first, false)
            && (trimmed.contains(QStringLiteral("isbn"), Qt::CaseInsensitive) || trimmed.contains(QStringLiteral("ean"), Qt::CaseInsensitive));
        if (header)
            continue;
        ++data_lines;
        QRegularExpressionMatch match = first_field.match(trimmed);
        // Nine characters or a dozen are no ISBN however they are spaced: only 10 or 13 are.
        if (match.hasMatch() && isbn13_form(match.captured(1)).isEmpty())
            match = {};
        if (match.hasMatch() && list.lines.size() >= size_t(largest_isbn_list))
            ++list.left_out;
        else if (match.hasMatch())
            list.lines.push_back({line, match.captured(1).trimmed()});
        else
            list.not_isbns.push_back({line, trimmed});
    }
    // ISBNs over the limit count too, or a very long list would be refused. With 6 data lines, 3
    // ISBNs pass (6 < 6 is false) and 2 do not.
    if ((list.lines.size() + size_t(list.left_out)) * 2 < size_t(data_lines))
        return {};
    return list;
}

IsbnList read_isbn_list_file(const QString& path)
{
    const QFileInfo info(path);
    QFile file(path);
    if (!info.isFile() || info.size() > largest_import_file || !file.open(QIODevice::ReadOnly))
        return {};
    return read_isbn_list(decode_text_file(file.read(largest_import_file)));
}
