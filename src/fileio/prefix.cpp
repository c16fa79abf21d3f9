// The prefix-driver table: names that begin with a registered prefix live
// their whole life in the I/O table of a library loaded on first use.
#include "fileio/prefix.h"

#include <iterator>
#include <mutex>
#include <string_view>

namespace {

constexpr uint16_t MinDriverVersion = 3;

}  // namespace

IoDriverEntry ioDriverTable[] = {
    {MemoryNamePrefix<char16_t>, u"vedorod", 0, nullptr, nullptr},
    {nullptr, nullptr, 0, nullptr, nullptr},
};

namespace {

// One flag per row: the first matching name loads the row, and every other
// thread that meets it meanwhile waits, so no thread sees a half-filled row.
std::once_flag rowLoaded[std::size(ioDriverTable)];

void LoadIoDriver(IoDriverEntry &row) {
    row.module = platform::LoadLibraryByWideName(row.library);
    if (!row.module) {
        row.loadFailed = 1;
        return;
    }
    void *get = platform::FindSymbol(row.module, IoGetFuncsWideName);
    if (!get) get = platform::FindSymbol(row.module, IoGetFuncsNarrowName);
    // A library without either export stays loaded and is never used.
    if (get) row.table = reinterpret_cast<IoGetFuncsProc>(get)();
    if (row.table && IoTableVersion(*row.table) < MinDriverVersion) {
        platform::FreeLibraryHandle(row.module);
        row.loadFailed = 1;
        row.module = nullptr;
        row.table = nullptr;
    }
}

bool BeginsWith(const char16_t *name, const char16_t *prefix) {
    for (; *prefix; ++prefix, ++name) {
        if (*name != *prefix) return false;
    }
    return true;
}

}  // namespace

IoDriverEntry *MatchIoDriver(const char16_t *name) {
    for (IoDriverEntry *row = ioDriverTable; row->prefix; ++row) {
        if (BeginsWith(name, row->prefix)) return row;
    }
    return nullptr;
}

IoDriverEntry *FindIoDriver(FileObject *object, const char16_t *name) {
    IoDriverEntry *row = MatchIoDriver(name);
    if (!row) return nullptr;
    // The outcome of the first attempt holds for the life of the process.
    std::call_once(rowLoaded[row - ioDriverTable], LoadIoDriver, *row);
    if (!row->table) return nullptr;
    if (object) object->driver = row;
    return row;
}

bool IoDriverUseLibraryForTesting(const char16_t *prefix, const char16_t *library) {
    for (IoDriverEntry *row = ioDriverTable; row->prefix; ++row) {
        if (std::u16string_view(row->prefix) != prefix) continue;
        if (row->module || row->loadFailed) return false;
        row->library = library;
        return true;
    }
    return false;
}
