// Date texts typed or stored: checked and turned into words without failing.
#include "catalogue/date_check.h"
#include "catalogue/long_date.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const int code = check_date_text(text);
    if (code < 0 || code > 6)
        std::abort();
    const QString words = long_date_text(text);
    if (text.isEmpty() != words.isEmpty())
        std::abort();
    return 0;
}
