/*
 * Converts names between UTF-16 and narrow text in two passes, one to measure and one to fill a
 * global heap block. The raw converters hand that block to the caller; the Make functions give it
 * to a shared owner that releases it. Null text, a failed conversion and a failed allocation all
 * yield null or an empty owner.
 */
#include "fileio/kavmem.h"

#include "platform/platform.h"

namespace {

size_t WideLength(const char16_t *text) {
    size_t n = 0;
    while (text[n]) ++n;
    return n;
}

// Converts count units (NUL included) into a new global block.
template <typename To, typename From, typename Convert>
To *ConvertToBlock(const From *text, size_t count, Convert convert) {
    // The count takes in the terminator, so even empty text passes one unit and 0 means failure.
    // Two ASCII letters going wide give count 3, units 3 and a 6-byte block.
    const size_t units = convert(text, count, nullptr, 0);
    if (units == 0) return nullptr;
    To *block = static_cast<To *>(platform::GlobalBlockAllocLocked(units * sizeof(To), false));
    if (!block) return nullptr;
    if (convert(text, count, block, units) != units) {
        platform::GlobalBlockRelease(block);
        return nullptr;
    }
    return block;
}

void ReleaseCopy(void *copy) { FreeConvertedText(copy); }

}  // namespace

char16_t *ToWideText(const char *text) {
    if (!text) return nullptr;
    size_t n = 0;
    while (text[n]) ++n;
    return ConvertToBlock<char16_t>(text, n + 1, platform::NarrowToWide);
}

char *ToNarrowText(const char16_t *text) {
    if (!text) return nullptr;
    return ConvertToBlock<char>(text, WideLength(text) + 1, platform::WideToNarrow);
}

int FreeConvertedText(void *copy) {
    platform::GlobalBlockRelease(copy);
    return 0;
}

void *GlobalBlockAlloc(size_t size, uint32_t flags) {
    return platform::GlobalBlockAllocLocked(size, (flags & 1) != 0);
}

int GlobalBlockFree(void *block) {
    platform::GlobalBlockRelease(block);
    return 0;
}

namespace {

// A shared_ptr that cannot allocate its control block frees the copy itself
// before it throws; the nothrow path keeps every caller simple.
template <typename T>
boost::shared_ptr<T> Owned(T *copy) {
    try {
        return copy ? boost::shared_ptr<T>(copy, ReleaseCopy) : boost::shared_ptr<T>();
    } catch (...) {
        // Releasing the copy here as well would free it twice.
        return boost::shared_ptr<T>();
    }
}

}  // namespace

NarrowCopy MakeNarrowCopy(const char16_t *text) { return Owned(ToNarrowText(text)); }

WideCopy MakeWideCopy(const char *text) { return Owned(ToWideText(text)); }
