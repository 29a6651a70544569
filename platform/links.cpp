/*
 * Sends links to the chosen opener when there is one, else to the desktop.
 */
#include "platform/links.h"

#include <QDesktopServices>

namespace {
std::function<bool(const QUrl&)>& opener()
{
    // Built at first use, so it is ready however early a caller comes.
    static std::function<bool(const QUrl&)> chosen;
    return chosen;
}
} // namespace

bool open_link(const QUrl& link) { return opener() ? opener()(link) : QDesktopServices::openUrl(link); }

void set_link_opener(std::function<bool(const QUrl&)> chosen) { opener() = std::move(chosen); }
