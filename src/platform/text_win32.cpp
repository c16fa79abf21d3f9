// Text conversion on Windows, where narrow text is in the ANSI code page.
#if defined(_WIN32)

#include <windows.h>

#include "platform/platform.h"

namespace platform {

// The system converter with no flags replaces what does not convert.
size_t NarrowToWide(const char *source, size_t count, char16_t *destination, size_t capacity) {
    if (count == 0 || count > 0x7FFFFFFF || capacity > 0x7FFFFFFF) return 0;
    const int n = MultiByteToWideChar(CP_ACP, 0, source, static_cast<int>(count),
                                      reinterpret_cast<wchar_t *>(destination),
                                      destination ? static_cast<int>(capacity) : 0);
    return n > 0 ? static_cast<size_t>(n) : 0;
}

size_t WideToNarrow(const char16_t *source, size_t count, char *destination, size_t capacity) {
    if (count == 0 || count > 0x7FFFFFFF || capacity > 0x7FFFFFFF) return 0;
    const int n = WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<const wchar_t *>(source),
                                      static_cast<int>(count), destination,
                                      destination ? static_cast<int>(capacity) : 0, nullptr, nullptr);
    return n > 0 ? static_cast<size_t>(n) : 0;
}

}  // namespace platform

#endif
