#pragma once

#include <QByteArray>
#include <QString>

// config.txt, in the working directory: line 1 the current-base path,
// line 2 the bases-folder path.

struct ConfigLines {
    QString current_base_path;
    QString bases_folder_path;
};

// UTF-8 when the bytes are valid UTF-8, otherwise ISO 8859-1. A byte-order mark
// and the CR of CRLF line ends are not part of a path. A missing line is empty.
ConfigLines decode_config(const QByteArray& bytes);
// Two lines ended by LF, in ISO 8859-1 when every character fits, otherwise UTF-8 (also when
// the ISO 8859-1 bytes would read back as different UTF-8 text).
QByteArray encode_config(const ConfigLines& lines);

// Reads config.txt into the application state, creating it empty when missing.
// A file that cannot be opened leaves both paths as they are. The copy a kill may have left
// half-way through an earlier write ("config.txt.XXXXXX") is removed.
void read_config();
// Writes both paths of the application state. The file is replaced whole, so an
// interrupted write leaves the previous one intact. Empty when written, else why not in French.
[[nodiscard]] QString write_config();
// Writes config.txt and says when it cannot: the choice then lasts for this session only.
void remember_config();

// A base rename is noted beside config.txt before the file is renamed and forgotten once
// config.txt names the new path, so a rename stopped between the two is found at the next start.
struct RenameJournal {
    QString from;
    QString to;
};
void note_rename(const RenameJournal& rename);
RenameJournal noted_rename();
void forget_rename();
