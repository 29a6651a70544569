// The merge of a template with rows: any template and values; values never add markup.
#include "catalogue/merge.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Input: template, then values, separated by NUL bytes.
    const QList<QByteArray> parts = QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)).split('\0');
    const QStringList lines = QString::fromUtf8(parts.value(0)).split(QLatin1Char('\n'));
    const QStringList placeholders = {QStringLiteral("#a#"), QStringLiteral("#b#"), QStringLiteral("#livres_titre#")};
    QStringList values;
    for (qsizetype i = 1; i < parts.size() && values.size() < 3; ++i)
        values << QString::fromUtf8(parts[i]);
    const QByteArray merged = merge_lines(lines, placeholders, {values, values}, true);
    // Markup in the output comes from the template only.
    const QByteArray template_bytes = lines.join(QString()).toUtf8();
    if (!template_bytes.contains('<') && merged.count('<') != 2 * page_break_marker.count(QLatin1Char('<')))
        std::abort();
    return 0;
}
