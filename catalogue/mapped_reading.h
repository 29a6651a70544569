#pragma once

#include <QString>

// A SQLite file layer that hands SQLite a base's pages straight from one mapping of the whole
// file instead of copying each through read(). A pass over a base of covers walks every cover's
// overflow pages; the system's SQLite maps at most 2 GB of a file, so on a 10 GB base most of
// those pages would be copied one by one. The layer is otherwise the system's own (locks,
// journal, writes): it is named in a connection's URI ("vfs=") by the passes that read the
// whole base, and such a connection must also run `ask_for_mapped_pages` for SQLite to ask for
// mapped pages at all (any size above 0: the layer maps the whole file whatever it says).
//
// Registered on first call; empty when the system's layer is not the one expected, and then
// nothing is mapped.
QString mapped_reading_vfs();
inline constexpr char ask_for_mapped_pages[] = "PRAGMA mmap_size = 268435456";

// Pages handed to SQLite from mappings in this process so far: how far a pass over a base has gone.
qint64 pages_read_through_mappings();
