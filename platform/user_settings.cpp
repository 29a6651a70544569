#include "platform/user_settings.h"

QSettings user_settings() { return QSettings(QStringLiteral("Folian Tome"), QStringLiteral("Folian Tome")); }
