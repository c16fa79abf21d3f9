// The narrow form of a UTF-16 text (UTF-8 on POSIX), for the POSIX files of
// the platform layer that hand texts to other libraries and programs, and
// of a file's name (its bytes).
#pragma once

#include <string>

#include "platform/platform.h"

namespace platform::detail {

// `convert` is WideToNarrow or WideToNameBytes.
inline std::string NarrowText(const char16_t *text, size_t (*convert)(const char16_t *, size_t, char *, size_t) = WideToNarrow) {
    if (!text) return {};
    size_t units = 0;
    while (text[units]) ++units;
    std::string narrow(convert(text, units, nullptr, 0), '\0');
    if (!narrow.empty()) convert(text, units, &narrow[0], narrow.size());
    return narrow;
}

}  // namespace platform::detail
