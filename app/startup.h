#pragma once

#include "options/base_switching.h"

#include <QSize>

enum class [[nodiscard]] StartOutcome { running, ended };

// Steps of start-up up to the event loop. `ended` means the program must stop
// (a cancelled first-start requester, a failed base creation, a screen too small);
// the caller then runs the shutdown.
StartOutcome start_application();
// The one shutdown, for every way out.
void shutdown_application();
// Start-up, event loop, shutdown.
int run();

// Any window's close request ends the event loop.
void request_end_of_program();

bool screen_large_enough(const QSize& screen);
bool screen_takes_large_window(const QSize& screen);

namespace startup_messages {
inline const QString small_screen_title = QStringLiteral("Folian Tome:ifo");
inline const QString small_screen = QStringLiteral(
    "Vous devez avoir une configuration d'écran d'au moins 850/750 pour faire fonctionner Folian. Désolé...");
} // namespace startup_messages
