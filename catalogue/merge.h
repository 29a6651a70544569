#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QIODevice;

// The page-break marker written after each copy of a card.
inline const QString page_break_marker = QStringLiteral("<div style='page-Break-before:always;'>");

// & < > " and ' as entities: catalogue values are shown as typed, never run as markup.
QString escape_html(const QString& value);

// Fills one template line: each placeholder, in column order, is replaced by the row's
// (escaped) value, on the line as left by the previous replacements.
QString fill_line(const QString& line, const QStringList& placeholders, const QStringList& values);

// The filled document: the template once per row, its lines joined with nothing between
// them, and after each copy the page-break marker when `card` is true. A template that
// cannot be read gives no document at all (an empty one is a merge of no row).
// `progress`, when given, is told each row done and stops the merge by returning false.
using MergeProgress = std::function<bool(int rows_done)>;
std::optional<QByteArray> merge_template(const QString& template_path, const QStringList& placeholders,
                          const QList<QStringList>& rows, bool card, const MergeProgress& progress = {});
// The same from the template's lines, already read.
QByteArray merge_lines(const QStringList& lines, const QStringList& placeholders, const QList<QStringList>& rows, bool card,
                       const MergeProgress& progress = {});

// A document the user chooses must declare itself XML on its first line.
bool first_line_declares_xml(QIODevice& document);
