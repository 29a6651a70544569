#pragma once

#include <QString>

QString program_version_text(); // "1.05-B"
// The seven entries of the update history; lines end with CR, entries are separated by "----".
QString build_update_history();
