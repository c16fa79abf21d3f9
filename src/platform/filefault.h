// A seam for tests between the local-file calls of this layer and the
// system: while a hook is installed, each call asks it first and fails the
// way it says, so that tests can make the disk fail any one call of a whole
// session, as a full disk, a refused open or an I/O error would. Nothing in
// the driver installs a hook; without one, each call costs one atomic load.
#pragma once

#include <atomic>
#include <cstdint>

namespace platform {

enum class FileCall { Open, Read, Write, Seek, Close };

// What a call does instead of its usual work: nothing different when error
// is 0. A read or write with `partial` moves only `limit` bytes (when that
// is fewer than asked) and succeeds, as a system that accepts part of a
// transfer does. Any other call fails with the system error `error`; a
// close fails that way after releasing its file, as a system close that
// reports a failure still does.
struct FileFault {
    uint32_t error = 0;
    bool partial = false;
    uint32_t limit = 0;
};

// `count` is the bytes a read or write asks for, 0 for other calls.
using FileFaultHook = FileFault (*)(void *context, FileCall call, uint32_t count);

namespace detail {

struct FileFaultSlot {
    std::atomic<FileFaultHook> hook{nullptr};
    std::atomic<void *> context{nullptr};
};

inline FileFaultSlot &TheFileFaultSlot() {
    static FileFaultSlot slot;
    return slot;
}

inline FileFault AskFileFault(FileCall call, uint32_t count) {
    FileFaultSlot &slot = TheFileFaultSlot();
    const FileFaultHook hook = slot.hook.load(std::memory_order_acquire);
    if (!hook) return {};
    return hook(slot.context.load(std::memory_order_acquire), call, count);
}

}  // namespace detail

// Installs the hook (null removes it). Tests install it on one thread while
// no other thread uses files.
inline void SetFileFaultHook(FileFaultHook hook, void *context) {
    detail::FileFaultSlot &slot = detail::TheFileFaultSlot();
    slot.context.store(context, std::memory_order_release);
    slot.hook.store(hook, std::memory_order_release);
}

}  // namespace platform
