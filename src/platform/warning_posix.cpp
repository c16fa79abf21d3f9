// Warnings on POSIX: one line on standard error.
#if !defined(_WIN32)

#include <cstdio>

#include "platform/platform.h"
#include "platform/warninghook.h"

namespace platform {

void ShowWarning(const char *message, const char *caption, uint32_t style) {
    if (detail::DeliverToWarningHook(message, caption, style)) return;
    // One line: the caption, then the message with its line breaks as spaces.
    flockfile(stderr);
    std::fputs(caption ? caption : "", stderr);
    std::fputs(": ", stderr);
    for (const char *p = message ? message : ""; *p; ++p) {
        putc_unlocked(*p == '\n' || *p == '\r' ? ' ' : *p, stderr);
    }
    putc_unlocked('\n', stderr);
    std::fflush(stderr);
    funlockfile(stderr);
}

void SetWarningHook(WarningHook hook, void *context) { detail::StoreWarningHook(hook, context); }

}  // namespace platform

#endif
