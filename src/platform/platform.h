// The one seam between the driver and the operating system. Everything
// outside src/platform/ is portable and reaches the system only through here
// (and, for tests, through testing.h and process.h, which the shipped driver
// never links).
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
// Loads a library named by UTF-16 text, ".dll" implied when the name has no
// extension, with the system's file-open error box off during the call. As
// LoadLibraryByName it searches the program's and the system's directories,
// never the current one, so a library planted beside a document is not used.
Library LoadLibraryByWideName(const char16_t *name);
// The file a library name loads: "dir/foo.dll" is "dir/libfoo.so" on POSIX;
// on Windows the name itself.
std::string LibraryFileName(const std::string &name);
// Why the load of the library `file` (a LibraryFileName, UTF-8) just
// failed, in words; asked right after the failed load, on the same thread.
// POSIX: the loader's own text (dlerror), without the file name it starts
// with. Windows: the system's message and number and, for a file that is
// there but needs a library the loader cannot find, that library's name.
std::string LibraryLoadFailure(const std::string &file);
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
#if !defined(_WIN32)
// A POSIX file name is bytes, UTF-8 or not; as UTF-16 it is carried without
// loss: a byte that begins no UTF-8 sequence (0x80 to 0xFF) is the unpaired
// surrogate U+DC80 to U+DCFF, which no text holds. The local files below
// take a UTF-16 name so, and these two convert so, as the functions above
// do otherwise.
size_t NameBytesToWide(const char *source, size_t count, char16_t *destination, size_t capacity);
size_t WideToNameBytes(const char16_t *source, size_t count, char *destination, size_t capacity);
#endif

// Local files, in the terms of the Windows file service on both sides: the
// numbers below are the Windows values, so that the driver's tables of
// access, sharing and attributes serve both platforms unchanged.
using FileHandle = intptr_t;
// No open file. Reads, writes, seeks and closes of it fail with the
// invalid-handle error (6).
constexpr FileHandle NoFile = -1;
constexpr uint32_t FileAccessRead = 0x80000000u;
constexpr uint32_t FileAccessWrite = 0x40000000u;
constexpr uint32_t FileShareRead = 1;
constexpr uint32_t FileShareWrite = 2;
constexpr uint32_t FileCreateNew = 1;     // fails when the file exists
constexpr uint32_t FileCreateAlways = 2;  // replaces an existing file
constexpr uint32_t FileOpenExisting = 3;
constexpr uint32_t FileAttributeReadOnly = 1;
constexpr uint32_t FileAttributeHidden = 2;
constexpr uint32_t FileAttributeSystem = 4;
constexpr uint32_t FileAttributeNormal = 0x80;
constexpr uint32_t NoFileAttributes = 0xFFFFFFFFu;
// Move methods of SeekLocalFile.
constexpr int FileFromStart = 0;
constexpr int FileFromCurrent = 1;
constexpr int FileFromEnd = 2;

// Every failure below leaves its reason as the thread's last system error.
// NoFile on failure.
FileHandle OpenLocalFile(const char16_t *name, uint32_t access, uint32_t share, uint32_t disposition,
                         uint32_t attributes);
// One read of up to count bytes at the current position; *done is 0 at the end.
bool ReadLocalFile(FileHandle file, void *buffer, uint32_t count, uint32_t *done);
// Writes count bytes at the current position; *done below count is a short
// write that the system accepted.
bool WriteLocalFile(FileHandle file, const void *buffer, uint32_t count, uint32_t *done);
// The same at `offset`, whatever the current position, which they leave
// undefined (POSIX keeps it, Windows moves it past the transfer): for a
// caller that keeps its own position, so that no move of the file comes
// before a transfer and a handle that shares its position with another
// (a duplicated descriptor) needs none.
bool ReadLocalFileAt(FileHandle file, void *buffer, uint32_t count, int64_t offset, uint32_t *done);
bool WriteLocalFileAt(FileHandle file, const void *buffer, uint32_t count, int64_t offset, uint32_t *done);
// Moves by distance from the start, the current position or the end, and
// stores the new position when position is not null.
bool SeekLocalFile(FileHandle file, int64_t distance, int method, int64_t *position);
bool CloseLocalFile(FileHandle file);
bool DeleteLocalFile(const char16_t *name);
// True when the system takes `name` as a whole path on its own, relative to
// no directory: on POSIX a name beginning with '/'; on Windows a drive with
// its separator (X:\ or X:/) or two separators first (a share, a device or
// literal path, whichever separators). A name rooted on the current drive
// (\x) or relative to a drive's own directory (X:x) is not.
bool IsWholeLocalPath(const char16_t *name);
// The local path that the path of a file URL with an empty host stands for
// (what follows "file://"): on Windows "/X:/..." is the drive's path
// "X:/..."; any other text, and every text on POSIX, is the path itself.
const char16_t *PathOfFileUrl(const char16_t *path);
// The file's attributes (FileAttribute... bits), NoFileAttributes when it
// cannot be read.
uint32_t LocalFileAttributes(const char16_t *name);

// Whether two names reach the same existing file; false when either does
// not exist or cannot be examined.
bool SameLocalFile(const char16_t *a, const char16_t *b);

// The calling thread's last system error, as the Windows error number on
// every platform (POSIX maps errno when a call of this layer fails).
uint32_t LastSystemError();
void SetLastSystemError(uint32_t error);
// The numbers of a full disk, which a failed write is told apart by: the
// disk, or the user's share of it (ERROR_DISK_FULL, what POSIX's ENOSPC and
// EDQUOT become), and a write through a handle that met the end of the room
// (ERROR_HANDLE_DISK_FULL, which Windows gives for some writes).
constexpr uint32_t ErrorDiskFull = 112;
constexpr uint32_t ErrorHandleDiskFull = 39;

// Module version information, in the shape of the system's version service:
// a block read from a module's file, and values found in it by their path
// ("\VarFileInfo\Translation", "\StringFileInfo\040904b0\FileVersion").
// Windows reads the VERSIONINFO resource; POSIX reads the ELF note of the
// toolkit's libraries that version_posix.cpp describes.
// The file path of a loaded module, NUL-terminated within `capacity`
// characters; false when the system cannot tell or the path does not fit.
bool ModuleFilePath(Library module, char *path, size_t capacity);
// Bytes of version information in the file; 0 when it has none.
uint32_t VersionInfoSize(const char *path);
// Reads the file's version information into `size` bytes at block.
bool VersionInfoRead(const char *path, uint32_t size, void *block);
// The value at valuePath in a block from VersionInfoRead: where it is in the
// block and its length (bytes of a binary value, characters of a text with
// its NUL). False when the block has no such value.
bool VersionInfoQuery(const void *block, uint32_t size, const char *valuePath, const void **value,
                      uint32_t *length);

// The processors this process may run on (its affinity, which taskset or a
// container may narrow), not all the machine has; at least 1.
unsigned UsableProcessorCount();

// Warnings for the user. Shows the message under the caption and returns
// once the user has closed it: a message box with no owner window and the
// given Windows message-box style on Windows, one line on standard error on
// POSIX.
void ShowWarning(const char *message, const char *caption, uint32_t style);
// While a hook is installed, warnings go to it instead and nothing is shown,
// so that tests can observe them without a person. Null removes the hook.
using WarningHook = void (*)(void *context, const char *message, const char *caption,
                             uint32_t style);
void SetWarningHook(WarningHook hook, void *context);

// The limits of network downloads a user may set in the environment: a
// whole number from 1 up sets one (a larger one than `most` counts as
// `most`); anything else leaves `fallback`. Positions are 32-bit, so the
// size's default is also its upper bound.
struct TransferLimitVariable {
    const char *variable;
    int32_t fallback;
    int32_t most;
    const char *meaning;
};
constexpr TransferLimitVariable MaxBytesVariable = {"KAVGIF_NET_MAX_BYTES", 0x7FFFFFFF, 0x7FFFFFFF,
                                                    "the largest resource taken, in bytes"};
constexpr TransferLimitVariable StallBytesVariable = {
    "KAVGIF_NET_STALL_BYTES", 1024, 0x7FFFFFFF,
    "a download that brings fewer bytes than this in KAVGIF_NET_STALL_SECONDS has stalled and is ended"};
constexpr TransferLimitVariable StallSecondsVariable = {"KAVGIF_NET_STALL_SECONDS", 30, 24 * 60 * 60,
                                                        "the seconds of that window"};
constexpr TransferLimitVariable TotalSecondsVariable = {
    "KAVGIF_NET_TOTAL_SECONDS", 300, 24 * 60 * 60,
    "the seconds a whole download may take, every redirect included, however steadily it comes; it is ended then"};
// The limit's value as the environment sets it now (or its fallback).
int32_t TransferLimitValue(const TransferLimitVariable &limit);
constexpr const TransferLimitVariable *TransferLimitVariables[] = {&MaxBytesVariable, &StallBytesVariable,
                                                                  &StallSecondsVariable, &TotalSecondsVariable};

}  // namespace platform
