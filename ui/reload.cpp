/*
 * Keeps one replaceable callback and runs it on request; until one is set, a request does nothing.
 */
#include "ui/reload.h"

namespace {
std::function<void()> reload;
}

void reload_all_lists()
{
    if (reload)
        reload();
}

void set_reload_all_lists(std::function<void()> function) { reload = std::move(function); }
