#pragma once

#include <QSettings>

// The per-user settings of the tools (loan length, ISBN sources…); never a base's own data.
// Tests turn on QStandardPaths' test mode, so they never touch the user's own settings.
QSettings user_settings();
