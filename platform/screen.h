#pragma once

#include <QRect>
#include <QSize>
#include <optional>

// Size of the first screen. Tests set it.
QSize first_screen_size();
void set_screen_size_for_tests(std::optional<QSize> size);
// Where windows may go on the first screen: its area without the panels and task bars.
// Tests set it; with only a size set, it is the whole screen.
QRect available_screen_area();
void set_available_area_for_tests(std::optional<QRect> area);
