/*
 * Keeps a short history of arrivals per base in the user settings, as lists of five strings.
 * Remembering one reads the stored history, puts the new arrival in front and writes the whole
 * list back.
 */
#include "catalogue/arrivals.h"

#include "catalogue/base.h"
#include "platform/plurals.h"
#include "platform/user_settings.h"

#include <QCryptographicHash>

namespace {

constexpr int kept_arrivals = 20;

// The key depends on the base's path, so a base moved elsewhere starts with an empty history.
QString arrivals_key()
{
    const QByteArray base = QCryptographicHash::hash(current_base().path.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return QStringLiteral("arrivees/%1").arg(QString::fromLatin1(base));
}

// The order must match the indexes read in recent_arrivals, where the label is field 4.
QStringList arrival_fields(const Arrival& a)
{
    return {a.when.toString(Qt::ISODate), QString::number(a.first_book), QString::number(a.last_book), QString::number(a.books), a.label};
}

} // namespace

QString arrival_text(const Arrival& a)
{
    return QStringLiteral("%1, %2 (%3)")
        .arg(a.when.toString(QStringLiteral("dd/MM/yyyy HH:mm")), a.label, counted(a.books, QStringLiteral("livre"), QStringLiteral("livres")));
}

std::vector<Arrival> recent_arrivals()
{
    std::vector<Arrival> arrivals;
    for (const QVariant& value : user_settings().value(arrivals_key()).toList()) {
        const QStringList f = value.toStringList();
        if (f.size() != 5)
            continue;
        arrivals.push_back({QDateTime::fromString(f.at(0), Qt::ISODate), f.at(4), f.at(1).toLongLong(), f.at(2).toLongLong(), f.at(3).toInt()});
    }
    return arrivals;
}

void remember_arrival(const Arrival& arrival)
{
    // The new arrival takes one of the 20 places, so at most 19 earlier ones follow and the oldest
    // drops out.
    QVariantList kept{arrival_fields(arrival)};
    for (const Arrival& earlier : recent_arrivals())
        if (kept.size() < kept_arrivals)
            kept << arrival_fields(earlier);
    user_settings().setValue(arrivals_key(), kept);
}
