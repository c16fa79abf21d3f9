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

}  // namespace platform
