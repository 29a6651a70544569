/*
 * Holds the one AppState; a reset puts its fields back to their defaults.
 */
#include "ui/app_state.h"

namespace {
AppState state;
}

AppState& app_state() { return state; }

void reset_app_state() { state = AppState{}; }
