// Local and global memory blocks on Windows.
#if defined(_WIN32)

#include <windows.h>

#include "platform/platform.h"

namespace platform {

void *LocalBlockAlloc(size_t size, bool zeroFill) {
    // Both flag choices give fixed memory, whose handle is its address, so LocalFree can take this
    // pointer back.
    return LocalAlloc(zeroFill ? LPTR : LMEM_FIXED, size);
}

void LocalBlockFree(void *block) {
    if (block) LocalFree(block);
}

void *GlobalBlockAllocLocked(size_t size, bool zeroFill) {
    HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE | (zeroFill ? GMEM_ZEROINIT : 0), size);
    if (!handle) return nullptr;
    void *block = GlobalLock(handle);
    // The caller would see only null, so the unlocked handle would leak.
    if (!block) GlobalFree(handle);
    return block;
}

void GlobalBlockRelease(void *block) {
    if (!block) return;
    // Found before unlocking, since an unlocked movable block may change address.
    HGLOBAL handle = GlobalHandle(block);
    if (!handle) return;
    GlobalUnlock(handle);
    GlobalFree(handle);
}

}  // namespace platform

#endif
