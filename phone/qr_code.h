#pragma once

#include <QString>
#include <vector>

// A QR code of a text (libqrencode): its dark modules, row by row, without the quiet zone.
struct QrCode {
    int size = 0;
    std::vector<bool> dark; // size x size
    bool at(int x, int y) const { return dark[size_t(y * size + x)]; }
};
QrCode qr_code_of(const QString& text);
// The code drawn in a terminal with half blocks, two rows a line, a quiet zone of 2 around it,
// as `qrencode -t ANSIUTF8` does (dark on light whatever the terminal's colours).
QString qr_terminal_text(const QrCode& code);
