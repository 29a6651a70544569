/*
 * Appends texts to a column and copies them out: n rows need n + 1 starts, the first being 0.
 */
#include "catalogue/id_rows.h"

void TextColumn::append_utf8(QByteArrayView text)
{
    if (starts.isEmpty())
        starts.append(0);
    bytes.append(text);
    starts.append(int(bytes.size()));
}

QStringList TextColumn::to_list() const
{
    QStringList list;
    list.reserve(size());
    for (qsizetype row = 0; row < size(); ++row)
        list.append(at(row));
    return list;
}
