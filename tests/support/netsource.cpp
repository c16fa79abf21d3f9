/*
 * Opens a source by name with fixed format and I/O codes, and drains an opened handle into a
 * vector. The handle is not closed here, and bytes read before a failure are still returned.
 */
#include "support/netsource.h"

#include <gtest/gtest.h>

#include "fileio/fileobject.h"
#include "fileio/localfile.h"

namespace {
constexpr int32_t GifFormat = 0x80000;
constexpr int32_t IoCode = 0x4B415656;  // 'KAVV'
}  // namespace

IoHandle OpenSource(const std::u16string &name, const char16_t *base, int32_t openMode) {
    return FileOpenW(name.c_str(), GifFormat, IoCode, base, openMode);
}

std::vector<uint8_t> ReadToEnd(IoHandle handle, uint32_t chunk) {
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> buffer(chunk);
    for (;;) {
        const int32_t got = FileRead(handle, buffer.data(), chunk);
        if (got <= 0) {
            EXPECT_EQ(got, 0) << "a read failed";
            break;
        }
        bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + got);
    }
    return bytes;
}
