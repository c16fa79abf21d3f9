// The warning hook shared by both sides of the platform layer. Each side
// includes this once; the hook lives in a function-local static so that it
// is set before any warning can be shown.
#pragma once

#include <cstdint>
#include <mutex>

#include "platform/platform.h"

namespace platform::detail {

struct WarningHookSlot {
    std::mutex lock;
    WarningHook hook = nullptr;
    void *context = nullptr;
};

inline WarningHookSlot &TheWarningHook() {
    static WarningHookSlot slot;
    return slot;
}

inline void StoreWarningHook(WarningHook hook, void *context) {
    WarningHookSlot &slot = TheWarningHook();
    std::lock_guard<std::mutex> hold(slot.lock);
    slot.hook = hook;
    slot.context = context;
}

// Hands the warning to the installed hook; false when there is none. The
// hook runs outside the lock so that it may show or install hooks itself.
inline bool DeliverToWarningHook(const char *message, const char *caption, uint32_t style) {
    WarningHookSlot &slot = TheWarningHook();
    WarningHook hook;
    void *context;
    {
        std::lock_guard<std::mutex> hold(slot.lock);
        hook = slot.hook;
        context = slot.context;
    }
    if (!hook) return false;
    hook(context, message, caption, style);
    return true;
}

}  // namespace platform::detail
