// The narrow form of a UTF-16 text (UTF-8 on POSIX), for the POSIX files of
// the platform layer that hand texts to other libraries and programs.
#pragma once

#include <string>

#include "platform/platform.h"

namespace platform::detail {

inline std::string NarrowText(const char16_t *text) {
    if (!text) return {};
    size_t units = 0;
    while (text[units]) ++units;
    std::string narrow(WideToNarrow(text, units, nullptr, 0), '\0');
    if (!narrow.empty()) WideToNarrow(text, units, &narrow[0], narrow.size());
    return narrow;
}

}  // namespace platform::detail
