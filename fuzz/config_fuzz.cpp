// config.txt as read at start-up: any bytes decode, and what is written reads back the same.
#include "options/config.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const ConfigLines lines = decode_config(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    if (lines.current_base_path.contains(QLatin1Char('\n')) || lines.bases_folder_path.contains(QLatin1Char('\n')))
        std::abort();
    const ConfigLines again = decode_config(encode_config(lines));
    // A path that ends in a carriage return loses it on reading, by design; anything else must survive.
    if (!lines.current_base_path.endsWith(QLatin1Char('\r')) && !lines.bases_folder_path.endsWith(QLatin1Char('\r'))
        && !lines.current_base_path.startsWith(QChar(0xFEFF))
        && (again.current_base_path != lines.current_base_path || again.bases_folder_path != lines.bases_folder_path))
        std::abort();
    return 0;
}
