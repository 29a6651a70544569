#pragma once

#include <functional>

// Refills every list of the windows from the current base: books, authors, publishers,
// storage places, the category tree with the Options lists and the entry choices, and the
// header's counters. The application provides it when it builds its windows, so a window
// that changed the base can ask for it without knowing the others.
void reload_all_lists();
void set_reload_all_lists(std::function<void()> reload);
