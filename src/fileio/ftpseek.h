// Positioning within ftp sources, which the internet service cannot move
// within.
#pragma once

#include <cstdint>

struct FileObject;

// Chunks of the ftp seek emulation.
constexpr int32_t FtpSkipChunk = 8192;

// The seek emulation of an ftp source: the new position, or -1.
int32_t FtpSeek(FileObject *object, int32_t distance, int32_t method);
