// What the POSIX files of the platform layer share among themselves.
#pragma once

#include <cstdint>
#include <string>

namespace platform::detail {

// Leave the Windows error number (or the one errno maps to) as the thread's
// last system error; both return false, for `return FailErrno();`.
bool FailWith(uint32_t windowsError);
bool FailErrno();

// The bytes of a name as the file system stores it (WideToNameBytes: UTF-8,
// a byte that is none as its escape); false (with the last error set) for a null name or when memory runs out.
bool LocalPath(const char16_t *name, std::string &path);

// The running program's own file; empty when the system cannot tell.
std::string ProgramPath();

}  // namespace platform::detail
