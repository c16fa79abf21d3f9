// How a call of the driver finds the table object it is for. The driver
// calls a table's functions with a name or a handle and nothing of the
// host's: the one thing a table object has of its own in those calls is
// the set of function pointers the document holds. So each object of a
// table class takes a stamp, one of a fixed set of functions made for that
// class, which call the object that holds the stamp and no other. A
// document's calls reach its own tables whatever other documents are open,
// on this thread or another: which object a stamp calls is set before its
// functions are handed to the driver and stays until the object lets the
// stamp go; the objects' state is their own. A call of a stamp no object
// holds (a document that outlived its tables) fails with
// KavErrNotAvailable and touches nothing.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "abi/errors.h"
#include "abi/iotable.h"

// Table is a class with the seven calls of an IoFunctionTable as members
// (Create, Remove, Open, Close, Write, Read, Seek).
template <typename Table, size_t Count = 64>
class TableStamps {
public:
    // A free stamp, now calling `table`; -1 when every stamp is taken.
    static int Claim(Table *table) {
        for (size_t k = 0; k < Count; ++k) {
            Table *none = nullptr;
            if (owners_[k].compare_exchange_strong(none, table, std::memory_order_acq_rel)) return static_cast<int>(k);
        }
        return -1;
    }
    static void Release(int stamp) {
        if (stamp >= 0 && static_cast<size_t>(stamp) < Count) owners_[stamp].store(nullptr, std::memory_order_release);
    }
    // The functions of a claimed stamp, as the driver takes them.
    static const IoFunctionTable &Functions(int stamp) { return tables_[static_cast<size_t>(stamp)]; }

private:
    template <size_t K>
    struct Stamp {
        static Table *Owner() { return owners_[K].load(std::memory_order_acquire); }
        static IoHandle KAV_CALL Create(const void *name, int32_t format, int32_t code, const void *base, int32_t flags) {
            Table *t = Owner();
            return t ? t->Create(name, format, code, base, flags) : KavErrNotAvailable;
        }
        static int32_t KAV_CALL Remove(const void *name, int32_t arg) {
            Table *t = Owner();
            return t ? t->Remove(name, arg) : KavErrNotAvailable;
        }
        static IoHandle KAV_CALL Open(const void *name, int32_t format, int32_t code, const void *base, int32_t mode) {
            Table *t = Owner();
            return t ? t->Open(name, format, code, base, mode) : KavErrNotAvailable;
        }
        static int32_t KAV_CALL Close(IoHandle handle) {
            Table *t = Owner();
            return t ? t->Close(handle) : KavErrNotAvailable;
        }
        static int32_t KAV_CALL Write(IoHandle handle, const void *buffer, uint32_t count) {
            Table *t = Owner();
            return t ? t->Write(handle, buffer, count) : KavErrNotAvailable;
        }
        static int32_t KAV_CALL Read(IoHandle handle, void *buffer, uint32_t count) {
            Table *t = Owner();
            return t ? t->Read(handle, buffer, count) : KavErrNotAvailable;
        }
        static int32_t KAV_CALL Seek(IoHandle handle, int32_t distance, int32_t method) {
            Table *t = Owner();
            return t ? t->Seek(handle, distance, method) : KavErrNotAvailable;
        }
        static constexpr IoFunctionTable Functions() {
            IoFunctionTable table;
            table.version = IoVersionWide;
            table.create = Create;
            table.remove = Remove;
            table.open = Open;
            table.close = Close;
            table.write = Write;
            table.read = Read;
            table.seek = Seek;
            return table;
        }
    };
    template <size_t... K>
    static constexpr std::array<IoFunctionTable, Count> Make(std::index_sequence<K...>) {
        return {{Stamp<K>::Functions()...}};
    }

    static inline std::atomic<Table *> owners_[Count] = {};
    static constexpr std::array<IoFunctionTable, Count> tables_ = Make(std::make_index_sequence<Count>());
};

// A stamp held for the life of one table object: claimed at its first use,
// let go with it.
template <typename Table>
class HeldStamp {
public:
    HeldStamp() = default;
    ~HeldStamp() { TableStamps<Table>::Release(stamp_); }
    HeldStamp(const HeldStamp &) = delete;
    HeldStamp &operator=(const HeldStamp &) = delete;
    // The functions that call `table`; null functions when no stamp is free.
    IoFunctionTable Functions(Table *table) {
        if (stamp_ < 0) stamp_ = TableStamps<Table>::Claim(table);
        return stamp_ < 0 ? IoFunctionTable() : TableStamps<Table>::Functions(stamp_);
    }

private:
    int stamp_ = -1;
};
