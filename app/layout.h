#pragma once

#include "ui/proportional_layout.h"

// The proportional layout of the main, entry and print windows.

// Records every control of the three windows, the tab pages' contents included.
void record_all_geometries();
// Runs for every resize event of the main, entry or print window.
void apply_layout();
