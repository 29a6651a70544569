/*
 * Encodes a text with libqrencode, copies the modules into a QrCode that owns them, and draws that
 * as terminal text.
 */
#include "phone/qr_code.h"

#include <qrencode.h>

QrCode qr_code_of(const QString& text)
{
    QrCode code;
    const QByteArray utf8 = text.toUtf8();
    // Version 0 lets the library choose the smallest size that fits; on failure the code keeps
    // size 0.
    QRcode* made = QRcode_encodeString8bit(utf8.constData(), 0, QR_ECLEVEL_M);
    if (!made)
        return code;
    code.size = made->width;
    code.dark.resize(size_t(code.size * code.size));
    // Only the lowest bit tells dark from light.
    for (int i = 0; i < code.size * code.size; ++i)
        code.dark[size_t(i)] = made->data[i] & 1;
    QRcode_free(made);
    return code;
}

QString qr_terminal_text(const QrCode& code)
{
    constexpr int margin = 2;
    const int size = code.size + 2 * margin;
    const auto dark = [&](int x, int y) {
        x -= margin;
        y -= margin;
        return x >= 0 && y >= 0 && x < code.size && y < code.size && code.at(x, y);
    };
    // Black on white, whatever the terminal's own colours: a phone reads dark modules on light.
    QString text;
    // An odd height works: 25 modules make 29 rows, and row 29, below the last, counts as light.
    for (int y = 0; y < size; y += 2) {
        text += QStringLiteral("\x1b[40m\x1b[37m");
        for (int x = 0; x < size; ++x) {
            const bool top = dark(x, y), bottom = dark(x, y + 1);
            // The blocks are drawn in white, so they stand for light modules and a space for two
            // dark ones.
            text += !top && !bottom ? QChar(0x2588) : !top ? QChar(0x2580) : !bottom ? QChar(0x2584) : QChar(u' ');
        }
        text += QStringLiteral("\x1b[0m\n");
    }
    return text;
}
