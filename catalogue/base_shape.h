#pragma once

#include <QString>

class QSqlDatabase;

// Whether a SQLite file is shaped as a catalogue, judged before anything is written to it:
// the six tables every version has, with their columns in their order (rows are read by
// position), and nothing a catalogue does not define (a table of another program, a view, a
// trigger that would run on our writes). Indexes of any name are allowed: they change no result.
struct BaseShape {
    enum Kind { catalogue, foreign, unreadable } kind = unreadable;
    // For a foreign file, what gives it away, in French: "il contient la table « notes »".
    QString reason;
    // The SQLite error code when the list of tables could not be read (11: damaged).
    int error_code = 0;
};
BaseShape read_base_shape(const QSqlDatabase& db);
