// Network sources opened and read through the built-in file operations.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fileio/iowrappers.h"
#include "fileio/localfile.h"

// FileOpenW with the GIF format and the default I/O code.
IoHandle OpenSource(const std::u16string &name, const char16_t *base = nullptr, int32_t openMode = 0);
// Every byte up to the end, read `chunk` bytes at a time; a read that fails
// fails the running test and ends the reading.
std::vector<uint8_t> ReadToEnd(IoHandle handle, uint32_t chunk = 300);
