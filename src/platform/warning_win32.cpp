// Warnings on Windows: a message box.
#if defined(_WIN32)

#include <windows.h>

#include "platform/platform.h"
#include "platform/warninghook.h"

namespace platform {

// Offers a warning to the installed hook first and opens a message box, which waits for the user,
// only when no hook is set.
void ShowWarning(const char *message, const char *caption, uint32_t style) {
    if (detail::DeliverToWarningHook(message, caption, style)) return;
    MessageBoxA(nullptr, message, caption, style);
}

void SetWarningHook(WarningHook hook, void *context) { detail::StoreWarningHook(hook, context); }

}  // namespace platform

#endif
