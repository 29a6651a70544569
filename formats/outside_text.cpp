/*
 * Filters text one UTF-16 unit at a time, keeping the rest in order.
 */
#include "formats/outside_text.h"

namespace {

bool is_dropped(char16_t c)
{
    // Carriage returns go too, so CRLF becomes a bare line feed.
    return (c < 0x20 && c != u'\t' && c != u'\n') || c == 0x7F || (c >= 0x80 && c <= 0x9F) || (c >= 0x202A && c <= 0x202E)
        || (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F || c == 0xFEFF;
}

} // namespace

QString without_control_characters(QString text)
{
    text.removeIf([](QChar c) { return is_dropped(c.unicode()); });
    return text;
}
