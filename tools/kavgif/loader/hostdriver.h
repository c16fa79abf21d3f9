// The driver as the command-line host sees it: a loaded library and its
// entry table, with typed access to the slots.
#pragma once

#include <cstdint>
#include <string>

#include "abi/entrytable.h"

struct LoadedDriver {
    void *library = nullptr;
    std::string path;  // the library loaded
    int interfaceVersion = 0;
    DriverEntryTable table{};

    // The entry point in `slot`, typed as the caller expects it.
    template <typename F>
    F Entry(int slot) const {
        return reinterpret_cast<F>(table.slot[slot]);
    }
};

// The environment variable that names the driver library to load.
constexpr const char *DriverVariable = "KAVGIF_DRIVER";

// Loads the driver library and fills the table with KavIFSetupEx. The
// library is the one KAVGIF_DRIVER names, else the installed one beside the
// program (../lib on Linux, the program's folder on Windows), else, in a
// build tree, the one in the program's folder. Prints the reason and returns
// false when that fails or the interface is not 66.
bool LoadDriver(LoadedDriver &driver);
void UnloadDriver(LoadedDriver &driver);
