// The bytes that introduce or end the blocks of a GIF stream, for the driver
// and for hosts that handle a file's bytes themselves.
#pragma once

#include <cstdint>

constexpr uint8_t GifExtensionIntroducer = 0x21;
constexpr uint8_t GifImageSeparator = 0x2C;
constexpr uint8_t GifTrailer = 0x3B;
constexpr uint8_t GifBlockTerminator = 0x00;
