#pragma once

#include <QString>

// Text that came from outside (a file, a source's answer) as the catalogue stores and prints it:
// without control characters (C0 but tab and line break, DEL, C1), direction overrides and
// byte order marks. An escape sequence stored in a title would clear a terminal that prints it;
// an override would show another text than the one stored.
QString without_control_characters(QString text);
