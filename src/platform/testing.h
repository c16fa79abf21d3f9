// What tests need of the operating system beyond what the driver does:
// scratch directories and runs where file permissions bind. It lives in the
// kavplatform_testing library, which the shipped driver never links.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Scratch directories. The path has no trailing separator; empty when no
// directory could be made.
#if defined(_WIN32)
constexpr char16_t PathSeparator = u'\\';
#else
constexpr char16_t PathSeparator = u'/';
#endif
std::u16string MakeTempDirectory();
// Removes the directory and everything below it, read-only files included.
bool RemoveDirectoryTree(const char16_t *path);
// The names in a directory, without "." and "..".
std::vector<std::u16string> ListDirectory(const char16_t *path);
// A new directory, readable and writable by this user; false when it
// cannot be made (it exists, or its parent does not).
bool MakeDirectory(const char16_t *path);
// The process's current directory, without a trailing separator; empty
// when the system cannot tell. Changing it affects the whole process.
std::u16string WorkingDirectory();
bool ChangeWorkingDirectory(const char16_t *path);
// Runs body where file permissions bind: a POSIX process running as root
// runs it in a child process that has dropped to an unprivileged user (root
// ignores the permission bits); elsewhere it runs here, on Windows only when
// a read-only file refuses a writer (wine running as root lets it write).
// body returns 0 to 254; the result is that value, or -1 when there is no
// such place.
int RunWithoutRootRights(int (*body)(void *context), void *context);
// Runs body in a child process, a copy of this one, and waits for it to
// end: the child's exit code (body's result, 0 to 254), or -1 where the
// system makes no such copies (Windows) or the child ended otherwise.
int RunInChildProcess(int (*body)(void *context), void *context);
// Ends the process at once, as a kill does: nothing is flushed, closed or
// run on the way out. The exit code is `code`.
[[noreturn]] void EndProcessNow(int code);

}  // namespace platform
