// Helpers of the process tests whose "mem:" row reaches a test driver (or
// nothing): the row, the driver's own counts, and the names as it got them.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "fileio/fileobject.h"
#include "fileio/prefix.h"
#include "fileio/iodriver/testdriver.h"

constexpr int32_t GifFormat = 0x80000;
constexpr int32_t IoCode = 0x4B415656;  // 'KAVV'

inline IoDriverEntry &MemRow() { return ioDriverTable[0]; }

inline bool RowUntouched() { return MemRow().module == nullptr && MemRow().loadFailed == 0 && !MemRow().table; }

// A test driver reached through a module handle.
class TestDriver {
public:
    explicit TestDriver(platform::Library module)
        : count_(reinterpret_cast<TestDriverCountProc>(platform::FindSymbol(module, TestDriverCountName))),
          lastName_(reinterpret_cast<TestDriverLastNameProc>(platform::FindSymbol(module, TestDriverLastNameName))) {}
    bool Found() const { return count_ && lastName_; }
    int32_t Count(TestDriverCall call) const { return count_ ? count_(call) : -1; }
    // The last name as it arrived, its terminator included.
    std::vector<uint8_t> LastName() const {
        std::vector<uint8_t> bytes(512);
        bytes.resize(lastName_ ? static_cast<size_t>(lastName_(bytes.data(), 512)) : 0);
        return bytes;
    }

private:
    TestDriverCountProc count_;
    TestDriverLastNameProc lastName_;
};

// The bytes of a name with its terminator: narrow, or UTF-16 units.
inline std::vector<uint8_t> NarrowNameBytes(const char *name) {
    return std::vector<uint8_t>(name, name + std::strlen(name) + 1);
}
inline std::vector<uint8_t> WideNameBytes(const std::u16string &name) {
    std::vector<uint8_t> bytes((name.size() + 1) * 2);
    std::memcpy(bytes.data(), name.c_str(), bytes.size());
    return bytes;
}

// The file name of a library in the program's directory.
inline std::string LibraryFileName(const std::string &base) {
#if defined(_WIN32)
    return base + ".dll";
#else
    return "lib" + base + ".so";
#endif
}
