#pragma once

#include <QSize>
#include <optional>

// Size of the first screen. Tests set it.
QSize first_screen_size();
void set_screen_size_for_tests(std::optional<QSize> size);
