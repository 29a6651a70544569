#pragma once

#include <QUrl>
#include <functional>

// Opens a link with the desktop's own handler: "mailto:" in the user's mail program. False when
// nothing could open it. Tests put an opener of their own that records the links.
bool open_link(const QUrl& link);
// An empty opener puts the desktop's back.
void set_link_opener(std::function<bool(const QUrl&)> opener);
