#include "platform/screen.h"

#include <QGuiApplication>
#include <QScreen>

namespace {
std::optional<QSize> fixed_size;
}

QSize first_screen_size()
{
    if (fixed_size)
        return *fixed_size;
    const auto screens = QGuiApplication::screens();
    return screens.isEmpty() ? QSize() : screens.first()->size();
}

void set_screen_size_for_tests(std::optional<QSize> size) { fixed_size = size; }
