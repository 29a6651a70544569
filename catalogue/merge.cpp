/*
 * Fills a template once per row and returns the copies end to end as UTF-8. The file reader only
 * gathers lines; lines already in memory join the same path, where each placeholder gives way to
 * an escaped value.
 */
#include "catalogue/merge.h"

#include <QFile>

QString escape_html(const QString& value)
{
    // The apostrophe goes second: done first, the & of &#39; would be escaped again.
    QString escaped = value.toHtmlEscaped();
    return escaped.replace(QLatin1Char('\''), QStringLiteral("&#39;"));
}

QString fill_line(const QString& line, const QStringList& placeholders, const QStringList& values)
{
    QString filled = line;
    // A row shorter than the placeholders blanks the missing ones.
    for (qsizetype column = 0; column < placeholders.size(); ++column)
        filled.replace(placeholders[column], escape_html(values.value(column)));
    return filled;
}

std::optional<QByteArray> merge_template(const QString& template_path, const QStringList& placeholders,
                          const QList<QStringList>& rows, bool card, const MergeProgress& progress)
{
    // Read once: every copy is made from the same lines.
    QFile file(template_path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QStringList lines;
    while (!file.atEnd()) {
        QByteArray line = file.readLine();
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        lines << QString::fromUtf8(line);
    }
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return merge_lines(lines, placeholders, rows, card, progress);
}

QByteArray merge_lines(const QStringList& lines, const QStringList& placeholders, const QList<QStringList>& rows, bool card,
                       const MergeProgress& progress)
{
    QByteArray output;
    int done = 0;
    for (const QStringList& values : rows) {
        // Called before each row is filled, with 0 first. A stop drops the copies already made and
        // returns an empty array, as for no row.
        if (progress && !progress(done++))
            return {};
        for (const QString& line : lines)
            output += fill_line(line, placeholders, values).toUtf8();
        if (card)
            output += page_break_marker.toUtf8();
    }
    return output;
}

// Consumes the line: a later read starts at the second.
bool first_line_declares_xml(QIODevice& document)
{
    return QString::fromUtf8(document.readLine()).contains(QStringLiteral("?xml version="));
}
