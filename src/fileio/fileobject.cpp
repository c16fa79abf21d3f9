// FileObject records and their handles.
//
// On the 32-bit target a handle is the record's address halved, and the
// record is found again by doubling it. Addresses do not fit that way on a
// 64-bit system, so there a handle names a slot of a process-wide table:
// bits 0-19 hold the slot number plus one, bits 20-30 the slot's generation,
// which changes whenever the slot is freed. Every handle is positive, and the
// handle of a closed record finds nothing even after its slot is reused
// (until the generation comes round again, 2048 reuses later).
#include <atomic>
#include <mutex>
#include <vector>

#include "fileio/fileobject.h"

#if UINTPTR_MAX > 0xFFFFFFFFu
#define KAV_HANDLE_TABLE 1
#endif

namespace {

#if KAV_HANDLE_TABLE

constexpr uint32_t SlotBits = 20;
constexpr uint32_t SlotMask = (1u << SlotBits) - 1;
constexpr uint32_t GenerationMask = 0x7FF;
constexpr size_t MaxSlots = SlotMask;  // slot numbers 0 to SlotMask - 1

// The record and the handle it was given; the handle is kept beside the
// record, not in it, so that the record keeps its documented fields.
struct FileRecord {
    FileObject object;
    IoHandle handle;
};

struct Slot {
    FileRecord *record = nullptr;
    uint32_t generation = 0;
};

struct HandleTable {
    std::mutex lock;
    std::vector<Slot> slots;
    std::vector<uint32_t> freeSlots;  // capacity kept at slots.size(): freeing never allocates
};

// Made on first use; a plain atomic pointer, so it stays usable while other
// static objects are destroyed at exit.
std::atomic<HandleTable *> handleTable{nullptr};

HandleTable &Handles() {
    HandleTable *table = handleTable.load(std::memory_order_acquire);
    if (table) return *table;
    auto *made = new HandleTable;
    if (handleTable.compare_exchange_strong(table, made, std::memory_order_acq_rel)) return *made;
    delete made;  // another thread made it first
    return *table;
}

// When the library is unloaded (or the process ends) with no file open, the
// table goes with it, so a host that unloads and reloads the driver does not
// leave a table behind each time. With files still open it is kept: a late
// close must still find its record.
struct HandleTableReleaser {
    ~HandleTableReleaser() {
        HandleTable *table = handleTable.load(std::memory_order_acquire);
        if (!table) return;
        {
            std::lock_guard<std::mutex> hold(table->lock);
            if (table->freeSlots.size() != table->slots.size()) return;
        }
        handleTable.store(nullptr, std::memory_order_release);
        delete table;
    }
} handleTableReleaser;

IoHandle MakeHandle(uint32_t slot, uint32_t generation) {
    return static_cast<IoHandle>((generation << SlotBits) | (slot + 1));
}

// A slot for record, or false when none can be had.
bool TakeSlot(FileRecord *record) {
    HandleTable &table = Handles();
    std::lock_guard<std::mutex> hold(table.lock);
    uint32_t slot;
    if (!table.freeSlots.empty()) {
        slot = table.freeSlots.back();
        table.freeSlots.pop_back();
    } else {
        if (table.slots.size() >= MaxSlots) return false;
        try {
            table.freeSlots.reserve(table.slots.size() + 1);
            table.slots.emplace_back();
        } catch (...) {
            return false;
        }
        slot = static_cast<uint32_t>(table.slots.size() - 1);
    }
    table.slots[slot].record = record;
    record->handle = MakeHandle(slot, table.slots[slot].generation);
    return true;
}

void FreeSlot(const FileRecord *record) {
    HandleTable &table = Handles();
    std::lock_guard<std::mutex> hold(table.lock);
    const uint32_t slot = (static_cast<uint32_t>(record->handle) & SlotMask) - 1;
    Slot &s = table.slots[slot];
    s.record = nullptr;
    s.generation = (s.generation + 1) & GenerationMask;
    table.freeSlots.push_back(slot);
}

FileRecord *RecordOf(const FileObject *object) {
    return reinterpret_cast<FileRecord *>(const_cast<FileObject *>(object));
}

#endif

// Records made and not yet released, so that a record a close forgot shows.
std::atomic<int> liveObjects{0};

}  // namespace

#if KAV_HANDLE_TABLE

FileObject *NewFileObject() {
    auto *record = static_cast<FileRecord *>(platform::LocalBlockAlloc(sizeof(FileRecord), true));
    if (!record) return nullptr;
    if (!TakeSlot(record)) {
        platform::LocalBlockFree(record);
        return nullptr;
    }
    record->object.localFile = platform::NoFile;
    liveObjects.fetch_add(1, std::memory_order_relaxed);
    return &record->object;
}

IoHandle FileObjectHandle(const FileObject *object) { return RecordOf(object)->handle; }

FileObject *FileObjectFromHandle(IoHandle handle) {
    if (handle <= 0) return nullptr;
    const uint32_t slot = (static_cast<uint32_t>(handle) & SlotMask) - 1;
    const uint32_t generation = static_cast<uint32_t>(handle) >> SlotBits;
    HandleTable &table = Handles();
    std::lock_guard<std::mutex> hold(table.lock);
    if (slot >= table.slots.size()) return nullptr;
    const Slot &s = table.slots[slot];
    return s.record && s.generation == generation ? &s.record->object : nullptr;
}

static void FreeFileObject(FileObject *object) {
    FreeSlot(RecordOf(object));
    platform::LocalBlockFree(RecordOf(object));
}

#else

static_assert(alignof(FileObject) >= 2, "halved addresses need 2-byte aligned records");

FileObject *NewFileObject() {
    auto *object = static_cast<FileObject *>(platform::LocalBlockAlloc(sizeof(FileObject), true));
    if (!object) return nullptr;
    object->localFile = platform::NoFile;
    liveObjects.fetch_add(1, std::memory_order_relaxed);
    return object;
}

IoHandle FileObjectHandle(const FileObject *object) {
    return static_cast<IoHandle>(reinterpret_cast<uintptr_t>(object) / 2);
}

// Handles are not validated here: only an open handle may be passed.
FileObject *FileObjectFromHandle(IoHandle handle) {
    if (handle <= 0) return nullptr;
    return reinterpret_cast<FileObject *>(static_cast<uintptr_t>(handle) * 2);
}

static void FreeFileObject(FileObject *object) { platform::LocalBlockFree(object); }

#endif

void ReleaseFileObject(FileObject *object) {
    if (!object) return;
    FreeFileObject(object);
    liveObjects.fetch_sub(1, std::memory_order_relaxed);
}

int LiveFileObjects() { return liveObjects.load(std::memory_order_relaxed); }

bool StoreObjectName(FileObject *object, const char16_t *name) {
    int n = 0;
    while (name[n]) {
        if (n == FileObjectNameUnits - 1) {
            object->name[0] = 0;
            return false;
        }
        ++n;
    }
    for (int i = 0; i <= n; ++i) object->name[i] = name[i];
    return true;
}

bool NameBeginsWithNoCase(const char16_t *name, const char *prefix) {
    for (; *prefix; ++name, ++prefix) {
        char16_t c = *name;
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
        char p = *prefix;
        if (p >= 'A' && p <= 'Z') p = static_cast<char>(p - 'A' + 'a');
        if (c != static_cast<unsigned char>(p)) return false;
    }
    return true;
}
