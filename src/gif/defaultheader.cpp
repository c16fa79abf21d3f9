/*
 * Seeds a new document's header in memory.
 */
#include <cstring>

#include "gif/writer.h"

namespace {
// Screen 1 by 1, no global colour table.
constexpr uint8_t DefaultHeader[GifHeaderSize] = {'G', 'I', 'F', '8', '7', 'a', 1, 0, 1, 0, 0, 0, 0};
}  // namespace

void GifSetDefaultHeader(GifDocument *doc) {
    std::memcpy(doc->header, DefaultHeader, sizeof DefaultHeader);
}
