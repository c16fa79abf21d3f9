/*
 * Collects the decoder's rows into one zero-filled buffer, putting each at its picture position as
 * it arrives.
 */
#include <cstring>

#include "lzw/lzw.h"

LzwPicture::LzwPicture(int codeSize, uint32_t width, uint32_t height, bool interlaced)
    : width_(width), height_(height), interlaced_(interlaced),
      // An unusable width decodes nothing: no room is made for it.
      pixels_(width <= LzwMaxWidth ? static_cast<size_t>(width) * height : 0),
      decoder_(codeSize, width, height, PutRow, this) {}

void LzwPicture::PutRow(void *context, uint32_t row, const uint8_t *pixels, uint32_t count) {
    auto *self = static_cast<LzwPicture *>(context);
    const uint32_t y = self->interlaced_ ? LzwInterlacedRow(row, self->height_) : row;
    if (y >= self->height_) return;
    // Widened before multiplying, as height has no limit here and the offset may pass 32 bits.
    std::memcpy(self->pixels_.data() + static_cast<size_t>(y) * self->width_, pixels, count);
}
