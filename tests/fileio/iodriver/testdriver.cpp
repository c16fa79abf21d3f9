// A test I/O driver over one object of up to 256 bytes. Builds choose:
//   TD_VERSION        version word of the table (default 4)
//   TD_EXPORT_W       exports RIOGetIOFuncsW with that table
//   TD_EXPORT_A       exports RIOGetIOFuncs; beside TD_EXPORT_W it hands out
//                     a second, version-3 table, so a test can tell which
//                     export was used
//   TD_NO_READ        leaves the read slot empty
//   TD_NO_CLOSE       leaves the close slot empty
//   TD_OPEN_RESULT    what open and create return (default: handle 7)
//   TD_CLOSE_RESULT   what close returns (default 0)
#include <atomic>
#include <cstring>

#include "abi/errors.h"
#include "abi/iotable.h"
#include "fileio/iodriver/testdriver.h"

#ifndef TD_VERSION
#define TD_VERSION 4
#endif

namespace {

constexpr IoHandle Handle = 7;
constexpr int32_t Capacity = 256;

// Zero at load and never reset, so a test sees totals over the life of the loaded library. Only
// these are atomic; calls that touch the object or the kept name must not overlap.
std::atomic<int32_t> counts[TestCallKinds];
uint8_t data[Capacity];
int32_t size = 0;
int32_t position = 0;
// Room for 256 UTF-16 units or 512 narrow characters. A longer name is cut there and kept without
// a terminator.
uint8_t lastName[2 * Capacity];
int32_t lastNameBytes = 0;

// Copies unit by unit up to and including the terminator, so wide "a" is kept as 4 bytes and
// narrow "a" as 2. A null name leaves the length at 0.
void KeepName(const void *name, bool wide) {
    lastNameBytes = 0;
    if (!name) return;
    const auto *bytes = static_cast<const uint8_t *>(name);
    const int32_t unit = wide ? 2 : 1;
    for (int32_t i = 0; i + unit <= static_cast<int32_t>(sizeof lastName); i += unit) {
        std::memcpy(lastName + i, bytes + i, static_cast<size_t>(unit));
        lastNameBytes = i + unit;
        // A wide terminator needs both bytes zero; testing one would end the name at any unit with
        // a zero low byte, such as U+0100 on a little-endian machine.
        if (bytes[i] == 0 && (!wide || bytes[i + 1] == 0)) break;
    }
}

// Create and open: both start at 0, create with the object emptied.
IoHandle Opened(TestDriverCall call, const void *name, bool wide) {
    ++counts[call];
    KeepName(name, wide);
    // An open leaves size and data alone, so bytes written through one handle can be read back
    // after a close and a new open.
    if (call == TestCallCreate) size = 0;
    position = 0;
#ifdef TD_OPEN_RESULT
    // The call is counted and its name kept before this, so a failing open still leaves its trace.
    return TD_OPEN_RESULT;
#else
    return Handle;
#endif
}

template <bool Wide>
IoHandle KAV_CALL Create(const void *name, int32_t, int32_t, const void *, int32_t) {
    return Opened(TestCallCreate, name, Wide);
}

template <bool Wide>
IoHandle KAV_CALL Open(const void *name, int32_t, int32_t, const void *, int32_t) {
    return Opened(TestCallOpen, name, Wide);
}

template <bool Wide>
int32_t KAV_CALL Remove(const void *name, int32_t) {
    ++counts[TestCallRemove];
    KeepName(name, Wide);
    size = position = 0;
    return 0;
}

// Unreferenced when the close slot is left empty, hence the attribute.
[[maybe_unused]] int32_t KAV_CALL Close(IoHandle handle) {
    ++counts[TestCallClose];
    if (handle != Handle) return KavErrInvalidHandle;
#ifdef TD_CLOSE_RESULT
    return TD_CLOSE_RESULT;
#else
    return 0;
#endif
}

#ifndef TD_NO_READ
int32_t KAV_CALL Read(IoHandle handle, void *buffer, uint32_t count) {
    ++counts[TestCallRead];
    if (handle != Handle) return KavErrInvalidHandle;
    // Seek may go past the end: with size 10 and position 20, 0 bytes are left, not -10.
    const int32_t left = size > position ? size - position : 0;
    // The comparison is unsigned, so a count of 0xFFFFFFFF with 5 bytes left gives 5.
    const int32_t n = count < static_cast<uint32_t>(left) ? static_cast<int32_t>(count) : left;
    std::memcpy(buffer, data + position, static_cast<size_t>(n));
    position += n;
    return n;
}
#endif

int32_t KAV_CALL Write(IoHandle handle, const void *buffer, uint32_t count) {
    ++counts[TestCallWrite];
    if (handle != Handle) return KavErrInvalidHandle;
    // Write and Seek keep position within 0 to 256, so the difference is not negative. At position
    // 250, 6 bytes fit; 7 are refused and nothing is written.
    if (count > static_cast<uint32_t>(Capacity - position)) return KavErrDiskFull;
    std::memcpy(data + position, buffer, count);
    position += static_cast<int32_t>(count);
    if (position > size) size = position;
    return 0;
}

int32_t KAV_CALL Seek(IoHandle handle, int32_t distance, int32_t method) {
    ++counts[TestCallSeek];
    if (handle != Handle) return KavErrInvalidHandle;
    // Any method other than start and current counts from the end.
    const int32_t from = method == IoSeekStart ? 0 : method == IoSeekCurrent ? position : size;
    // Checked before adding, so the sum cannot overflow. From an end at 10, distances from -10 to
    // 246 pass.
    if (distance < -from || distance > Capacity - from) return KavErrSeek;
    position = from + distance;
    return position;
}

#ifdef TD_NO_READ
constexpr IoReadProc ReadSlot = nullptr;
#else
constexpr IoReadProc ReadSlot = Read;
#endif

#ifdef TD_NO_CLOSE
constexpr IoCloseProc CloseSlot = nullptr;
#else
constexpr IoCloseProc CloseSlot = Close;
#endif

// Only version 4 gets the wide functions; a build with another version, such as 5, reads its names
// as narrow text.
[[maybe_unused]] constexpr IoFunctionTable table{TD_VERSION, Create<TD_VERSION == 4>, Remove<TD_VERSION == 4>,
                                                 Open<TD_VERSION == 4>, CloseSlot, Write, ReadSlot, Seek};
[[maybe_unused]] constexpr IoFunctionTable narrowTable{3, Create<false>, Remove<false>, Open<false>,
                                                       CloseSlot, Write, ReadSlot, Seek};

}  // namespace

extern "C" {

#ifdef TD_EXPORT_W
KAV_EXPORT const IoFunctionTable *KAV_CALL RIOGetIOFuncsW() {
    ++counts[TestCallGetW];
    return &table;
}
#endif

#ifdef TD_EXPORT_A
KAV_EXPORT const IoFunctionTable *KAV_CALL RIOGetIOFuncs() {
    ++counts[TestCallGetA];
#ifdef TD_EXPORT_W
    return &narrowTable;
#else
    return &table;
#endif
}
#endif

KAV_EXPORT int32_t KAV_CALL TestDriverCount(int32_t call) {
    // The range check keeps a bad index off the array; -1 cannot be mistaken for a count.
    return call >= 0 && call < TestCallKinds ? counts[call].load() : -1;
}

KAV_EXPORT int32_t KAV_CALL TestDriverLastName(void *buffer, int32_t capacity) {
    const int32_t n = capacity < lastNameBytes ? capacity : lastNameBytes;
    if (n > 0) std::memcpy(buffer, lastName, static_cast<size_t>(n));
    return n;
}
}
