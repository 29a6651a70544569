// The first-line rule of a chosen document, on any bytes.
#include "catalogue/merge.h"

#include <QBuffer>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QBuffer document(&bytes);
    document.open(QIODevice::ReadOnly);
    const bool accepted = first_line_declares_xml(document);
    const qsizetype end = bytes.indexOf('\n');
    // The newline stays in the slice, and input without one counts as a single first line.
    const QByteArray first = end < 0 ? bytes : bytes.left(end + 1);
    // Only acceptance is tested, so a refused document passes here whatever its first line holds.
    if (accepted && !first.contains("?xml version="))
        std::abort();
    return 0;
}
