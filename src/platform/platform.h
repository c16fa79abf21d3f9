// The one seam between the driver and the operating system. Everything
// outside src/platform/ is portable and reaches the system only through here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// Dynamic libraries. A Windows-style name "foo.dll" is "libfoo.so" on POSIX.
using Library = void *;
// Loads a library without any error dialog and without searching the current
// directory. Null on failure.
Library LoadLibraryByName(const char *name);
// The already loaded module of that name, without loading it. Null if absent.
Library FindLoadedModule(const char *name);
void *FindSymbol(Library library, const char *symbol);
void FreeLibraryHandle(Library library);
// The directory of the running program, with a trailing separator; empty
// when the system cannot tell.
std::string ProgramDirectory();

// Fixed blocks from the process's local heap (plain heap on POSIX).
void *LocalBlockAlloc(size_t size, bool zeroFill);
void LocalBlockFree(void *block);

// Movable blocks of global memory, locked for use while the caller holds
// them (plain heap on POSIX). Null when memory is exhausted.
void *GlobalBlockAllocLocked(size_t size, bool zeroFill);
// Unlocks and frees a block from GlobalBlockAllocLocked, found by its address.
void GlobalBlockRelease(void *block);

// Text conversion between narrow text (the ANSI code page on Windows, UTF-8
// on POSIX) and UTF-16. Both convert exactly `count` units of the source,
// NULs included, and never refuse: what has no form in the target is
// replaced. With a null destination they return the units the result needs;
// otherwise the units written, at most `capacity`. 0 on failure.
size_t NarrowToWide(const char *source, size_t count, char16_t *destination, size_t capacity);
size_t WideToNarrow(const char16_t *source, size_t count, char *destination, size_t capacity);

}  // namespace platform
