#pragma once

#include <QString>

// The system's reasons for a file that cannot be read or written, in French: the common causes
// in words of their own, any other one after "(détail : …)". `error_number` is errno as the
// failing call left it; 0 when unknown, and the folder is then looked at to tell the cause.
QString file_write_reason(const QString& path, int error_number);
QString file_read_reason(const QString& path, int error_number);
// The same when only Qt's text is left (a QSaveFile, a QFile): errno is read at once, and Qt's
// own words follow as the detail when no common cause explains it.
QString file_write_reason(const QString& path, int error_number, const QString& qt_text);
