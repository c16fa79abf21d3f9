// What the tool's I/O tables (filetable.h, memorytable.h) share: the open
// picks a handle's route, the one place that tells handles apart; every
// later call follows it. A name the table does not serve itself goes on to
// the table behind it, on the forwarding route. Each table object keeps
// its own slots, used by one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "abi/errors.h"
#include "abi/iotable.h"

struct GifDocument;
struct LoadedDriver;
struct RouteSlot;

// What an open handle's calls do on its route.
struct SlotRoute {
    int32_t (*close)(RouteSlot &slot);
    int32_t (*read)(RouteSlot &slot, void *buffer, uint32_t count);
    int32_t (*write)(RouteSlot &slot, const void *buffer, uint32_t count);
    int32_t (*seek)(RouteSlot &slot, int32_t distance, int32_t method);
};

// One open handle of a table; each route's handles derive from it.
struct RouteSlot {
    const SlotRoute *route = nullptr;
    virtual ~RouteSlot() = default;
};

// The handles of one table, by the number the driver holds.
class RouteSlots {
public:
    // A new slot of type T (none when memory runs out).
    template <typename T>
    static std::unique_ptr<T> Make() {
        return std::unique_ptr<T>(new (std::nothrow) T());
    }
    // The slot's handle, or KavErrNoMemory (the slot is let go).
    IoHandle Add(std::unique_ptr<RouteSlot> slot);
    RouteSlot *Find(IoHandle handle) const;
    // Follows the handle's route; close lets the slot go whatever it gives.
    int32_t Close(IoHandle handle);
    int32_t Read(IoHandle handle, void *buffer, uint32_t count) const;
    int32_t Write(IoHandle handle, const void *buffer, uint32_t count) const;
    int32_t Seek(IoHandle handle, int32_t distance, int32_t method) const;
    // The handle of `inner`, a handle the table behind opened, on the
    // forwarding route; a failure (0 or below) as it is.
    IoHandle Forward(IoHandle inner, const IoFunctionTable &behind);
    // Whether the slot is on the forwarding route.
    static bool Forwarded(const RouteSlot &slot);
    template <typename F>
    void Each(F f) const {
        for (const auto &slot : slots_) {
            if (slot) f(*slot);
        }
    }
    int Count() const;

private:
    std::vector<std::unique_ptr<RouteSlot>> slots_;
};
