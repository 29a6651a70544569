#pragma once

#include <functional>

class QWidget;

// The index progress listener: how far the indexes of a base opened for the first time are made
// while the program waits for them, "Préparation de la base pour un affichage rapide… 45 %",
// shown past a second.
void show_index_progress(int done, int total);

// A base made elsewhere prepared while its window shows: past a second, a small window at the
// bottom of `window` tells how far it has gone, the window staying usable; once it has ended,
// `at_end` runs (the damage found said, the search index read).
void follow_base_preparation(QWidget* window, std::function<void()> at_end);
