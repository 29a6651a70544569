#include "platform/user_settings.h"

#include <QCoreApplication>
#include <QStandardPaths>

QSettings user_settings()
{
    // Each test program keeps a settings file of its own (its main gives it an organisation of its
    // name), so that programs run side by side never read what another wrote.
    if (QStandardPaths::isTestModeEnabled() && !QCoreApplication::organizationName().isEmpty())
        return QSettings(QCoreApplication::organizationName(), QStringLiteral("Folian Tome"));
    return QSettings(QStringLiteral("Folian Tome"), QStringLiteral("Folian Tome"));
}
