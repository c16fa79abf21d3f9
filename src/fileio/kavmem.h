// KAVMEM: temporary converted names and global memory blocks.
#pragma once

#include <cstddef>
#include <cstdint>

#include <boost/shared_ptr.hpp>

// New copies in the other text form, terminator included, in global memory;
// null when memory is exhausted. Release them with FreeConvertedText.
char16_t *ToWideText(const char *text);
char *ToNarrowText(const char16_t *text);
int FreeConvertedText(void *copy);

// A block from the global heap, zero-filled when bit 0 of flags is set.
void *GlobalBlockAlloc(size_t size, uint32_t flags);
int GlobalBlockFree(void *block);

// Owners of converted names: the copy is released when the last owner goes,
// on every path out of its user.
using NarrowCopy = boost::shared_ptr<char>;
using WideCopy = boost::shared_ptr<char16_t>;
NarrowCopy MakeNarrowCopy(const char16_t *text);
WideCopy MakeWideCopy(const char *text);
