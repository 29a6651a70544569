#pragma once

#include <QByteArray>
#include <QString>

// Writes `bytes` as the whole of the file at `path`, or leaves the file before as it was: the
// bytes go to a temporary file, flushed and checked, which then takes the file's name. A short
// write (a full disk) is caught before the rename: QSaveFile alone commits a file cut short
// when only its final flush fails. Empty when written, else why not, in French.
[[nodiscard]] QString save_whole_file(const QString& path, const QByteArray& bytes);
