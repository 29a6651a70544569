#pragma once

// Empties and refills every list of records and the four header counters; given to
// ui/reload.h when the main window is built.
void reload_every_list();
