#pragma once

#include <QStringList>

// The work that needs no window: import, export, backup and check of a base, books looked up
// by ISBN or read from barcode pictures, for scripts,
// ssh sessions and cron. Messages in French on standard error, a summary on standard output.

// True when the arguments ask for command-line work rather than the windows.
bool wants_command_line(int argc, char* argv[]);
// Runs it under a QCoreApplication; gives the process's exit code.
int run_command_line(const QStringList& arguments);

// One exit code per kind of failure.
namespace exit_codes {
inline constexpr int done = 0;
inline constexpr int usage = 1;
inline constexpr int unreadable_file = 2;
inline constexpr int not_a_catalogue = 3;
inline constexpr int base_locked = 4;
inline constexpr int nothing_imported = 5;
inline constexpr int write_failed = 6;
inline constexpr int base_damaged = 7;
inline constexpr int offline = 8; // no online source could be reached
} // namespace exit_codes
