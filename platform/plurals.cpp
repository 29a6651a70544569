/*
 * The plural starts at 2 and at -2; -1 stays singular.
 */
#include "platform/plurals.h"

QString counted(qint64 count, const QString& singular, const QString& plural)
{
    return QString::number(count) + u' ' + (count > 1 || count < -1 ? plural : singular);
}
