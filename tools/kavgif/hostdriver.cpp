/*
 * Finds and loads the driver library, then has its KavIFSetupEx fill in the entry table and
 * interface version. LoadDriver returns true only when both steps succeed and the version matches;
 * otherwise it prints why and leaves the library handle null.
 */
#include "hostdriver.h"

#include <cstdio>
#include <string>

#include "entrytypes.h"
#include "nametext.h"
#include "platform/platform.h"

namespace {
constexpr const char *DriverLibraryName = "kavgif.dll";  // libkavgif.so on Linux

// Where the driver is looked for, relative to the program's folder: where an
// installation puts it (the build says where, "../lib/" on Linux; on Windows
// it is the program's folder), then where a build leaves it.
#if defined(KAV_DRIVER_FOLDER)
constexpr const char *DriverFolders[] = {KAV_DRIVER_FOLDER, ""};
#else
constexpr const char *DriverFolders[] = {""};
#endif

platform::Library LoadFirstDriver(std::string &path) {
    if (std::string named; EnvironmentValue(DriverVariable, named) && !named.empty()) {
        // A library named in the environment is the sole candidate: if it does not load, the
        // folders below are not tried.
        path = named;
        platform::Library library = LoadLibraryNamed(named);
        if (!library) std::fprintf(stderr, "kavgif: cannot load the driver library %s (named by %s)\n", named.c_str(), DriverVariable);
        return library;
    }
    const std::string program = ProgramFolderName();
    for (const char *folder : DriverFolders) {
        // No separator is added, so each non-empty part must end in one, as "../lib/" does.
        path = program + folder + DriverLibraryName;
        if (platform::Library library = LoadLibraryNamed(path)) return library;
    }
    std::fprintf(stderr, "kavgif: cannot load the driver library %s from %s or %s (set %s to name it)\n",
                 DriverLibraryName, (program + DriverFolders[0]).c_str(), program.c_str(), DriverVariable);
    return nullptr;
}

}  // namespace

bool LoadDriver(LoadedDriver &driver) {
    driver.library = LoadFirstDriver(driver.path);
    if (!driver.library) return false;
    // The platform's own name for the loaded library replaces the one tried, when it gives one.
    if (const std::string loaded = LibraryPathName(driver.library); !loaded.empty()) driver.path = loaded;
    auto setup = reinterpret_cast<SetupExProc>(platform::FindSymbol(driver.library, "KavIFSetupEx"));
    if (!setup) {
        std::fprintf(stderr, "kavgif: the driver %s has no KavIFSetupEx\n", driver.path.c_str());
        UnloadDriver(driver);
        return false;
    }
    const int rc = setup(&driver.interfaceVersion, &driver.table, DriverEntrySlotCount);
    // The version must match exactly; a newer interface is refused as well.
    if (rc != 0 || driver.interfaceVersion != KavInterfaceVersion) {
        std::fprintf(stderr, "kavgif: driver set-up failed (%d) or interface %d is not %d\n", rc,
                     driver.interfaceVersion, KavInterfaceVersion);
        UnloadDriver(driver);
        return false;
    }
    return true;
}

// The entry table is not cleared, so its pointers must not be called afterwards. Documents have to
// be gone first, as their destructor calls through it.
void UnloadDriver(LoadedDriver &driver) {
    platform::FreeLibraryHandle(driver.library);
    driver.library = nullptr;
}
