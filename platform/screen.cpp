/*
 * Answers from the sizes fixed by tests, else from the first screen Qt lists; with no screen the
 * result is an empty size or area.
 */
#include "platform/screen.h"

#include <QGuiApplication>
#include <QScreen>

namespace {
std::optional<QSize> fixed_size;
std::optional<QRect> fixed_area;
}

QSize first_screen_size()
{
    if (fixed_size)
        return *fixed_size;
    const auto screens = QGuiApplication::screens();
    return screens.isEmpty() ? QSize() : screens.first()->size();
}

void set_screen_size_for_tests(std::optional<QSize> size) { fixed_size = size; }

QRect available_screen_area()
{
    if (fixed_area)
        return *fixed_area;
    // Comes after the fixed area, which wins when both are set: a fixed 800 by 600 alone gives the
    // area from (0, 0), 800 by 600.
    if (fixed_size)
        return QRect(QPoint(0, 0), *fixed_size);
    const auto screens = QGuiApplication::screens();
    return screens.isEmpty() ? QRect() : screens.first()->availableGeometry();
}

void set_available_area_for_tests(std::optional<QRect> area) { fixed_area = area; }
