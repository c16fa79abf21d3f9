// The driver as the command-line host sees it: a loaded library and its
// entry table, with typed access to the slots.
#pragma once

#include <cstdint>

#include "abi/entrytable.h"

struct LoadedDriver {
    void *library = nullptr;
    int interfaceVersion = 0;
    DriverEntryTable table{};

    // The entry point in `slot`, typed as the caller expects it.
    template <typename F>
    F Entry(int slot) const {
        return reinterpret_cast<F>(table.slot[slot]);
    }
};

// Loads the driver library and fills the table with KavIFSetupEx. Prints the
// reason and returns false when that fails or the interface is not 66.
bool LoadDriver(LoadedDriver &driver);
void UnloadDriver(LoadedDriver &driver);
