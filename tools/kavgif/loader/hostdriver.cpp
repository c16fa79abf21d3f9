#include "loader/hostdriver.h"

#include <cstdio>
#include <string>

#include "loader/entrytypes.h"
#include "loader/hostimports.h"
#include "os/nametext.h"
#include "platform/platform.h"

namespace {
constexpr const char *DriverLibraryName = "kavgif.dll";  // libkavgif.so on Linux

// Where the driver and the host libraries are looked for, relative to the
// program's folder: where an installation puts them (the build says where,
// "../lib/" on Linux; on Windows it is the program's folder), then beside the
// program, where a build leaves them. The build's own program (its folder
// is the one the build names) looks beside itself first, so that neither
// layout tries a folder that holds no library.
#if defined(KAV_DRIVER_FOLDER)
constexpr const char *InstalledFolders[] = {KAV_DRIVER_FOLDER, ""};
constexpr const char *BuildFolders[] = {"", KAV_DRIVER_FOLDER};
#else
constexpr const char *InstalledFolders[] = {""};
constexpr const char *BuildFolders[] = {""};
#endif
constexpr size_t FolderCount = sizeof InstalledFolders / sizeof InstalledFolders[0];

const char *const *LibraryFolders(const std::string &program) {
#if defined(KAV_BUILD_FOLDER)
    if (program == KAV_BUILD_FOLDER) return BuildFolders;
#else
    (void)program;
#endif
    return InstalledFolders;
}

// The host libraries from the first of the folders that holds them: the
// folder, or empty after the reason was printed.
std::string LoadHostFrom(const std::string &program, const char *const *folders) {
    // Each folder tried and why it did not serve, so that the user sees
    // every place the tool looked in.
    std::string failures;
    for (size_t i = 0; i < FolderCount; ++i) {
        const std::string folder = program + folders[i];
        std::string failure;
        if (LoadHostLibraries(folder, failure)) {
            SetMemoryLibraryFolder(folder);
            return folder;
        }
        if (failures.find(failure) == std::string::npos) failures += (failures.empty() ? "" : "; ") + failure;
    }
    std::fprintf(stderr, "kavgif: cannot load the host libraries the driver needs: %s; reinstall kavgif, or put the "
                 "libraries back where it looks\n", failures.c_str());
    return {};
}

// "PATH: why", of a driver library that did not load.
std::string DriverFailure(const std::string &path) {
    const std::string file = platform::LibraryFileName(path);
    return file + ": " + platform::LibraryLoadFailure(file);
}

platform::Library LoadFirstDriver(std::string &path) {
    const std::string program = ProgramFolderName();
    const char *const *folders = LibraryFolders(program);
    const std::string hostFolder = LoadHostFrom(program, folders);
    if (hostFolder.empty()) return nullptr;
    if (std::string named; EnvironmentValue(DriverVariable, named) && !named.empty()) {
        path = named;
        platform::Library library = LoadLibraryNamed(named);
        if (!library) {
            std::fprintf(stderr, "kavgif: cannot load the driver library named by %s: %s\n", DriverVariable,
                         DriverFailure(named).c_str());
        }
        return library;
    }
    // Beside the host libraries first: the layout they were found in.
    path = hostFolder + DriverLibraryName;
    if (platform::Library library = LoadLibraryNamed(path)) return library;
    std::string failures = DriverFailure(path);
    for (size_t i = 0; i < FolderCount; ++i) {
        if (program + folders[i] == hostFolder) continue;
        path = program + folders[i] + DriverLibraryName;
        if (platform::Library library = LoadLibraryNamed(path)) return library;
        failures += "; " + DriverFailure(path);
    }
    std::fprintf(stderr, "kavgif: cannot load the driver library: %s (set %s to name it)\n", failures.c_str(),
                 DriverVariable);
    return nullptr;
}

}  // namespace

bool LoadDriver(LoadedDriver &driver) {
    driver.library = LoadFirstDriver(driver.path);
    if (!driver.library) return false;
    if (const std::string loaded = LibraryPathName(driver.library); !loaded.empty()) driver.path = loaded;
    auto setup = reinterpret_cast<SetupExProc>(platform::FindSymbol(driver.library, "KavIFSetupEx"));
    if (!setup) {
        std::fprintf(stderr, "kavgif: the driver %s has no KavIFSetupEx\n", driver.path.c_str());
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
