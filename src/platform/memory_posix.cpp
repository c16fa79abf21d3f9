// Memory blocks on POSIX: local and global blocks are both the plain heap.
#if !defined(_WIN32)

#include <cstdlib>

#include "platform/platform.h"

namespace platform {

void *LocalBlockAlloc(size_t size, bool zeroFill) {
    return zeroFill ? std::calloc(1, size ? size : 1) : std::malloc(size ? size : 1);
}

void LocalBlockFree(void *block) { std::free(block); }

void *GlobalBlockAllocLocked(size_t size, bool zeroFill) { return LocalBlockAlloc(size, zeroFill); }

void GlobalBlockRelease(void *block) { std::free(block); }

}  // namespace platform

#endif
