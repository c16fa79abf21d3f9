/*
 * Maps the positive handle numbers given to the driver onto slots, and carries each call to the
 * functions of the slot's route. Forward wraps a handle of the table behind in a slot whose
 * functions call that table with its own handle number. Numbers of closed handles are given out
 * again, so the vector grows only when no slot is free.
 */
#include "io/routetable.h"

#include <utility>

#include "abi/entrytable.h"
#include "loader/hostdriver.h"

namespace {

// A handle of the table behind, passed on unchanged.
struct ForwardSlot : RouteSlot {
    const IoFunctionTable *behind = nullptr;
    IoHandle inner = 0;
};

// The cast is unchecked; it holds because ForwardRoute is set only on slots made as ForwardSlot.
ForwardSlot &Of(RouteSlot &slot) { return static_cast<ForwardSlot &>(slot); }

int32_t ForwardClose(RouteSlot &slot) { return Of(slot).behind->close(Of(slot).inner); }
int32_t ForwardRead(RouteSlot &slot, void *buffer, uint32_t count) {
    return Of(slot).behind->read(Of(slot).inner, buffer, count);
}
int32_t ForwardWrite(RouteSlot &slot, const void *buffer, uint32_t count) {
    return Of(slot).behind->write(Of(slot).inner, buffer, count);
}
int32_t ForwardSeek(RouteSlot &slot, int32_t distance, int32_t method) {
    return Of(slot).behind->seek(Of(slot).inner, distance, method);
}
constexpr SlotRoute ForwardRoute = {ForwardClose, ForwardRead, ForwardWrite, ForwardSeek};

}  // namespace

IoHandle RouteSlots::Add(std::unique_ptr<RouteSlot> slot) {
    if (!slot) return KavErrNoMemory;
    // Takes the lowest free index and gives that plus one, since handles of 0 or below count as
    // failures. With handles 1 and 2 open, closing 1 makes the next handle 1 again, not 3.
    size_t k = 0;
    while (k < slots_.size() && slots_[k]) ++k;
    // The driver calls through a C table: no exception may pass back to it.
    try {
        if (k == slots_.size()) slots_.emplace_back();
    } catch (const std::bad_alloc &) {
        return KavErrNoMemory;
    }
    slots_[k] = std::move(slot);
    return static_cast<IoHandle>(k + 1);
}

RouteSlot *RouteSlots::Find(IoHandle handle) const {
    if (handle <= 0 || static_cast<size_t>(handle) > slots_.size()) return nullptr;
    return slots_[static_cast<size_t>(handle) - 1].get();
}

int32_t RouteSlots::Close(IoHandle handle) {
    RouteSlot *slot = Find(handle);
    if (!slot) return KavErrInvalidHandle;
    const int32_t rc = slot->route->close(*slot);
    slots_[static_cast<size_t>(handle) - 1].reset();
    return rc;
}

int32_t RouteSlots::Read(IoHandle handle, void *buffer, uint32_t count) const {
    RouteSlot *slot = Find(handle);
    return slot ? slot->route->read(*slot, buffer, count) : KavErrInvalidHandle;
}

int32_t RouteSlots::Write(IoHandle handle, const void *buffer, uint32_t count) const {
    RouteSlot *slot = Find(handle);
    return slot ? slot->route->write(*slot, buffer, count) : KavErrInvalidHandle;
}

int32_t RouteSlots::Seek(IoHandle handle, int32_t distance, int32_t method) const {
    RouteSlot *slot = Find(handle);
    return slot ? slot->route->seek(*slot, distance, method) : KavErrInvalidHandle;
}

IoHandle RouteSlots::Forward(IoHandle inner, const IoFunctionTable &behind) {
    if (inner <= 0) return inner;
    auto slot = Make<ForwardSlot>();
    if (slot) {
        slot->route = &ForwardRoute;
        // Keeps the table's address, not a copy, so the table must stay in place while the handle
        // is open.
        slot->behind = &behind;
        slot->inner = inner;
    }
    const IoHandle handle = Add(std::move(slot));
    // The caller gets only the error and never learns the inner handle, so it has to be closed
    // here or it would stay open.
    if (handle < 0) behind.close(inner);
    return handle;
}

bool RouteSlots::Forwarded(const RouteSlot &slot) { return slot.route == &ForwardRoute; }

int RouteSlots::Count() const {
    int n = 0;
    for (const auto &slot : slots_) n += slot ? 1 : 0;
    return n;
}
