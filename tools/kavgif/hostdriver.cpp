#include "hostdriver.h"

#include <cstdio>
#include <string>

#include "platform/platform.h"

namespace {
using SetupExProc = int(KAV_CALL *)(int *, DriverEntryTable *, int);
constexpr const char *DriverLibraryName = "kavgif.dll";
}  // namespace

bool LoadDriver(LoadedDriver &driver) {
    // The driver sits beside the program, as the toolkit installs it.
    const std::string path = platform::ProgramDirectory() + DriverLibraryName;
    driver.library = platform::LoadLibraryByName(path.c_str());
    if (!driver.library) {
        std::fprintf(stderr, "kavgif: cannot load the driver library %s\n", DriverLibraryName);
        return false;
    }
    auto setup = reinterpret_cast<SetupExProc>(platform::FindSymbol(driver.library, "KavIFSetupEx"));
    if (!setup) {
        std::fprintf(stderr, "kavgif: the driver has no KavIFSetupEx\n");
        UnloadDriver(driver);
        return false;
    }
    const int rc = setup(&driver.interfaceVersion, &driver.table, DriverEntrySlotCount);
    if (rc != 0 || driver.interfaceVersion != KavInterfaceVersion) {
        std::fprintf(stderr, "kavgif: driver set-up failed (%d) or interface %d is not %d\n", rc,
                     driver.interfaceVersion, KavInterfaceVersion);
        UnloadDriver(driver);
        return false;
    }
    return true;
}

void UnloadDriver(LoadedDriver &driver) {
    platform::FreeLibraryHandle(driver.library);
    driver.library = nullptr;
}
