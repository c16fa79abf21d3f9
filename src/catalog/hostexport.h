// An export of an already loaded host module, looked up by name.
#pragma once

#include <atomic>

#include "platform/platform.h"

// Looked up again at every call until found, then kept for the life of the
// process. Concurrent first calls at worst look it up twice: the address is
// only ever replaced by the same looked-up address.
class HostExport {
public:
    constexpr HostExport(const char *module, const char *symbol) : module_(module), symbol_(symbol) {}
    HostExport(const HostExport &) = delete;
    HostExport &operator=(const HostExport &) = delete;

    // The export's address, or null while the module or the export is missing.
    void *Find() {
        void *address = address_.load(std::memory_order_acquire);
        if (address) return address;
        address = platform::FindSymbol(platform::FindLoadedModule(module_), symbol_);
        if (address) address_.store(address, std::memory_order_release);
        return address;
    }

private:
    const char *module_;
    const char *symbol_;
    std::atomic<void *> address_{nullptr};
};
