#pragma once

#include <QString>

// The folder where transient documents (filled document, default templates,
// donation page) are written: the executable's folder, or a per-user folder
// when that one is not writable (a system-wide install). Ends with "/".
QString program_folder();
void set_program_folder_for_tests(const QString& folder); // empty: back to the real one
